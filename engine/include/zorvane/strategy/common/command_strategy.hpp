#pragma once

// What the backtest and the live strategy share: the state, trader and
// notification they hold, and every command, which runs the shared operations
// on the strategy under its rules. Each keeps its parameters, its order-update
// handling and its text form.

#include <memory>
#include <optional>
#include <string>

#include "zorvane/notification/notification.hpp"
#include "zorvane/strategy/common/commands.hpp"
#include "zorvane/strategy/strategy/strategy.hpp"

namespace zorvane::strategy::common {

class CommandStrategy : public strategy::StatefulStrategy {
public:
    // StrategyPrimitive
    Task<Result<void>> init() override;
    Task<Result<void>> update(trader::market::MarketDataUpdate update) override;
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
    const strategy::StrategyState& state() const override { return state_; }
    strategy::StrategyState& state_mut() override { return state_; }
    const trader::StatefulTrader& trader() const override { return *trader_; }
    trader::StatefulTrader& trader_mut() override { return *trader_; }

    const std::optional<std::shared_ptr<notification::Notification>>& notification() const noexcept {
        return notification_;
    }

protected:
    CommandStrategy(CommandRules rules, OrderSize order_size,
                    std::optional<std::shared_ptr<notification::Notification>> notification,
                    std::unique_ptr<trader::StatefulTrader> trader);

    // "Some(Notification)" or "None", for the text forms.
    std::string notification_text() const { return notification_ ? "Some(Notification)" : "None"; }

    strategy::StrategyState state_;
    std::unique_ptr<trader::StatefulTrader> trader_;
    std::optional<std::shared_ptr<notification::Notification>> notification_;

private:
    CommandRules rules_;
};

} // namespace zorvane::strategy::common
