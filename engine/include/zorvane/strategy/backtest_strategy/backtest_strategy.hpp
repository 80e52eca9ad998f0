#pragma once

// The strategy of Backtest runs: every command runs the shared operations on
// itself; order updates go to its simulated trader, which it must hold.

#include <memory>
#include <optional>
#include <string>

#include "zorvane/notification/notification.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy_params.hpp"
#include "zorvane/strategy/common/builder.hpp"
#include "zorvane/strategy/strategy/strategy.hpp"

namespace zorvane::strategy::backtest_strategy {

class BacktestStrategy;

using BacktestStrategyBuilder = common::StrategyBuilder<BacktestStrategy, BacktestStrategyParams>;

class BacktestStrategy final : public strategy::StatefulStrategy {
public:
    static BacktestStrategyBuilder builder() { return {}; }

    BacktestStrategy(BacktestStrategyParams params,
                     std::optional<std::shared_ptr<notification::Notification>> notification,
                     std::unique_ptr<trader::StatefulTrader> trader);

    // StrategyPrimitive
    Task<Result<void>> init() override;
    Task<Result<void>> update(trader::market::MarketDataUpdate update) override;
    // Fails with "BacktestStrategy must hold a LocalTrader" for any other trader.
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
    std::string debug_string() const override;
    const strategy::StrategyState& state() const override { return state_; }
    strategy::StrategyState& state_mut() override { return state_; }
    const trader::StatefulTrader& trader() const override { return *trader_; }
    trader::StatefulTrader& trader_mut() override { return *trader_; }
    const vx_core::domain::exchanges::entities::CurrencyPair& symbol() const override { return params_.symbol; }

    const BacktestStrategyParams& params() const noexcept { return params_; }
    const std::optional<std::shared_ptr<notification::Notification>>& notification() const noexcept {
        return notification_;
    }

private:
    strategy::StrategyState state_;
    BacktestStrategyParams params_;
    std::optional<std::shared_ptr<notification::Notification>> notification_;
    std::unique_ptr<trader::StatefulTrader> trader_;
};

} // namespace zorvane::strategy::backtest_strategy
