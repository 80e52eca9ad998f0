#pragma once

// One Zoomex order, as the order list tells it, read into the update a
// trader applies after its order stream was down.
// Zoomex OpenAPI v1: private/v1/order/list/usdt, private/v1/order/list/inverse
// (by "order_id" or "order_link_id", an ended order among them).

#include <expected>
#include <string_view>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/utils/error.hpp"
#include "zoomex/common/models.hpp"

namespace vx_exchanges::zoomex::rest {

// What the two markets' records name differently.
struct OrderProgress {
    double filled = 0.0;
    std::string_view client_order_id;
    std::string_view created; // RFC 3339
    std::string_view updated; // RFC 3339
};

// The order's status from Zoomex's word ("Created", "New", "PartiallyFilled",
// "Filled", "Cancelled", "PendingCancel", "Rejected" and the trigger states);
// a cancel after a fill is PartiallyFilledCancelled. "Unknown order status
// {}" for any other word; "Unable to read the time of order {}: {}".
std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate, vx_core::utils::Error> order_update(
    const models::OrderHead& head, const OrderProgress& progress,
    const vx_core::domain::exchanges::entities::CurrencyPair& symbol,
    vx_core::domain::exchanges::entities::Exchange exchange);

} // namespace vx_exchanges::zoomex::rest
