// The order kinds a strategy places, the requests they make, order sizing and
// the balance readers.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/recording_trader.hpp"
#include "vx_core/log/capture.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy.hpp"
#include "zorvane/strategy/common/orders.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using entities::order::Direction;
using entities::order::OrderSide;
using entities::order::OrderType;
using strategy::OrderParams;
using strategy::OrderSize;
using strategy::StopParams;
using strategy::backtest_strategy::BacktestStrategy;

class OrderKinds : public ::testing::Test {
protected:
    OrderKinds() : strategy(make()) {}

    BacktestStrategy make() {
        auto owned = std::make_unique<RecordingTrader>();
        trader = owned.get();
        trader::TraderState& s = owned->state_mut();
        s.symbol_info = btc_usdt_info(3, 2);
        s.market.last_price = 50.0;
        s.equities = {{1'000.0, minute(1)}};
        s.available_balances = {{900.0, minute(1)}};
        s.wallet_balances = {{990.0, minute(1)}};
        return run(BacktestStrategy::builder().params(backtest_params()).trader(std::move(owned)).build()).value();
    }

    static OrderParams params(std::optional<double> limit = std::nullopt, std::optional<StopParams> stop = std::nullopt) {
        OrderParams p;
        p.id = "o1";
        p.side = OrderSide::Sell;
        p.quantity = 2;
        p.limit = limit;
        p.stop = stop;
        p.hedge = true;
        p.reduce = true;
        return p;
    }

    Runner run;
    RecordingTrader* trader = nullptr;
    BacktestStrategy strategy;
};

TEST_F(OrderKinds, ValidationTexts) {
    const StopParams stop{90, Direction::Down};
    struct Case {
        const char* kind;
        OrderParams params;
        const char* error;
    };
    // The checks are the backtest and the live strategy's alike.
    const Case cases[] = {
        // Both a limit and a stop: the limit is named, not the stop.
        {"market", params(100.0, stop), "Limit price must be None for market orders"},
        {"market", params(100.0), "Limit price must be None for market orders"},
        {"market", params(std::nullopt, stop), "Stop price must be None for market orders"},
        {"limit", params(), "Limit price must be specified for limit orders"},
        {"limit", params(std::nullopt, stop), "Limit price must be specified for limit orders"},
        {"limit", params(100.0, stop), "Stop price must be None for limit orders"},
        {"stop", params(100.0), "Stop params must be specified for stop orders"},
    };
    const std::string before = trader::debug_string(trader->state());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string kind = c.kind;
        const auto result = kind == "market" ? run(strategy.market_order(c.params))
                            : kind == "limit" ? run(strategy.limit_order(c.params))
                                              : run(strategy.stop_order(c.params));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.error);
    }
    // Refused before anything is sent or changed.
    EXPECT_TRUE(trader->placed.empty());
    EXPECT_EQ(trader::debug_string(trader->state()), before);
}

