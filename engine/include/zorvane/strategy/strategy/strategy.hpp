#pragma once

// The strategy interfaces. The runtime and the copy-trade server hold a
// strategy as a boxed StatefulStrategy and drive it one request at a time
// from a single task; no operation here runs concurrently with another.

#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_response.hpp"
#include "zorvane/error.hpp"
#include "zorvane/statistics/performance.hpp"
#include "zorvane/strategy/order_params.hpp"
#include "zorvane/strategy/order_size.hpp"
#include "zorvane/strategy/strategy/strategy_state.hpp"
#include "zorvane/trader/market/market_data.hpp"
#include "zorvane/trader/trade/position.hpp"
#include "zorvane/trader/trader.hpp"

namespace zorvane::strategy::strategy {

using OrderResponse = vx_core::domain::exchanges::rest_caller::OrderResponse;

// What the runtime and the strategy's own commands drive.
class StrategyPrimitive {
public:
    virtual ~StrategyPrimitive() = default;

    virtual Task<Result<void>> init() = 0;
    virtual Task<Result<void>> update(trader::market::MarketDataUpdate update) = 0;
    virtual Task<Result<void>> handle_order_update(
        vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update) = 0;
    virtual Task<Result<OrderResponse>> market_order(OrderParams params) = 0;
    virtual Task<Result<OrderResponse>> limit_order(OrderParams params) = 0;
    virtual Task<Result<OrderResponse>> stop_order(OrderParams params) = 0;
};

// The commands behind the Python strategy handle. The four getters fail with
// "... must be called after `init`" when their series is still empty.
class Strategy {
public:
    virtual ~Strategy() = default;

    virtual Task<Result<OrderResponse>> entry(OrderParams params) = 0;
    virtual Task<Result<void>> exit(std::string id, OrderSize size, std::optional<double> tp,
                                    std::optional<double> sl) = 0;
    virtual Task<Result<OrderResponse>> order(OrderParams params) = 0;
    virtual Task<Result<OrderResponse>> cancel(std::string id) = 0;
    virtual Task<Result<void>> close(std::string id, OrderSize size) = 0;
    virtual Task<Result<void>> close_all() = 0;
    virtual Result<double> get_order_size() const = 0;
    virtual Result<double> get_current_equity() const = 0;
    virtual Result<double> get_current_available_balance() const = 0;
    virtual Result<double> get_current_wallet_balance() const = 0;
    virtual trader::trade::Position position() const = 0;
    virtual Result<statistics::Performance> performance() const = 0;
};

class StatefulStrategy : public StrategyPrimitive, public Strategy {
public:
    virtual std::string debug_string() const = 0;
    virtual const StrategyState& state() const = 0;
    virtual StrategyState& state_mut() = 0;
    virtual const trader::StatefulTrader& trader() const = 0;
    virtual trader::StatefulTrader& trader_mut() = 0;
    // The run's pair, from the strategy's parameters: the pair every order
    // request of the strategy names.
    virtual const vx_core::domain::exchanges::entities::CurrencyPair& symbol() const = 0;
};

} // namespace zorvane::strategy::strategy
