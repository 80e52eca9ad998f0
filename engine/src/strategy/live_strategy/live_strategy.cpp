#include "zorvane/strategy/live_strategy/live_strategy.hpp"

#include <utility>

#include <fmt/format.h>

#include "zorvane/trader/exchange_trader/exchange_trader.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"

namespace zorvane::strategy::live_strategy {

LiveStrategy::LiveStrategy(LiveStrategyParams params,
                           std::optional<std::shared_ptr<notification::Notification>> notification,
                           std::unique_ptr<trader::StatefulTrader> trader)
    : common::CommandStrategy(common::kLiveRules, params.order_size, std::move(notification), std::move(trader)),
      params_(std::move(params)) {}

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
    // The exchange trader's updates came from the exchange, so nothing is
    // published again; it needs its REST client for what a finished order
    // leaves on the exchange.
    if (auto* exchange = dynamic_cast<trader::exchange_trader::ExchangeTrader*>(trader_.get())) {
        trader::SharedRestClient rest = exchange->rest();
        trader::OpenedTradeSender opened_trade_tx = exchange->opened_trade_tx();
        trader::ClosedTradeSender closed_trade_tx = exchange->closed_trade_tx();
        co_return co_await exchange->handle_order_update(std::nullopt, std::move(opened_trade_tx),
                                                         std::move(closed_trade_tx), std::move(update), std::move(rest));
    }
    co_return fail("Failed to handle order update: the trader is neither a LocalTrader nor an ExchangeTrader");
}

std::string LiveStrategy::debug_string() const {
    return fmt::format("LiveStrategy {{ state: {}, params: {}, trader: {}, notification: {} }}",
                       strategy::debug_string(state_), live_strategy::debug_string(params_), trader_->debug_string(),
                       notification_text());
}

} // namespace zorvane::strategy::live_strategy
