#pragma once

// The order-state interface over a venue state that can read one order:
// the state supplies order_state(pair, id) with the venue's own error value,
// and this turns it into what a trader asks after its order stream was down.

#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "kit/signed_send.hpp"
#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/order/order_id.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_state_query.hpp"

namespace vx_exchanges::kit {

// The answer of a one-order query: none without a record, else the record
// as `convert` reads it (a std::expected of the update), its refusal the
// answer's error.
template <typename Record, typename Convert>
Result<std::optional<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate>> state_answer(
    const std::optional<Record>& record, Convert&& convert) {
    using Answer = std::optional<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate>;
    if (!record)
        return Answer();
    auto update = convert(*record);
    if (!update)
        return std::unexpected(std::move(update.error()));
    return Answer(std::move(*update));
}

class OrderStateSource : public vx_core::domain::exchanges::rest_caller::OrderStateQuery {
public:
    vx_core::domain::exchanges::rest_caller::RestResult<
        std::optional<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate>>
    unified_order_state(vx_core::domain::exchanges::entities::CurrencyPair symbol,
                        vx_core::domain::exchanges::entities::order::OrderId order_id) const final;

    // The order as the venue's order stream would report it now; none when
    // the venue does not know it.
    virtual boost::asio::awaitable<Result<std::optional<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate>>>
    order_state(vx_core::domain::exchanges::entities::CurrencyPair symbol,
                vx_core::domain::exchanges::entities::order::OrderId order_id) const = 0;
};

} // namespace vx_exchanges::kit
