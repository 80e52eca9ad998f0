#include "zorvane/strategy/live_strategy/live_strategy.hpp"

#include <utility>

#include <fmt/format.h>

#include "zorvane/strategy/common/commands.hpp"
#include "zorvane/strategy/common/orders.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"

namespace zorvane::strategy::live_strategy {

LiveStrategy::LiveStrategy(LiveStrategyParams params,
                           std::optional<std::shared_ptr<notification::Notification>> notification,
                           std::unique_ptr<trader::StatefulTrader> trader)
    : state_{params.order_size},
      params_(std::move(params)),
      trader_(std::move(trader)),
      notification_(std::move(notification)) {}

Task<Result<void>> LiveStrategy::init() { co_return Result<void>(); }

Task<Result<void>> LiveStrategy::update(trader::market::MarketDataUpdate update) {
    co_return co_await trader_->update(std::move(update));
}

Task<Result<void>> LiveStrategy::handle_order_update(
    vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update) {
    // The simulated trader publishes the update itself, so it gets the
    // order-update sender; it has no exchange to ask.
    if (auto* local = dynamic_cast<trader::local_trader::LocalTrader*>(trader_.get())) {
        std::optional<trader::OrderUpdateSender> order_update_tx = local->order_update_tx();
        trader::OpenedTradeSender opened_trade_tx = local->opened_trade_tx();
        trader::ClosedTradeSender closed_trade_tx = local->closed_trade_tx();
        co_return co_await local->handle_order_update(std::move(order_update_tx), std::move(opened_trade_tx),
                                                      std::move(closed_trade_tx), std::move(update), nullptr);
    }
    co_return fail("Failed to handle order update: the trader is neither a LocalTrader nor an ExchangeTrader");
}

Task<Result<strategy::OrderResponse>> LiveStrategy::market_order(OrderParams params) {
    co_return co_await common::market_order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> LiveStrategy::limit_order(OrderParams params) {
    co_return co_await common::limit_order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> LiveStrategy::stop_order(OrderParams params) {
    co_return co_await common::stop_order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> LiveStrategy::entry(OrderParams params) {
    co_return co_await common::entry(*this, std::move(params), common::kLiveRules);
}

Task<Result<void>> LiveStrategy::exit(std::string id, OrderSize size, std::optional<double> tp,
                                      std::optional<double> sl) {
    co_return co_await common::exit(*this, std::move(id), size, tp, sl, common::kLiveRules);
}

Task<Result<strategy::OrderResponse>> LiveStrategy::order(OrderParams params) {
    co_return co_await common::order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> LiveStrategy::cancel(std::string id) {
    co_return co_await common::cancel(*this, std::move(id));
}

Task<Result<void>> LiveStrategy::close(std::string id, OrderSize size) {
    co_return co_await common::close(*this, std::move(id), size, common::kLiveRules);
}

Task<Result<void>> LiveStrategy::close_all() { co_return co_await common::close_all(*this, common::kLiveRules); }

Result<double> LiveStrategy::get_order_size() const { return common::get_order_size(*this, state_.order_size); }

Result<double> LiveStrategy::get_current_equity() const { return common::get_current_equity(*this); }

Result<double> LiveStrategy::get_current_available_balance() const {
    return common::get_current_available_balance(*this);
}

Result<double> LiveStrategy::get_current_wallet_balance() const { return common::get_current_wallet_balance(*this); }

trader::trade::Position LiveStrategy::position() const { return trader_->position(); }

Result<statistics::Performance> LiveStrategy::performance() const { return trader_->performance(); }

std::string LiveStrategy::debug_string() const {
    return fmt::format("LiveStrategy {{ state: {}, params: {}, trader: {}, notification: {} }}",
                       strategy::debug_string(state_), live_strategy::debug_string(params_), trader_->debug_string(),
                       notification_ ? "Some(Notification)" : "None");
}

} // namespace zorvane::strategy::live_strategy
