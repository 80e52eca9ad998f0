#pragma once

// The order operations both strategies share. They reach the trader only
// through the StatefulStrategy interface (its trader, the trader's state and
// place_order), so they serve the simulated and the live trader alike.

#include <string_view>

#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "zorvane/error.hpp"
#include "zorvane/strategy/order_params.hpp"
#include "zorvane/strategy/order_size.hpp"
#include "zorvane/strategy/strategy/strategy.hpp"

namespace zorvane::strategy::common {

inline constexpr std::string_view kLogTarget = "zorvane::strategy::common";

using strategy::OrderResponse;
using strategy::StatefulStrategy;

// A stop order when stop parameters are given (a limit makes it stop-limit),
// else a limit order when a limit is given, else a market order; each through
// the strategy's own StrategyPrimitive entry.
Task<Result<OrderResponse>> order(StatefulStrategy& strategy, OrderParams params);

// What no exchange takes, refused before anything changes: a quantity that is
// not a finite number above 0 or lies below the symbol's smallest quantity,
// and a limit, trigger or market price that is not a finite number above 0.
// The text names the field and its value.
Result<void> check_order_values(const StatefulStrategy& strategy, const OrderParams& params);
Result<void> check_quantity(const StatefulStrategy& strategy, double quantity);
Result<void> check_price(std::string_view field, double price);

// Validate the parameters for their kind, build the order request and place it
// through the strategy's trader.
Task<Result<OrderResponse>> market_order(StatefulStrategy& strategy, OrderParams params);
Task<Result<OrderResponse>> limit_order(StatefulStrategy& strategy, OrderParams params);
Task<Result<OrderResponse>> stop_order(StatefulStrategy& strategy, OrderParams params);

// The size as a base quantity (Quote: value / last price; Percentage: equity x
// value / last price), cut to the symbol's quantity precision.
Result<double> get_order_size(const StatefulStrategy& strategy, const OrderSize& size);

// The newest point of the equity, available-balance and wallet-balance series.
Result<double> get_current_equity(const StatefulStrategy& strategy);
Result<double> get_current_available_balance(const StatefulStrategy& strategy);
Result<double> get_current_wallet_balance(const StatefulStrategy& strategy);

constexpr vx_core::domain::exchanges::entities::order::OrderSide inverse_order_side(
    vx_core::domain::exchanges::entities::order::OrderSide side) noexcept {
    return vx_core::domain::exchanges::entities::order::opposite(side);
}

} // namespace zorvane::strategy::common
