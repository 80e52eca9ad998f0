#pragma once

// A trader that fills nothing: it keeps the requests it is given and answers
// each with an acknowledgement, over a trader state the test arranges. For
// checking what a strategy asks of its trader, and for a strategy holding a
// trader that is not the simulated one.

#include <string>
#include <vector>

#include "support/engine_test_support.hpp"
#include "zorvane/trader/common/statistics.hpp"
#include "zorvane/trader/trader.hpp"

namespace zorvane::testing {

class RecordingTrader final : public trader::StatefulTrader {
public:
    Task<Result<void>> update(trader::market::MarketDataUpdate) override { co_return Result<void>(); }

    Task<Result<OrderResponse>> place_order(entities::order::OrderRequest request) override {
        placed.push_back(request);
        co_return OrderResponse{Exchange::BybitLinear, entities::order::ExchangeOrderId("x"),
                                request.client_order_id.value_or(entities::order::ClientOrderId("c")), {}};
    }

    Task<Result<OrderResponse>> cancel_order(entities::order::CancelOrderRequest request) override {
        cancelled.push_back(request);
        co_return OrderResponse{Exchange::BybitLinear, entities::order::ExchangeOrderId("x"),
                                *request.order_id.client_order_id(), {}};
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

    std::vector<entities::order::OrderRequest> placed;
    std::vector<entities::order::CancelOrderRequest> cancelled;

private:
    trader::TraderState state_;
};

} // namespace zorvane::testing
