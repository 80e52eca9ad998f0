#include "kit/order_state_source.hpp"

#include <utility>

namespace vx_exchanges::kit {

namespace rc = vx_core::domain::exchanges::rest_caller;
namespace ent = vx_core::domain::exchanges::entities;

rc::RestResult<std::optional<ent::market::UnifiedOrderUpdate>> OrderStateSource::unified_order_state(
    ent::CurrencyPair symbol, ent::order::OrderId order_id) const {
    auto state = co_await order_state(std::move(symbol), std::move(order_id));
    if (!state)
        co_return std::unexpected(rc::UnifiedRestClientError(std::move(state.error())));
    co_return std::move(*state);
}

} // namespace vx_exchanges::kit
