#pragma once

// Withdrawing finished strategy orders: once an order is closed completely
// its bookkeeping leaves the trader state, and whatever of it still rests
// (exit orders that never filled, pending stop orders) is cancelled.

#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "zorvane/error.hpp"
#include "zorvane/trader/trader.hpp"
#include "zorvane/trader/trader_state.hpp"

namespace zorvane::trader::common {

// Removes one CloseFilled strategy order (register entries, pool entry, its
// opened trades from the trader's list, its stop orders, the current entry if
// it is this one) and returns the cancel requests for its resting orders:
// exit orders first (but those whose cancel the venue already took), then
// stop orders. Fails on a broken invariant (an exit without client order id,
// a stop order without the "id" parameter) with the
// steps done so far kept.
Result<std::vector<vx_core::domain::exchanges::entities::order::CancelOrderRequest>> withdraw_completed_order(
    TraderState& state, const std::string& id);

// Sends the cancels together and ends when all are answered; each failure
// is logged, naming the order.
Task<void> cancel_at_venue(const SharedRestClient& rest,
                           std::vector<vx_core::domain::exchanges::entities::order::CancelOrderRequest> requests);

// Every CloseFilled order, in pool order. With a REST client the cancel
// requests of all of them are sent together (failures logged, not
// returned); without one they are dropped unsent. A broken invariant stops
// the withdrawals there; the cancels of those done are sent.
Task<Result<void>> remove_completed_from_order_pool(TraderState& state, SharedRestClient rest);

// The same without a REST client; never suspends.
Result<void> remove_completed_from_order_pool_unsent(TraderState& state);

} // namespace zorvane::trader::common
