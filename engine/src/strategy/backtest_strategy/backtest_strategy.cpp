/*
 * Ties the shared command strategy to the backtest rules and to a trader that fills in its own
 * order state. Commands run in the base class; order updates come in here and are passed to the
 * LocalTrader behind trader_.
 */
#include "zorvane/strategy/backtest_strategy/backtest_strategy.hpp"

#include <utility>

#include <fmt/format.h>

#include "zorvane/trader/local_trader/local_trader.hpp"

namespace zorvane::strategy::backtest_strategy {

// The base is initialised before params_, so order_size is read before params is moved from.
BacktestStrategy::BacktestStrategy(BacktestStrategyParams params,
                                   std::optional<std::shared_ptr<notification::Notification>> notification,
                                   std::unique_ptr<trader::StatefulTrader> trader)
    : common::CommandStrategy(common::kBacktestRules, params.order_size, std::move(notification), std::move(trader)),
      params_(std::move(params)) {}

Task<Result<void>> BacktestStrategy::handle_order_update(
    vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update) {
    auto* local = dynamic_cast<trader::local_trader::LocalTrader*>(trader_.get());
    // The constructor accepts any StatefulTrader, so a wrong kind shows up here, as a failed
    // result on the first update.
    if (local == nullptr)
        co_return fail("BacktestStrategy must hold a LocalTrader");
    co_return co_await local->handle_order_update(local->order_update_tx(), local->opened_trade_tx(),
                                                  local->closed_trade_tx(), std::move(update), nullptr);
}

std::string BacktestStrategy::debug_string() const {
    // The qualified calls are needed: inside this member the plain name debug_string finds the
    // member itself and hides the namespace functions.
    return fmt::format("BacktestStrategy {{ state: {}, params: {}, notification: {}, trader: {} }}",
                       strategy::debug_string(state_), backtest_strategy::debug_string(params_),
                       notification_text(), trader_->debug_string());
}

} // namespace zorvane::strategy::backtest_strategy
