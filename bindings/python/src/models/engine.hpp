#pragma once

// The engine's records that model values convert from and into. The
// `from` functions of the statistics, trade and position types are declared
// with the types (types.hpp); this header makes their arguments complete.

#include "models/types.hpp"
#include "zorvane/statistics/performance.hpp"
#include "zorvane/statistics/value_with_time.hpp"
#include "zorvane/strategy/order_params.hpp"
#include "zorvane/strategy/order_size.hpp"
#include "zorvane/trader/trade/closed_trade.hpp"
#include "zorvane/trader/trade/opened_trade.hpp"
#include "zorvane/trader/trade/position.hpp"

namespace zorvane::models {

// Read when a StrategyTrader call is made; later changes to the Python
// object do not reach the order.
zorvane::strategy::OrderParams to_engine(const OrderParams& params);
zorvane::strategy::OrderSize to_engine(const OrderSize& size) noexcept;

} // namespace zorvane::models
