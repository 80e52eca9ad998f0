#pragma once

// The strategy of Paper, Live and LiveTestnet runs and of each copy-trade
// follower. It holds the simulated or the exchange trader and runs the shared
// commands on itself under the live rules; order updates go to whichever
// trader it holds.

#include <memory>
#include <optional>
#include <string>

#include "zorvane/notification/notification.hpp"
#include "zorvane/strategy/common/builder.hpp"
#include "zorvane/strategy/live_strategy/live_strategy_params.hpp"
#include "zorvane/strategy/strategy/strategy.hpp"

namespace zorvane::strategy::live_strategy {

class LiveStrategy;

using LiveStrategyBuilder = common::StrategyBuilder<LiveStrategy, LiveStrategyParams>;

class LiveStrategy final : public strategy::StatefulStrategy {
public:
    static LiveStrategyBuilder builder() { return {}; }

    LiveStrategy(LiveStrategyParams params, std::optional<std::shared_ptr<notification::Notification>> notification,
                 std::unique_ptr<trader::StatefulTrader> trader);

    // StrategyPrimitive
    Task<Result<void>> init() override;
    Task<Result<void>> update(trader::market::MarketDataUpdate update) override;
    // Fails with "Failed to handle order update: ..." for a trader that is
    // neither the simulated nor the exchange trader.
    Task<Result<void>> handle_order_update(
        vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update) override;
    Task<Result<strategy::OrderResponse>> market_order(OrderParams params) override;
    Task<Result<strategy::OrderResponse>> limit_order(OrderParams params) override;
    Task<Result<strategy::OrderResponse>> stop_order(OrderParams params) override;

    // Strategy
    Task<Result<strategy::OrderResponse>> entry(OrderParams params) override;
    Task<Result<void>> exit(std::string id, OrderSize size, std::optional<double> tp,
                            std::optional<double> sl) override;
    Task<Result<strategy::OrderResponse>> order(OrderParams params) override;
    Task<Result<strategy::OrderResponse>> cancel(std::string id) override;
    Task<Result<void>> close(std::string id, OrderSize size) override;
    Task<Result<void>> close_all() override;
    Result<double> get_order_size() const override;
    Result<double> get_current_equity() const override;
    Result<double> get_current_available_balance() const override;
    Result<double> get_current_wallet_balance() const override;
    trader::trade::Position position() const override;
    Result<statistics::Performance> performance() const override;

    // StatefulStrategy
    // "LiveStrategy { state: .., params: .., trader: .., notification: .. }"
    std::string debug_string() const override;
    const strategy::StrategyState& state() const override { return state_; }
    strategy::StrategyState& state_mut() override { return state_; }
    const trader::StatefulTrader& trader() const override { return *trader_; }
    trader::StatefulTrader& trader_mut() override { return *trader_; }
    const vx_core::domain::exchanges::entities::CurrencyPair& symbol() const override { return params_.symbol; }

    const LiveStrategyParams& params() const noexcept { return params_; }
    const std::optional<std::shared_ptr<notification::Notification>>& notification() const noexcept {
        return notification_;
    }

private:
    strategy::StrategyState state_;
    LiveStrategyParams params_;
    std::unique_ptr<trader::StatefulTrader> trader_;
    std::optional<std::shared_ptr<notification::Notification>> notification_;
};

} // namespace zorvane::strategy::live_strategy
