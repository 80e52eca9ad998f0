#pragma once

// A trader that fills nothing: it keeps the requests it is given and answers
// each with an acknowledgement, over a trader state the test arranges, and
// refuses what the test tells it to. A cancel is answered only after the
// trader had a turn for anything else sent by then; `events` tells what was
// sent and answered in the order it happened. For checking what a strategy asks of its
// trader, and for a strategy holding a trader that is not the simulated one.
// Beside it, the rest a test builds a strategy with: order parameters, and a
// notifier that sends nothing.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "support/engine_test_support.hpp"
#include "zorvane/notification/notification.hpp"
#include "zorvane/strategy/order_params.hpp"
#include "zorvane/trader/common/statistics.hpp"
#include "zorvane/trader/trader.hpp"

namespace zorvane::testing {

inline strategy::OrderParams params(const std::string& id, entities::order::OrderSide side, double quantity,
                                    std::optional<double> limit = std::nullopt,
                                    std::optional<strategy::StopParams> stop = std::nullopt) {
    return strategy::OrderParams{id, side, quantity, limit, stop};
}

class Notifier final : public notification::Notification {};

class RecordingTrader final : public trader::StatefulTrader {
public:
    Task<Result<void>> update(trader::market::MarketDataUpdate) override {
        ++updates;
        if (update_error)
            co_return fail(*update_error);
        co_return Result<void>();
    }

    Task<Result<OrderResponse>> place_order(entities::order::OrderRequest request) override {
        placed.push_back(request);
        std::string named;
        if (request.extra_params)
            if (const auto id = request.extra_params->find("id"); id != request.extra_params->end())
                named = id->second;
        events.push_back("place " + named);
        if (request.extra_params) {
            const auto id = request.extra_params->find("id");
            if (id != request.extra_params->end() && refused_ids.contains(id->second))
                co_return fail("venue refused the order of '" + id->second + "'");
        }
        co_return OrderResponse{Exchange::BybitLinear, entities::order::ExchangeOrderId("x"),
                                request.client_order_id.value_or(entities::order::ClientOrderId("c")), {}};
    }

    Task<Result<OrderResponse>> cancel_order(entities::order::CancelOrderRequest request) override {
        cancelled.push_back(request);
        events.push_back("cancel " + request.order_id.to_string());
        co_await answer_later();
        events.push_back("answer " + request.order_id.to_string());
        if (refused_cancels.contains(request.order_id.to_string()))
            co_return fail("venue refused the cancel of '" + request.order_id.to_string() + "'");
        co_return OrderResponse{Exchange::BybitLinear, entities::order::ExchangeOrderId("x"),
                                entities::order::ClientOrderId(request.order_id.to_string()), {}};
    }

    Task<void> withdraw_stop_orders(std::vector<entities::order::CancelOrderRequest> requests) override {
        placed_before_withdrawal = placed.size();
        for (const auto& request : requests)
            events.push_back("withdraw " + request.order_id.to_string());
        co_await answer_later();
        for (auto& request : requests) {
            events.push_back("answer " + request.order_id.to_string());
            withdrawn.push_back(std::move(request));
        }
    }

    Task<Result<std::vector<entities::balance::UnifiedBalance>>> get_wallet_balance(
        std::optional<std::vector<std::string>>, std::optional<ExtraParams>) const override {
        co_return std::vector<entities::balance::UnifiedBalance>{};
    }
    Task<Result<trader::OrderUpdateReceiver>> subscribe_order_update() const override { co_return fail("none"); }
    Task<Result<trader::OpenedTradeReceiver>> subscribe_opened_trades() const override { co_return fail("none"); }
    Task<Result<trader::ClosedTradeReceiver>> subscribe_closed_trades() const override { co_return fail("none"); }
    Task<Result<trader::MarketUpdateReceiver>> subscribe_market_update() const override { co_return fail("none"); }
    trader::trade::Position position() const override { return trader::common::position(state_); }
    Result<statistics::Performance> performance() const override { return trader::common::performance(state_); }

    std::string debug_string() const override { return "RecordingTrader"; }
    const trader::TraderState& state() const override { return state_; }
    trader::TraderState& state_mut() override { return state_; }

    // The order ids of the cancel requests, in order.
    std::vector<std::string> cancelled_ids() const {
        std::vector<std::string> ids;
        for (const auto& request : cancelled)
            ids.push_back(request.order_id.to_string());
        return ids;
    }

    std::optional<std::string> update_error; // what update fails with
    std::set<std::string> refused_ids; // strategy order ids (extra parameter "id") whose placement fails
    std::set<std::string> refused_cancels; // order ids whose cancel fails
    int updates = 0;
    std::vector<entities::order::OrderRequest> placed;
    std::vector<entities::order::CancelOrderRequest> cancelled;
    std::vector<entities::order::CancelOrderRequest> withdrawn; // stops dropped from the books
    std::size_t placed_before_withdrawal = 0;
    // "place <id>", "cancel <order id>", "withdraw <order id>", "answer <order id>".
    std::vector<std::string> events;

private:
    static Task<void> answer_later() {
        co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
    }

    trader::TraderState state_;
};

} // namespace zorvane::testing
