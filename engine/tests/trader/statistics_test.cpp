// Condensing trades, the position report and the performance statistics.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/engine_test_support.hpp"
#include "zorvane/trader/common/statistics.hpp"
#include "zorvane/trader/trade/condense.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using entities::order::ClientOrderId;
using entities::order::ExchangeOrderId;
using entities::order::OrderSide;
using trader::trade::ClosedTrade;
using trader::trade::OpenedTrade;
using Kind = strategy::OrderState::Kind;

OpenedTrade opened(double quantity, double price, int at, OrderSide side = OrderSide::Buy, std::string id = "o1") {
    return OpenedTrade{std::move(id), quantity, price, minute(at), side};
}

ClosedTrade closed(double quantity, double entry, double exit, int entered, int exited,
                   OrderSide side = OrderSide::Sell) {
    return ClosedTrade{"o1", ExchangeOrderId("x"), ClientOrderId("c"), quantity, entry, exit, minute(entered),
                       minute(exited), side};
}

TEST(Condense, OpenedTradesAreMergedByWeightedPrice) {
    // Listed out of time order: the earlier trade still gives id and time.
    const auto merged = trader::trade::condense_opened_trades(
        {opened(3, 200, 5, OrderSide::Buy, "later"), opened(1, 100, 2, OrderSide::Buy, "earlier")});
    ASSERT_TRUE(merged && *merged);
    EXPECT_EQ((*merged)->quantity, 4.0);
    EXPECT_EQ((*merged)->entry_price, 175.0);
    EXPECT_EQ((*merged)->id, "earlier");
    EXPECT_EQ((*merged)->entry_time, minute(2));
}

TEST(Condense, SingleAndEmptyLists) {
    const OpenedTrade one = opened(2, 100, 1);
    EXPECT_EQ(trader::trade::condense_opened_trades({one}).value(), one);
    EXPECT_EQ(trader::trade::condense_opened_trades({}).value(), std::nullopt);
    EXPECT_EQ(trader::trade::condense_closed_trades({}).value(), std::nullopt);
}

TEST(Condense, MismatchesAreRefused) {
    const auto sides = trader::trade::condense_opened_trades({opened(1, 100, 1), opened(1, 100, 2, OrderSide::Sell)});
    ASSERT_FALSE(sides);
    EXPECT_EQ(sides.error().message(),
              "Failed condensing opened trades: Opened trades should have same side of 'Buy'.");

    const auto prices = trader::trade::condense_closed_trades({closed(1, 100, 110, 1, 2), closed(1, 101, 110, 1, 3)});
    ASSERT_FALSE(prices);
    EXPECT_EQ(prices.error().message(),
              "Failed condensing closed trades: Closed trades should have same entry_price of '100'");

    const auto sides_closed = trader::trade::condense_closed_trades(
        {closed(1, 100, 110, 1, 2), closed(1, 100, 110, 1, 3, OrderSide::Buy)});
    ASSERT_FALSE(sides_closed);
    EXPECT_EQ(sides_closed.error().message(),
              "Failed condensing closed trades: Closed trades should have same side of 'Sell'.");
}

TEST(Condense, ClosedTradesKeepTheLastExitTime) {
    const auto merged = trader::trade::condense_closed_trades({closed(1, 100, 110, 1, 4), closed(3, 100, 120, 1, 6)});
    ASSERT_TRUE(merged && *merged);
    EXPECT_EQ((*merged)->quantity, 4.0);
    EXPECT_EQ((*merged)->exit_price, (110.0 + 3 * 120.0) / 4);
    EXPECT_EQ((*merged)->exit_time, minute(6));
}

