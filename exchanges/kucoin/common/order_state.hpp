#pragma once

// One order as KuCoin's REST interface tells it, read into the update its
// order stream would push for the order's present state: what a trader asks
// after its order stream was down. The units are the stream's (a futures
// order's contracts become the asset as the stream's conversion makes them).
// https://www.kucoin.com/docs-new/api-3470181
// https://www.kucoin.com/docs/rest/futures-trading/orders/get-order-details-by-orderid-clientoid

#include <expected>
#include <optional>

#include "kucoin/common/futures_models.hpp"
#include "kucoin/spot/rest/models.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kucoin::rest {

namespace ent = vx_core::domain::exchanges::entities;

// Whether a refusal says the order does not exist (KuCoin writes "order not
// exist", "order_not_exist" or "error.getOrder.orderNotExist").
bool order_unknown(const vx_core::utils::Error& error);

// A spot or spot-margin order: active without a fill Created, active with
// one PartiallyFilled; ended Filled, or cancelled (PartiallyFilledCancelled
// after a fill). "Cannot find symbol info for {} in exchange {}".
std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> spot_order_state(
    const spot::rest::models::GetOrderResult& order, ent::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// A spot stop order: waiting (NEW) Untriggered, triggered (TRIGGERED)
// Triggered; a stop of its type whose trigger is stopPrice, rising to it for
// "entry", falling to it for "loss". Any other status, stop or type is
// refused naming it.
std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> stop_order_state(
    const spot::rest::models::StopOrderRecord& order, ent::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// A futures order of either margin, through the stream's conversion.
std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> futures_order_state(
    const futures::models::GetOrderResult& order, ent::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols);

} // namespace vx_exchanges::kucoin::rest
