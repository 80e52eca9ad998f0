#pragma once

// The two read-only reports of a trader: the strategy's position (summed from
// the order pool) and the run's performance statistics. Both recompute
// everything from the trader state on each call.

#include "zorvane/error.hpp"
#include "zorvane/statistics/performance.hpp"
#include "zorvane/trader/trade/closed_trade.hpp"
#include "zorvane/trader/common/valuation.hpp"
#include "zorvane/trader/trade/position.hpp"
#include "zorvane/trader/trader_state.hpp"

namespace zorvane::trader::common {

trade::Position position(const TraderState& state);

// Profit of one closed trade with the fee rate taken once, on the selling leg:
// a long closed (side Sell) gives X(1 - f) - E, a short closed (side Buy)
// E(1 - f) - X, with E and X the entry and exit values. In an inverse
// market's margin coin a long's value falls as the price rises: a long
// closed gives E - X(1 + f), a short closed X - E(1 + f).
double closed_trade_pnl(const trade::ClosedTrade& trade, double fee_rate,
                        const Valuation& valuation = Valuation::linear());

// Fails with "`performance` was called before `init`" when the equity or the
// wallet-balance series is empty.
Result<statistics::Performance> performance(const TraderState& state);

} // namespace zorvane::trader::common
