// The backtest strategy: building, delegation to its simulated trader, and a
// full round trip checked against the statistics' formulas.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/recording_trader.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using entities::order::OrderSide;
using entities::order::OrderType;
using strategy::OrderParams;
using strategy::OrderSize;
using strategy::StopParams;
using strategy::backtest_strategy::BacktestStrategy;
using trader::local_trader::LocalTrader;
using trader::market::MarketDataUpdate;

TEST(BacktestStrategyBuild, CarriesParametersTraderAndNotifier) {
    Runner run;
    auto params = backtest_params();
    params.order_size = OrderSize::percentage(0.25);
    auto notifier = std::make_shared<Notifier>();
    auto built = run(BacktestStrategy::builder()
                         .trader(std::make_unique<LocalTrader>(params, btc_usdt_info()))
                         .notification(notifier)
                         .params(params)
                         .build());
    ASSERT_TRUE(built);
    EXPECT_EQ(built->state().order_size, OrderSize::percentage(0.25));
    EXPECT_EQ(built->params(), params);
    ASSERT_TRUE(built->notification());
    EXPECT_EQ(built->notification()->get(), notifier.get());
    EXPECT_TRUE(built->debug_string().starts_with(
        "BacktestStrategy { state: StrategyState { order_size: Percentage { value: 0.25 } }, params: "
        "BacktestStrategyParams { symbol: CurrencyPair { base: \"BTC\", quote: \"USDT\" }"))
        << built->debug_string();
    EXPECT_NE(built->debug_string().find("notification: Some(Notification), trader: LocalTrader {"),
              std::string::npos);

    auto plain = run(BacktestStrategy::builder().params(params).trader(std::make_unique<RecordingTrader>()).build());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->notification());
}

TEST(BacktestStrategyBuild, OrderSizeComesFromTheRunAndTheTrader) {
    Runner run;
    auto params = backtest_params();
    params.order_size = OrderSize::percentage(0.5);
    auto built = run(BacktestStrategy::builder().params(params).trader(std::make_unique<LocalTrader>(params, btc_usdt_info())).build());
    ASSERT_TRUE(built);
    ASSERT_TRUE(run(built->update(MarketDataUpdate::candle(candle(1, 40, 41, 39, 40)))));
    EXPECT_EQ(built->get_order_size().value(), 125.0); // 10000 x 0.5 / 40
}

TEST(BacktestStrategyTrader, OrderUpdatesNeedTheSimulatedTrader) {
    Runner run;
    auto with_recording = run(
        BacktestStrategy::builder().params(backtest_params()).trader(std::make_unique<RecordingTrader>()).build());
    ASSERT_TRUE(with_recording);
    EXPECT_EQ(dynamic_cast<LocalTrader*>(&with_recording->trader_mut()), nullptr);
    EXPECT_EQ(run(with_recording->handle_order_update(UnifiedOrderUpdate{})).error().message(),
              "BacktestStrategy must hold a LocalTrader");

    auto with_local = run(BacktestStrategy::builder()
                              .params(backtest_params())
                              .trader(std::make_unique<LocalTrader>(backtest_params(), btc_usdt_info()))
                              .build());
    ASSERT_TRUE(with_local);
    EXPECT_NE(dynamic_cast<LocalTrader*>(&with_local->trader_mut()), nullptr);
    EXPECT_TRUE(run(with_local->init()));
    // The update goes to the trader, which refuses another bot's order.
    EXPECT_EQ(run(with_local->handle_order_update(UnifiedOrderUpdate{})).error().message(),
              "[VERIFY_ORDER_UPDATEE] Ignoring order update for a different bot");
}

TEST(BacktestStrategyTrader, StopWithLimitReachesTheTraderAsStopLimit) {
    Runner run;
    auto built = run(BacktestStrategy::builder()
                         .params(backtest_params())
                         .trader(std::make_unique<LocalTrader>(backtest_params(), btc_usdt_info()))
                         .build());
    ASSERT_TRUE(built);
    ASSERT_TRUE(run(built->update(MarketDataUpdate::candle(candle(1, 100, 101, 99, 100)))));
    OrderParams p;
    p.id = "o";
    p.side = OrderSide::Buy;
    p.quantity = 1;
    p.limit = 111;
    p.stop = StopParams{110, entities::order::Direction::Up};
    ASSERT_TRUE(run(built->order(p)));
    const auto& stops = built->trader().state().stop_orders;
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops.begin()->first, (trader::StopKey{111, 110}));
    EXPECT_EQ(stops.begin()->second.at(0).second.order_type,
              OrderType::stop_limit(entities::order::Direction::Up, 110));
}

