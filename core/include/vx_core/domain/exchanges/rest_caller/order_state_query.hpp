#pragma once

// A REST client that can tell the present state of one order, open or
// recently ended: what a trader asks after its order stream was down. A
// connector offers it beside UnifiedRestClient; a holder finds it with
// dynamic_cast and treats its absence as "cannot be asked".

#include <optional>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/order/order_id.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"

namespace vx_core::domain::exchanges::rest_caller {

class OrderStateQuery {
public:
    virtual ~OrderStateQuery() = default;
    // The order as the venue's order stream would report it now; none when
    // the venue does not know it.
    virtual RestResult<std::optional<entities::market::UnifiedOrderUpdate>> unified_order_state(
        entities::CurrencyPair symbol, entities::order::OrderId order_id) const = 0;
};

} // namespace vx_core::domain::exchanges::rest_caller
