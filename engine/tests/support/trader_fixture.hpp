#pragma once

// A simulated trader with a symbol of 3 quantity and 2 price decimals, fed
// candles and orders the way a strategy would, and a receiver of every order
// update it publishes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/engine_test_support.hpp"
#include "vx_core/utils/float_text.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"

namespace zorvane::testing {

using entities::order::ClientOrderId;
using entities::order::Direction;
using entities::order::OrderRequest;
using entities::order::OrderSide;
using entities::order::OrderStatus;
using entities::order::OrderType;
using trader::local_trader::LocalTrader;
using trader::market::MarketDataUpdate;

// Requests as the strategy's order kinds build them.
inline OrderRequest order_request(const std::string& id, OrderSide side, double quantity, OrderType type,
                                  double price) {
    OrderRequest r;
    r.currency_pair = CurrencyPair("BTC", "USDT");
    r.side = side;
    r.order_type = type;
    r.quantity = quantity;
    r.price = price;
    r.extra_params = ExtraParams{{"id", id}};
    return r;
}

inline OrderRequest limit_request(const std::string& id, OrderSide side, double quantity, double price) {
    return order_request(id, side, quantity, OrderType::limit(), price);
}

inline OrderRequest stop_market_request(const std::string& id, OrderSide side, double quantity, double last_price,
                                        double trigger) {
    OrderRequest r = order_request(
        id, side, quantity, OrderType::stop_market(side == OrderSide::Sell ? Direction::Down : Direction::Up, trigger),
        last_price);
    r.extra_params->emplace("stop_price", vx_core::utils::display_float(trigger));
    return r;
}

class TraderFixture : public ::testing::Test {
protected:
    explicit TraderFixture(strategy::backtest_strategy::BacktestStrategyParams params = backtest_params(),
                           UnifiedSymbolInfo info = btc_usdt_info())
        : trader(params, std::move(info)) {}

    trader::TraderState& s() { return trader.state_mut(); }

    void feed(const UnifiedCandle& c) {
        const auto done = run(trader.update(MarketDataUpdate::candle(c)));
        ASSERT_TRUE(done) << done.error().message();
    }

    void feed_trade(double price, double volume, int at) {
        const auto done = run(trader.update(MarketDataUpdate::trade(price, volume, minute(at))));
        ASSERT_TRUE(done) << done.error().message();
    }

    Result<OrderResponse> place(OrderRequest request) { return run(trader.place_order(std::move(request))); }

    Result<OrderResponse> market(const std::string& id, OrderSide side, double quantity) {
        return place(order_request(id, side, quantity, OrderType::market(), s().market.last_price));
    }

    // Every order update published since the last call.
    std::vector<UnifiedOrderUpdate> published() {
        std::vector<UnifiedOrderUpdate> out;
        while (auto u = update_rx.try_recv())
            out.push_back(std::move(*u));
        return out;
    }

    const strategy::OrderState* order(const std::string& id) { return s().order_pool.find(id); }
    double wallet() { return s().wallet_balances.back().value; }
    double available() { return s().available_balances.back().value; }

    Runner run;
    LocalTrader trader;
    trader::OrderUpdateReceiver update_rx = trader.order_update_tx().subscribe();
};

} // namespace zorvane::testing