// Enter 10 long at 100, watch the price dip to 95 and rise to 110, close at
// 110: every balance and statistic worked out from the formulas.
TEST(BacktestRoundTrip, BalancesAndStatisticsFollowTheFormulas) {
    Runner run;
    const double capital = 10'000;
    const double fee = 0.001;
    const double leverage = 10;
    auto built = run(BacktestStrategy::builder()
                         .params(backtest_params(capital, leverage, fee))
                         .trader(std::make_unique<LocalTrader>(backtest_params(capital, leverage, fee), btc_usdt_info()))
                         .build());
    ASSERT_TRUE(built);
    BacktestStrategy& strategy = *built;
    auto closed_feed = run(strategy.trader().subscribe_closed_trades());
    ASSERT_TRUE(closed_feed);
    const auto feed = [&](const UnifiedCandle& c) {
        ASSERT_TRUE(run(strategy.update(MarketDataUpdate::candle(c))));
    };

    feed(candle(1, 100, 100, 100, 100));
    OrderParams entry;
    entry.id = "trip";
    entry.side = OrderSide::Buy;
    entry.quantity = 10;
    ASSERT_TRUE(run(strategy.entry(entry)));
    const double entry_fee = 100 * 10 * fee;       // 1
    const double margin = 100 * 10 / leverage;     // 100
    EXPECT_DOUBLE_EQ(strategy.get_current_wallet_balance().value(), capital - entry_fee);
    EXPECT_DOUBLE_EQ(strategy.get_current_available_balance().value(), capital - entry_fee - margin);
    EXPECT_EQ(strategy.position().long_, (trader::trade::PositionData{10, 100}));

    feed(candle(2, 100, 100, 94, 95));
    const double equity_at_95 = capital - entry_fee + 10 * (95 - 100);
    EXPECT_DOUBLE_EQ(strategy.get_current_equity().value(), equity_at_95);
    feed(candle(3, 95, 110, 95, 110));
    const double equity_at_110 = capital - entry_fee + 10 * (110 - 100);
    EXPECT_DOUBLE_EQ(strategy.get_current_equity().value(), equity_at_110);

    ASSERT_TRUE(run(strategy.close("trip", OrderSize::base(10))));
    const double exit_fee = 110 * 10 * fee; // 1.1
    const double final_wallet = capital - entry_fee - exit_fee + 10 * (110 - 100);
    EXPECT_DOUBLE_EQ(strategy.get_current_wallet_balance().value(), final_wallet);
    EXPECT_DOUBLE_EQ(strategy.get_current_available_balance().value(), final_wallet);
    EXPECT_EQ(strategy.position(), trader::trade::Position{});
    EXPECT_FALSE(strategy.trader().state().current_entry_order); // the clean-up cleared it
    feed(candle(4, 110, 110, 110, 110));
    EXPECT_DOUBLE_EQ(strategy.get_current_equity().value(), final_wallet);

    run.drain();
    const auto published = closed_feed->try_recv();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->quantity, 10.0);
    EXPECT_EQ(published->exit_price, 110.0);

    const auto p = strategy.performance();
    ASSERT_TRUE(p);
    const double pnl = 110 * 10 * (1 - fee) - 100 * 10; // 98.9: one fee, on the selling leg
    EXPECT_DOUBLE_EQ(p->final_balance, final_wallet);
    EXPECT_EQ(p->total_trades, 1u);
    EXPECT_EQ(p->total_winning_trades, 1u);
    EXPECT_DOUBLE_EQ(p->net_profit, pnl);
    EXPECT_DOUBLE_EQ(p->best_trade_pnl, pnl);
    EXPECT_EQ(p->win_rate, 1.0);
    EXPECT_EQ(p->profit_factor, 0.0); // no loss to divide by
    EXPECT_DOUBLE_EQ(p->roi, (final_wallet - capital) / capital);
    EXPECT_DOUBLE_EQ(p->largest_roi, pnl / capital);
    EXPECT_DOUBLE_EQ(p->max_drawdown.value, capital - equity_at_95);
    EXPECT_DOUBLE_EQ(p->max_drawdown.percentage, (capital - equity_at_95) / capital);
    EXPECT_EQ(p->average_trade_duration, std::chrono::minutes(2));

    const std::vector<double> equities{capital, capital, equity_at_95, equity_at_110, final_wallet};
    std::vector<double> returns;
    for (std::size_t i = 1; i < equities.size(); ++i)
        returns.push_back(equities[i] / equities[i - 1] - 1);
    double mean = 0;
    for (double r : returns)
        mean += r / static_cast<double>(returns.size());
    double variance = 0;
    for (double r : returns)
        variance += (r - mean) * (r - mean) / static_cast<double>(returns.size());
    EXPECT_NEAR(p->sharpe_ratio.total, (mean - 0.02) / std::sqrt(variance), 1e-9);

    ASSERT_EQ(p->equities.size(), 4u); // without the seed point
    EXPECT_DOUBLE_EQ(p->equities.back().value, final_wallet);
    ASSERT_EQ(p->closed_trades.size(), 1u);
    EXPECT_TRUE(p->opened_trades.empty()); // removed with their finished order
}

} // namespace
