#pragma once

// The strategy of Backtest runs: every command runs the shared operations on
// itself; order updates go to its simulated trader, which it must hold.

#include <memory>
#include <optional>
#include <string>

#include "zorvane/notification/notification.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy_params.hpp"
#include "zorvane/strategy/common/builder.hpp"
#include "zorvane/strategy/common/command_strategy.hpp"
#include "zorvane/strategy/strategy/strategy.hpp"

namespace zorvane::strategy::backtest_strategy {

class BacktestStrategy;

using BacktestStrategyBuilder = common::StrategyBuilder<BacktestStrategy, BacktestStrategyParams>;

class BacktestStrategy final : public common::CommandStrategy {
public:
    static BacktestStrategyBuilder builder() { return {}; }

    BacktestStrategy(BacktestStrategyParams params,
                     std::optional<std::shared_ptr<notification::Notification>> notification,
                     std::unique_ptr<trader::StatefulTrader> trader);

    // Fails with "BacktestStrategy must hold a LocalTrader" for any other trader.
    Task<Result<void>> handle_order_update(
        vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update) override;

    // "BacktestStrategy { state: .., params: .., notification: .., trader: .. }"
    std::string debug_string() const override;
    const vx_core::domain::exchanges::entities::CurrencyPair& symbol() const override { return params_.symbol; }

    const BacktestStrategyParams& params() const noexcept { return params_; }

private:
    BacktestStrategyParams params_;
};

} // namespace zorvane::strategy::backtest_strategy
