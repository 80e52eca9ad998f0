#include "zorvane/strategy/backtest_strategy/backtest_strategy.hpp"

#include <utility>

#include <fmt/format.h>

#include "zorvane/strategy/common/commands.hpp"
#include "zorvane/strategy/common/orders.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"

namespace zorvane::strategy::backtest_strategy {

BacktestStrategy::BacktestStrategy(BacktestStrategyParams params,
                                   std::optional<std::shared_ptr<notification::Notification>> notification,
                                   std::unique_ptr<trader::StatefulTrader> trader)
    : state_{params.order_size},
      params_(std::move(params)),
      notification_(std::move(notification)),
      trader_(std::move(trader)) {}

Task<Result<void>> BacktestStrategy::init() { co_return Result<void>(); }

Task<Result<void>> BacktestStrategy::update(trader::market::MarketDataUpdate update) {
    co_return co_await trader_->update(std::move(update));
}

Task<Result<void>> BacktestStrategy::handle_order_update(
    vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update) {
    auto* local = dynamic_cast<trader::local_trader::LocalTrader*>(trader_.get());
    if (local == nullptr)
        co_return fail("BacktestStrategy must hold a LocalTrader");
    co_return co_await local->handle_order_update(local->order_update_tx(), local->opened_trade_tx(),
                                                  local->closed_trade_tx(), std::move(update), nullptr);
}

Task<Result<strategy::OrderResponse>> BacktestStrategy::market_order(OrderParams params) {
    co_return co_await common::market_order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> BacktestStrategy::limit_order(OrderParams params) {
    co_return co_await common::limit_order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> BacktestStrategy::stop_order(OrderParams params) {
    co_return co_await common::stop_order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> BacktestStrategy::entry(OrderParams params) {
    co_return co_await common::entry(*this, std::move(params));
}

Task<Result<void>> BacktestStrategy::exit(std::string id, OrderSize size, std::optional<double> tp,
                                          std::optional<double> sl) {
    co_return co_await common::exit(*this, std::move(id), size, tp, sl);
}

Task<Result<strategy::OrderResponse>> BacktestStrategy::order(OrderParams params) {
    co_return co_await common::order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> BacktestStrategy::cancel(std::string id) {
    co_return co_await common::cancel(*this, std::move(id));
}

Task<Result<void>> BacktestStrategy::close(std::string id, OrderSize size) {
    co_return co_await common::close(*this, std::move(id), size);
}

Task<Result<void>> BacktestStrategy::close_all() { co_return co_await common::close_all(*this); }

Result<double> BacktestStrategy::get_order_size() const { return common::get_order_size(*this, state_.order_size); }

Result<double> BacktestStrategy::get_current_equity() const { return common::get_current_equity(*this); }

Result<double> BacktestStrategy::get_current_available_balance() const {
    return common::get_current_available_balance(*this);
}

Result<double> BacktestStrategy::get_current_wallet_balance() const {
    return common::get_current_wallet_balance(*this);
}

trader::trade::Position BacktestStrategy::position() const { return trader_->position(); }

Result<statistics::Performance> BacktestStrategy::performance() const { return trader_->performance(); }

std::string BacktestStrategy::debug_string() const {
    return fmt::format("BacktestStrategy {{ state: {}, params: {}, notification: {}, trader: {} }}",
                       strategy::debug_string(state_), backtest_strategy::debug_string(params_),
                       notification_ ? "Some(Notification)" : "None", trader_->debug_string());
}

} // namespace zorvane::strategy::backtest_strategy
