// Entry, exit, close, close all and cancel, on the simulated trader.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "support/recording_trader.hpp"
#include "vx_core/log/capture.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using entities::order::ClientOrderId;
using entities::order::OrderSide;
using entities::order::OrderType;
using strategy::OrderParams;
using strategy::OrderSize;
using strategy::backtest_strategy::BacktestStrategy;
using trader::local_trader::LocalTrader;
using trader::market::MarketDataUpdate;
using Kind = strategy::OrderState::Kind;

class Commands : public ::testing::Test {
protected:
    Commands() : strategy(make()) { feed(candle(1, 100, 101, 99, 100)); }

    BacktestStrategy make() {
        auto trader = std::make_unique<LocalTrader>(backtest_params(), btc_usdt_info());
        return run(BacktestStrategy::builder().params(backtest_params()).trader(std::move(trader)).build()).value();
    }

    void feed(const UnifiedCandle& c) { ASSERT_TRUE(run(strategy.update(MarketDataUpdate::candle(c)))); }
    trader::TraderState& s() { return strategy.trader_mut().state_mut(); }
    const strategy::OrderState* order(const std::string& id) { return s().order_pool.find(id); }

    std::string entry_error(OrderParams p) {
        const auto result = run(strategy.entry(std::move(p)));
        return result ? std::string("ok") : result.error().message();
    }
    std::string exit_error(const std::string& id, OrderSize size, std::optional<double> tp, std::optional<double> sl) {
        const auto result = run(strategy.exit(id, size, tp, sl));
        return result ? std::string("ok") : result.error().message();
    }
    std::string close_error(const std::string& id, OrderSize size) {
        const auto result = run(strategy.close(id, size));
        return result ? std::string("ok") : result.error().message();
    }
    std::string cancel_error(const std::string& id) {
        const auto result = run(strategy.cancel(id));
        return result ? std::string("ok") : result.error().message();
    }

    Runner run;
    BacktestStrategy strategy;
};