TEST_F(OrderKinds, OrderPicksTheKindFromTheParameters) {
    OrderParams market = params();
    market.market_price = 100.0;
    ASSERT_TRUE(run(strategy.order(market)));
    ASSERT_TRUE(run(strategy.order(params(45.5))));
    ASSERT_TRUE(run(strategy.order(params(45.5, StopParams{48.25, Direction::Down}))));
    ASSERT_TRUE(run(strategy.order(params(std::nullopt, StopParams{48, Direction::Up}))));
    ASSERT_EQ(trader->placed.size(), 4u);

    const auto& m = trader->placed[0];
    EXPECT_EQ(m.order_type, OrderType::market());
    EXPECT_EQ(m.price, 50.0); // the last price
    EXPECT_EQ(m.currency_pair, CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(m.side, OrderSide::Sell);
    EXPECT_EQ(m.quantity, 2.0);
    EXPECT_EQ(m.time_in_force, entities::order::TimeInForce::GTC);
    EXPECT_FALSE(m.client_order_id);
    EXPECT_TRUE(m.reduce_only);
    EXPECT_TRUE(m.hedge_mode);
    EXPECT_FALSE(m.post_only);
    EXPECT_EQ(*m.extra_params, (ExtraParams{{"id", "o1"}, {"market_price", "100"}}));

    EXPECT_EQ(trader->placed[1].order_type, OrderType::limit());
    EXPECT_EQ(trader->placed[1].price, 45.5);
    EXPECT_EQ(*trader->placed[1].extra_params, (ExtraParams{{"id", "o1"}}));

    // A stop with a limit is a stop-limit at the limit.
    EXPECT_EQ(trader->placed[2].order_type, OrderType::stop_limit(Direction::Down, 48.25));
    EXPECT_EQ(trader->placed[2].price, 45.5);
    EXPECT_EQ(*trader->placed[2].extra_params, (ExtraParams{{"id", "o1"}, {"stop_price", "48.25"}}));

    EXPECT_EQ(trader->placed[3].order_type, OrderType::stop_market(Direction::Up, 48));
    EXPECT_EQ(trader->placed[3].price, 50.0);
    EXPECT_EQ(trader->placed[3].extra_params->at("stop_price"), "48");
}

TEST_F(OrderKinds, OrderLogsItsParameters) {
    vx_core::log::ScopedCapture capture;
    ASSERT_TRUE(run(strategy.order(params())));
    EXPECT_TRUE(capture->contains("Doing strategy.order with params OrderParams { id: \"o1\", side: Sell, quantity: 2.0"));
}

TEST_F(OrderKinds, Sizing) {
    struct Case {
        OrderSize size;
        double quantity;
    };
    for (const Case& c : {Case{OrderSize::base(0.123456), 0.123}, Case{OrderSize::quote(100), 2.0},
                          Case{OrderSize::percentage(1), 20.0}, Case{OrderSize::percentage(0.5), 10.0}}) {
        SCOPED_TRACE(debug_string(c.size));
        const auto quantity = strategy::common::get_order_size(strategy, c.size);
        ASSERT_TRUE(quantity);
        EXPECT_EQ(*quantity, c.quantity);
    }
    // The strategy's own size is the run's order size.
    EXPECT_EQ(strategy.get_order_size().value(), 1.0);
}

// On an inverse market the equity is in the margin coin and a quantity
// counts contracts: a share of the equity is the contracts worth that many
// coins, a quote amount the contracts worth that much USD.
TEST_F(OrderKinds, SizingInTheMarginCoin) {
    trader::TraderState& s = trader->state_mut();
    s.valuation = trader::common::Valuation::inverse(100.0);
    s.market.last_price = 30'000.0;
    s.equities.push_back({0.5, minute(2)});
    struct Case {
        OrderSize size;
        double quantity;
    };
    for (const Case& c : {Case{OrderSize::base(3), 3.0}, Case{OrderSize::quote(1'000), 10.0},
                          Case{OrderSize::percentage(1), 150.0}, Case{OrderSize::percentage(0.1), 15.0}}) {
        SCOPED_TRACE(debug_string(c.size));
        const auto quantity = strategy::common::get_order_size(strategy, c.size);
        ASSERT_TRUE(quantity);
        EXPECT_DOUBLE_EQ(*quantity, c.quantity);
    }
}

TEST_F(OrderKinds, BalanceReadersTakeTheNewestPoint) {
    trader::TraderState& s = trader->state_mut();
    s.equities.push_back({1'010.0, minute(2)});
    s.available_balances.push_back({905.0, minute(2)});
    s.wallet_balances.push_back({995.0, minute(2)});
    EXPECT_EQ(strategy.get_current_equity().value(), 1'010.0);
    EXPECT_EQ(strategy.get_current_available_balance().value(), 905.0);
    EXPECT_EQ(strategy.get_current_wallet_balance().value(), 995.0);
}

TEST_F(OrderKinds, EmptySeriesAreReportedNotRead) {
    trader::TraderState& s = trader->state_mut();
    s.equities.clear();
    s.available_balances.clear();
    s.wallet_balances.clear();
    EXPECT_EQ(strategy.get_order_size().error().message(), "Get order size must be called after `init`");
    EXPECT_EQ(strategy.get_current_equity().error().message(), "Get current equity must be called after `init`");
    EXPECT_EQ(strategy.get_current_available_balance().error().message(),
              "Get current available balance must be called after `init`");
    EXPECT_EQ(strategy.get_current_wallet_balance().error().message(),
              "Get current wallet balance must be called after `init`");
    EXPECT_EQ(strategy.performance().error().message(), "`performance` was called before `init`");
}

TEST_F(OrderKinds, SizingByPriceNeedsAPrice) {
    trader->state_mut().market.last_price = 0.0;
    EXPECT_EQ(strategy::common::get_order_size(strategy, OrderSize::quote(100)).error().message(),
              "Get order size must be called after `init`");
    EXPECT_EQ(strategy::common::get_order_size(strategy, OrderSize::percentage(1)).error().message(),
              "Get order size must be called after `init`");
    EXPECT_EQ(strategy::common::get_order_size(strategy, OrderSize::base(2)).value(), 2.0);
}

TEST(InverseOrderSide, TwiceGivesTheSideBack) {
    using strategy::common::inverse_order_side;
    EXPECT_EQ(inverse_order_side(OrderSide::Buy), OrderSide::Sell);
    EXPECT_EQ(inverse_order_side(inverse_order_side(OrderSide::Sell)), OrderSide::Sell);
}

} // namespace