class Statistics : public ::testing::Test {
protected:
    Statistics() {
        s.initial_capital = 1'000.0;
        s.taker_fees = 0.001;
        s.symbol_info = btc_usdt_info(3, 2);
        s.wallet_balances = {{1'000.0, UtcDateTime{}}};
        s.available_balances = {{1'000.0, UtcDateTime{}}};
        s.equities = {{1'000.0, UtcDateTime{}}};
        s.drawdowns = {{0.0, UtcDateTime{}}};
    }

    void add(const std::string& id, Kind kind, std::vector<OpenedTrade> opened_trades,
             std::vector<ClosedTrade> closed_trades = {}) {
        strategy::OrderState st;
        st.kind = kind;
        st.opened_trades = std::move(opened_trades);
        st.closed_trades = std::move(closed_trades);
        s.order_pool.insert_or_assign(id, std::move(st));
    }

    void with_pnls(const std::vector<double>& pnls) {
        // A long closed trade of quantity 1 from 100 with fee 0: pnl = exit - 100.
        s.taker_fees = 0.0;
        for (std::size_t i = 0; i < pnls.size(); ++i)
            s.closed_trades.push_back(closed(1, 100, 100 + pnls[i], static_cast<int>(i), static_cast<int>(i) + 1));
    }

    trader::TraderState s;
};

TEST_F(Statistics, PositionSumsFilledOrdersPerSide) {
    add("long-a", Kind::OpenFilled, {opened(2, 100, 1)});
    add("long-b", Kind::CloseCreated, {opened(1, 130, 2)});
    add("short", Kind::OpenPartiallyFilled, {opened(3, 90, 3, OrderSide::Sell)});
    add("waiting", Kind::OpenCreated, {});
    add("half-closed", Kind::ClosePartiallyFilled, {opened(4, 100, 4)}, {closed(1, 100, 110, 4, 5)});
    add("closed", Kind::CloseFilled, {opened(4, 100, 4)}, {closed(4, 100, 110, 4, 5)});

    const trader::trade::Position position = trader::common::position(s);
    EXPECT_DOUBLE_EQ(position.long_.quantity, 6.0);
    EXPECT_DOUBLE_EQ(position.long_.avg_price, (2 * 100.0 + 1 * 130.0 + 3 * 100.0) / 6.0);
    EXPECT_DOUBLE_EQ(position.short_.quantity, 3.0);
    EXPECT_DOUBLE_EQ(position.short_.avg_price, 90.0);
}

TEST_F(Statistics, PositionOfOneLongOrder) {
    add("o1", Kind::OpenFilled, {opened(2, 100, 1)});
    EXPECT_EQ(trader::common::position(s),
              (trader::trade::Position{{2.0, 100.0}, {0.0, 0.0}}));
}

TEST_F(Statistics, ClosedTradeProfitTakesTheFeeOnTheSellingLeg) {
    EXPECT_NEAR(trader::common::closed_trade_pnl(closed(1, 100, 110, 0, 1, OrderSide::Sell), 0.001),
                110 * 0.999 - 100, 1e-12);
    EXPECT_NEAR(trader::common::closed_trade_pnl(closed(1, 100, 90, 0, 1, OrderSide::Buy), 0.001),
                100 * 0.999 - 90, 1e-12);
}

TEST_F(Statistics, StreaksCountRunsIncludingTheLastOne) {
    struct Case {
        std::vector<double> pnls;
        std::uint64_t winning;
        std::uint64_t losing;
    };
    for (const Case& c : {Case{{5, 3, -1, 2, 4, 6}, 3, 1}, Case{{1, 2, 3}, 3, 0}, Case{{-1, -2, 0, -3}, 0, 2},
                          Case{{1, 0, 1}, 1, 0}}) {
        SCOPED_TRACE(::testing::PrintToString(c.pnls));
        s.closed_trades.clear();
        with_pnls(c.pnls);
        const auto p = trader::common::performance(s);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->highest_winning_streak, c.winning);
        EXPECT_EQ(p->highest_losing_streak, c.losing);
    }
}

TEST_F(Statistics, TradeFigures) {
    with_pnls({5, 3, -1, 2, 0, -4});
    const auto p = trader::common::performance(s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->total_trades, 6u);
    EXPECT_EQ(p->total_winning_trades, 3u);
    EXPECT_EQ(p->total_losing_trades, 2u); // a pnl of exactly 0 is neither
    EXPECT_DOUBLE_EQ(p->total_profit, 10.0);
    EXPECT_DOUBLE_EQ(p->total_loss, -5.0);
    EXPECT_DOUBLE_EQ(p->net_profit, 5.0);
    EXPECT_DOUBLE_EQ(p->best_trade_pnl, 5.0);
    EXPECT_DOUBLE_EQ(p->worst_trade_pnl, -4.0);
    EXPECT_DOUBLE_EQ(p->win_rate, 0.5);
    EXPECT_DOUBLE_EQ(p->profit_factor, 2.0);
    EXPECT_DOUBLE_EQ(p->average_profit, 10.0 / 3);
    EXPECT_DOUBLE_EQ(p->average_loss, -2.5);
    EXPECT_DOUBLE_EQ(p->largest_roi, 5.0 / 1'000);
    EXPECT_DOUBLE_EQ(p->smallest_roi, -4.0 / 1'000);
    EXPECT_EQ(p->average_trade_duration, std::chrono::minutes(1));
}

TEST_F(Statistics, NoTrades) {
    const auto p = trader::common::performance(s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->total_trades, 0u);
    EXPECT_EQ(p->win_rate, 0.0);
    EXPECT_EQ(p->profit_factor, 0.0);
    EXPECT_EQ(p->best_trade_pnl, 0.0);
    EXPECT_EQ(p->average_trade_duration, std::chrono::nanoseconds(0));
    EXPECT_EQ(p->monte_carlo, statistics::MonteCarlo{});
    EXPECT_TRUE(p->sharpe_ratio.monthly.empty());
    EXPECT_TRUE(p->sharpe_ratio.yearly.empty());
}

TEST_F(Statistics, SharpeRatioOverPerStepReturns) {
    EXPECT_TRUE(std::isnan(trader::common::performance(s)->sharpe_ratio.total)); // one equity point, no return

    s.equities = {{1'000.0, UtcDateTime{}}, {1'000.0, minute(1)}, {1'000.0, minute(2)}};
    EXPECT_EQ(trader::common::performance(s)->sharpe_ratio.total, 0.0); // constant equity

    s.equities = {{1'000.0, UtcDateTime{}}, {1'100.0, minute(1)}, {0.0, minute(2)}, {990.0, minute(3)}};
    // Returns 0.1, then 0 (a zero equity gives 0 both ways), then 0.
    const double mean = 0.1 / 3;
    const double sigma = std::sqrt((std::pow(0.1 - mean, 2) + 2 * std::pow(mean, 2)) / 3);
    EXPECT_NEAR(trader::common::performance(s)->sharpe_ratio.total, (mean - 0.02) / sigma, 1e-12);
}

TEST_F(Statistics, DrawdownAndSeries) {
    s.wallet_balances.push_back({1'050.0, minute(3)});
    s.equities = {{1'000.0, UtcDateTime{}}, {900.0, minute(1)}, {1'050.0, minute(3)}};
    s.drawdowns = {{0.0, UtcDateTime{}}, {100.0, minute(1)}, {-50.0, minute(3)}};
    const auto p = trader::common::performance(s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->max_drawdown.value, 100.0);
    EXPECT_EQ(p->max_drawdown.percentage, 0.1);
    EXPECT_EQ(p->final_balance, 1'050.0);
    EXPECT_DOUBLE_EQ(p->roi, 0.05);
    // The epoch-stamped seeds are not part of the reported series.
    ASSERT_EQ(p->equities.size(), 2u);
    EXPECT_EQ(p->equities.front().timestamp, minute(1));
    ASSERT_EQ(p->drawdowns.size(), 2u);
    EXPECT_EQ(p->drawdowns.back().value, -50.0);
}

TEST_F(Statistics, BeforeInit) {
    s.equities.clear();
    EXPECT_EQ(trader::common::performance(s).error().message(), "`performance` was called before `init`");
    s.equities = {{1'000.0, UtcDateTime{}}};
    s.wallet_balances.clear();
    EXPECT_EQ(trader::common::performance(s).error().message(), "`performance` was called before `init`");
}

} // namespace