TEST_F(Commands, OrdersNoExchangeTakesAreRefusedBeforeAnythingChanges) {
    // A long is held; a flip, an exit or a close with a bad value must leave it.
    ASSERT_EQ(entry_error(params("long", kBuy, 1)), "ok");
    const auto pool = s().order_pool;
    const auto wallet = s().wallet_balances.back().value;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    OrderParams stop = params("x", kSell, 1);
    stop.stop = strategy::StopParams{-1.0, entities::order::Direction::Down};
    OrderParams priced = params("x", kBuy, 1);
    priced.market_price = 0.0;
    struct Case {
        std::string actual;
        std::string expected;
    };
    const Case cases[] = {
        {entry_error(params("short", kSell, 0)),
         "Failed entry order short: Invalid `quantity` 0: an order quantity must be a finite number greater than 0"},
        {entry_error(params("short", kSell, nan)),
         "Failed entry order short: Invalid `quantity` NaN: an order quantity must be a finite number greater than "
         "0"},
        {entry_error(params("short", kSell, 0.0004)),
         "Failed entry order short: Invalid `quantity` 0.0004: it rounds to 0 at the symbol's 3 decimal places"},
        {entry_error(params("short", kSell, 1, -3.0)),
         "Failed entry order short: Invalid `limit` -3: a price must be a finite number greater than 0"},
        {entry_error(stop),
         "Failed entry order x: Invalid `stop.trigger_price` -1: a price must be a finite number greater than 0"},
        {entry_error(priced),
         "Failed entry order x: Invalid `market_price` 0: a price must be a finite number greater than 0"},
        {exit_error("long", OrderSize::base(1), 120, nan),
         "Invalid `sl` NaN: a price must be a finite number greater than 0"},
        {close_error("long", OrderSize::percentage(-1)),
         "Invalid `quantity` -1: an order quantity must be a finite number greater than 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
    EXPECT_EQ(s().order_pool, pool);
    EXPECT_EQ(s().wallet_balances.back().value, wallet);
    EXPECT_EQ(s().current_entry_order->id, "long");
}

TEST_F(Commands, ASymbolsMinimumQuantityIsTheSmallestOrder) {
    auto info = btc_usdt_info();
    info.min_qty = 0.01;
    s().symbol_info = info;
    EXPECT_EQ(entry_error(params("a", kBuy, 0.005)),
              "Failed entry order a: Invalid `quantity` 0.005: below the symbol's minimum order quantity 0.01");
    EXPECT_EQ(entry_error(params("a", kBuy, 0.01)), "ok");
}

TEST_F(Commands, EntryBeforeAnyPriceFailsWithTheTradersReason) {
    BacktestStrategy fresh = make();
    vx_core::log::ScopedCapture capture;
    const auto result = run(fresh.entry(params("a", kBuy, 1)));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "Failed entry order a: No last price available, maybe `place_order` was called before `update`?");
    EXPECT_TRUE(capture->contains("Failed entry order a: No last price available"));
    EXPECT_FALSE(fresh.trader().state().current_entry_order);
}

TEST_F(Commands, OneEntryPerSide) {
    ASSERT_EQ(entry_error(params("a", kBuy, 1)), "ok");
    EXPECT_EQ(s().current_entry_order->id, "a");
    EXPECT_EQ(entry_error(params("b", kBuy, 1)), "Order with side 'Buy' already exists");
    EXPECT_EQ(entry_error(params("a", kSell, 1)), "Order with id 'a' already exists");
}

TEST_F(Commands, OppositeEntryClosesTheCurrentOneFirst) {
    ASSERT_EQ(entry_error(params("a", kBuy, 1)), "ok");
    ASSERT_EQ(exit_error("a", OrderSize::base(1), std::nullopt, 90.0), "ok");
    ASSERT_EQ(s().stop_orders.size(), 1u);
    vx_core::log::ScopedCapture capture;
    ASSERT_EQ(entry_error(params("b", kSell, 1)), "ok");
    EXPECT_TRUE(capture->contains("[EXIT_ORDER] Placing exit order: OrderParams { id: \"a\", side: Sell"));
    EXPECT_TRUE(s().stop_orders.empty());
    EXPECT_EQ(order("a"), nullptr);
    ASSERT_EQ(s().closed_trades.size(), 1u);
    EXPECT_EQ(s().closed_trades[0].id, "a");
    ASSERT_NE(order("b"), nullptr);
    EXPECT_EQ(order("b")->opened_trades[0].side, kSell);
    EXPECT_EQ(s().current_entry_order->id, "b");
}

TEST_F(Commands, FailedFlipNamesTheNewEntry) {
    ASSERT_EQ(entry_error(params("a", kBuy, 1, 90.0)), "ok");
    EXPECT_EQ(entry_error(params("b", kSell, 1)), "Failed closing order b: Order 'a' has not been filled yet");
    EXPECT_EQ(s().current_entry_order->id, "a");
}

TEST_F(Commands, CancelledEntryNoLongerBlocksTheNextOne) {
    ASSERT_EQ(entry_error(params("a", kBuy, 1, 90.0)), "ok");
    ASSERT_EQ(cancel_error("a"), "ok");
    EXPECT_EQ(order("a"), nullptr);
    EXPECT_FALSE(s().current_entry_order);
    EXPECT_EQ(entry_error(params("b", kBuy, 1, 91.0)), "ok");
}

TEST_F(Commands, ExitRefusals) {
    ASSERT_TRUE(run(strategy.order(params("L", kBuy, 2))));
    ASSERT_TRUE(run(strategy.order(params("S", kSell, 2))));
    struct Case {
        const char* id;
        OrderSize size;
        std::optional<double> tp;
        std::optional<double> sl;
        const char* error;
    };
    const Case cases[] = {
        {"nope", OrderSize::base(1), 110.0, std::nullopt, "Failed to find entry order with id 'nope'"},
        {"L", OrderSize::quote(1), 110.0, std::nullopt, "Quote order size as exit is not supported"},
        {"L", OrderSize::base(0), 110.0, std::nullopt, "Order size must be greater than 0"},
        {"L", OrderSize::base(3), 110.0, std::nullopt, "Order size must be less than or equal to the remaining quantity"},
        {"L", OrderSize::base(1), 90.0, std::nullopt, "Take profit price must be higher than '100' since it is a buy order"},
        {"L", OrderSize::base(1), std::nullopt, 110.0, "Stop loss price must be lower than '100' since it is a buy order"},
        {"S", OrderSize::base(1), 100.0, std::nullopt, "Take profit price must be lower than '100' since it is a sell order"},
        {"S", OrderSize::base(1), std::nullopt, 100.0, "Stop loss price must be higher than '100' since it is a sell order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(exit_error(c.id, c.size, c.tp, c.sl), c.error);
    }
    EXPECT_EQ(order("L")->kind, Kind::OpenFilled);
    EXPECT_EQ(order("S")->kind, Kind::OpenFilled);
    EXPECT_TRUE(s().stop_orders.empty());
}

TEST_F(Commands, ExitByPercentageOfThePosition) {
    ASSERT_TRUE(run(strategy.order(params("L", kBuy, 2))));
    ASSERT_EQ(exit_error("L", OrderSize::percentage(0.5), 110.0, std::nullopt), "ok");
    ASSERT_EQ(order("L")->kind, Kind::CloseCreated);
    const strategy::Order& tp = order("L")->exit_orders.at(0);
    EXPECT_EQ(tp.params.quantity, 1.0);
    EXPECT_EQ(tp.params.side, kSell);
    EXPECT_EQ(tp.params.order_type, OrderType::limit());
    EXPECT_EQ(tp.params.price, 110.0);
    EXPECT_TRUE(tp.params.reduce_only);
}

TEST_F(Commands, StopLossCheckedAfterTheTakeProfitWasPlaced) {
    ASSERT_TRUE(run(strategy.order(params("L", kBuy, 2))));
    EXPECT_EQ(exit_error("L", OrderSize::base(2), 110.0, 105.0),
              "Stop loss price must be lower than '100' since it is a buy order");
    EXPECT_EQ(order("L")->exit_orders.size(), 1u); // the take profit stands
}

TEST_F(Commands, ExitOfAnUnfilledEntryUsesTheEntryOrder) {
    ASSERT_TRUE(run(strategy.order(params("P", kBuy, 2, 90.0))));
    EXPECT_EQ(exit_error("P", OrderSize::base(2), std::nullopt, 95.0),
              "Stop loss price must be lower than '90' since it is a buy order");
    ASSERT_EQ(exit_error("P", OrderSize::base(2), std::nullopt, 85.0), "ok");
    ASSERT_EQ(s().stop_orders.size(), 1u);
    const auto& [key, stops] = *s().stop_orders.begin();
    EXPECT_EQ(key.trigger_price, 85.0);
    EXPECT_EQ(stops.at(0).second.quantity, 2.0);
    EXPECT_EQ(stops.at(0).second.side, kSell);
    EXPECT_EQ(exit_error("P", OrderSize::base(2), std::nullopt, std::nullopt), "ok"); // nothing to place
}

TEST_F(Commands, CloseRefusals) {
    ASSERT_TRUE(run(strategy.order(params("L", kBuy, 2))));
    ASSERT_TRUE(run(strategy.order(params("P", kBuy, 2, 90.0))));
    EXPECT_EQ(close_error("nope", OrderSize::base(1)), "Order 'nope' cannot be found in the order pool");
    EXPECT_EQ(close_error("P", OrderSize::base(1)), "Order 'P' has not been filled yet");
    EXPECT_EQ(close_error("L", OrderSize::base(2.5)), "Cannot close more than the opened trade quantity");
    EXPECT_EQ(order("L")->kind, Kind::OpenFilled);
}

TEST_F(Commands, CloseInPartsUntilThePositionIsGone) {
    ASSERT_TRUE(run(strategy.order(params("L", kBuy, 2))));
    ASSERT_EQ(close_error("L", OrderSize::percentage(0.5)), "ok");
    ASSERT_EQ(order("L")->kind, Kind::ClosePartiallyFilled);
    EXPECT_EQ(strategy.position().long_.quantity, 1.0);
    EXPECT_EQ(close_error("L", OrderSize::base(1.5)), "Cannot close more than the opened trade quantity");
    ASSERT_EQ(close_error("L", OrderSize::base(1)), "ok");
    EXPECT_EQ(order("L"), nullptr);
    EXPECT_EQ(strategy.position(), trader::trade::Position{});
    ASSERT_EQ(s().closed_trades.size(), 2u);
    EXPECT_EQ(s().closed_trades[0].quantity + s().closed_trades[1].quantity, 2.0);
}

TEST_F(Commands, CloseCancelsARestingExitFirst) {
    ASSERT_TRUE(run(strategy.order(params("L", kBuy, 2))));
    ASSERT_EQ(exit_error("L", OrderSize::base(2), 120.0, std::nullopt), "ok");
    ASSERT_EQ(close_error("L", OrderSize::base(2)), "ok");
    EXPECT_EQ(order("L"), nullptr);
    ASSERT_EQ(s().closed_trades.size(), 1u);
    EXPECT_EQ(s().closed_trades[0].exit_price, 100.0);
}

TEST_F(Commands, CloseAllClosesOnlyFilledEntries) {
    ASSERT_TRUE(run(strategy.order(params("A", kBuy, 1, 90.0))));  // OpenCreated
    ASSERT_TRUE(run(strategy.order(params("B", kSell, 1))));       // OpenFilled
    ASSERT_TRUE(run(strategy.order(params("C", kBuy, 1))));        // CloseCreated below
    ASSERT_EQ(exit_error("C", OrderSize::base(1), 120.0, std::nullopt), "ok");
    ASSERT_TRUE(run(strategy.close_all()));
    EXPECT_EQ(order("A")->kind, Kind::OpenCreated);
    EXPECT_EQ(order("B"), nullptr);
    EXPECT_EQ(order("C")->kind, Kind::CloseCreated);
    ASSERT_EQ(s().closed_trades.size(), 1u);
    EXPECT_EQ(s().closed_trades[0].id, "B");
    EXPECT_EQ(s().closed_trades[0].side, kBuy);
}

TEST_F(Commands, CancelRefusals) {
    ASSERT_TRUE(run(strategy.order(params("B", kSell, 1))));
    EXPECT_EQ(cancel_error("nope"), "Order 'nope' cannot be found in the order pool");
    EXPECT_EQ(cancel_error("B"), "Order 'B' has already been filled");
}

// Pool states the simulated trader passes through too quickly to hold.
class CommandsOnArrangedPool : public ::testing::Test {
protected:
    CommandsOnArrangedPool() : strategy(make()) {}

    BacktestStrategy make() {
        auto owned = std::make_unique<RecordingTrader>();
        trader = owned.get();
        trader::TraderState& s = owned->state_mut();
        s.symbol_info = btc_usdt_info();
        s.market.last_price = 100;
        s.equities = {{1'000.0, minute(1)}};
        return run(BacktestStrategy::builder().params(backtest_params()).trader(std::move(owned)).build()).value();
    }

    strategy::OrderState& add(const std::string& id, Kind kind) {
        strategy::OrderState st;
        st.kind = kind;
        st.entry_order.params.currency_pair = CurrencyPair("BTC", "USDT");
        st.entry_order.params.client_order_id = ClientOrderId(id + "-entry");
        st.opened_trades = {{id, 1, 100, minute(1), kBuy}};
        return trader->state_mut().order_pool.insert_or_assign(id, std::move(st));
    }

    Runner run;
    RecordingTrader* trader = nullptr;
    BacktestStrategy strategy;
};

TEST_F(CommandsOnArrangedPool, ClosedOrdersAreRefused) {
    add("x", Kind::CloseFilled).closed_trades = {{"x", {}, ClientOrderId("tp"), 1, 100, 110, minute(1), minute(2), kSell}};
    EXPECT_EQ(run(strategy.cancel("x")).error().message(), "Order 'x' has already been closed");
    EXPECT_EQ(run(strategy.close("x", OrderSize::base(1))).error().message(), "Order 'x' has already been closed");
    EXPECT_EQ(run(strategy.exit("x", OrderSize::base(1), 120.0, std::nullopt)).error().message(),
              "Cannot place exit orders when the entry orders are not filled yet or already exiting");
}

TEST_F(CommandsOnArrangedPool, CancelOfExitsNeedsClientOrderIds) {
    strategy::OrderState& st = add("x", Kind::CloseCreated);
    st.exit_orders.resize(2);
    EXPECT_EQ(run(strategy.cancel("x")).error().message(), "No exit orders in 'x' order");

    st.exit_orders[0].params.client_order_id = ClientOrderId("tp");
    st.exit_orders[1].params.client_order_id = ClientOrderId("sl");
    const auto last = run(strategy.cancel("x"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->client_order_id, ClientOrderId("sl"));
    ASSERT_EQ(trader->cancelled.size(), 2u);
    EXPECT_EQ(trader->cancelled[0].order_id.to_string(), "tp");
    EXPECT_EQ(trader->cancelled[1].order_id.to_string(), "sl");
}

TEST_F(CommandsOnArrangedPool, CancelOfAnEntryNeedsItsClientOrderId) {
    add("x", Kind::OpenCreated).entry_order.params.client_order_id.reset();
    EXPECT_EQ(run(strategy.cancel("x")).error().message(), "Entry order for 'x' does not have a client_order_id");
    add("y", Kind::OpenPartiallyFilled);
    ASSERT_TRUE(run(strategy.cancel("y")));
    ASSERT_EQ(trader->cancelled.size(), 1u);
    EXPECT_EQ(trader->cancelled[0].order_id.to_string(), "y-entry");
    EXPECT_EQ(trader->cancelled[0].currency_pair, CurrencyPair("BTC", "USDT"));
}

TEST_F(CommandsOnArrangedPool, HedgeModeClosesWithThePositionsOwnSide) {
    add("h", Kind::OpenFilled).entry_order.params.hedge_mode = true;
    ASSERT_TRUE(run(strategy.close("h", OrderSize::base(1))));
    ASSERT_EQ(trader->placed.size(), 1u);
    EXPECT_EQ(trader->placed[0].side, kBuy);
    EXPECT_TRUE(trader->placed[0].hedge_mode);
    EXPECT_TRUE(trader->placed[0].reduce_only);
    EXPECT_EQ(trader->placed[0].order_type, OrderType::market());
}

} // namespace
