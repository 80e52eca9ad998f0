// The simulated trader on the backtest's hot path: one candle through
// `update` (market step, series, market update, execution pass) with resting
// orders in the pool, and the statistics over a long equity series.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "zorvane/strategy/backtest_strategy/backtest_strategy_params.hpp"
#include "zorvane/trader/common/statistics.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"

namespace {

namespace asio = boost::asio;
namespace entities = vx_core::domain::exchanges::entities;
using zorvane::Task;
using zorvane::trader::local_trader::LocalTrader;
using zorvane::trader::market::MarketDataUpdate;

zorvane::strategy::backtest_strategy::BacktestStrategyParams params() {
    zorvane::strategy::backtest_strategy::BacktestStrategyParams p;
    p.symbol = entities::CurrencyPair("BTC", "USDT");
    p.exchange = entities::Exchange::BybitLinear;
    p.comission = 0.0006;
    p.leverage = 10;
    p.initial_capital = 1'000'000;
    p.slippage = 0.05;
    return p;
}

entities::market::UnifiedSymbolInfo symbol_info() {
    entities::market::UnifiedSymbolInfo info;
    info.symbol = entities::CurrencyPair("BTC", "USDT");
    info.quantity_precision = 3;
    info.price_precision = 2;
    return info;
}

entities::market::UnifiedCandle candle(long minute) {
    entities::market::UnifiedCandle c;
    c.start_time = vx_core::utils::time::UtcDateTime(std::chrono::minutes(minute));
    c.end_time = c.start_time + std::chrono::minutes(1);
    c.open = 100;
    c.high = 101;
    c.low = 99;
    c.close = 100 + static_cast<double>(minute % 3) * 0.1;
    c.volume = 1'000;
    c.is_closed = true;
    c.symbol = entities::CurrencyPair("BTC", "USDT");
    c.exchange = entities::Exchange::BybitLinear;
    return c;
}

template <typename T>
T run_now(asio::io_context& io, Task<T> task) {
    std::optional<T> out;
    asio::co_spawn(
        io, [](Task<T> t, std::optional<T>* o) -> Task<void> { o->emplace(co_await std::move(t)); }(std::move(task), &out),
        asio::detached);
    io.restart();
    io.run();
    return std::move(*out);
}

Task<void> feed_candles(LocalTrader* trader, benchmark::State* state) {
    long minute = 10;
    for (auto _ : *state) {
        auto done = co_await trader->update(MarketDataUpdate::candle(candle(++minute)));
        if (!done)
            state->SkipWithError(done.error().message().c_str());
    }
}

// One candle through `update`, with range(0) limit orders resting far below
// the market (checked on every pass, never filled).
void BM_LocalTraderUpdate(benchmark::State& state) {
    asio::io_context io;
    LocalTrader trader(params(), symbol_info());
    if (!run_now(io, trader.update(MarketDataUpdate::candle(candle(1)))))
        state.SkipWithError("first update failed");
    for (long i = 0; i < state.range(0); ++i) {
        entities::order::OrderRequest request;
        request.currency_pair = entities::CurrencyPair("BTC", "USDT");
        request.side = entities::order::OrderSide::Buy;
        request.order_type = entities::order::OrderType::limit();
        request.quantity = 1;
        request.price = 50;
        request.extra_params = entities::order::ExtraParams{{"id", "resting-" + std::to_string(i)}};
        if (!run_now(io, trader.place_order(std::move(request))))
            state.SkipWithError("placing a resting order failed");
    }
    asio::co_spawn(io, feed_candles(&trader, &state), asio::detached);
    io.restart();
    io.run();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocalTraderUpdate)->Arg(0)->Arg(1)->Arg(10);

// The statistics over 100,000 equity points (and as many of each other series).
void BM_Performance(benchmark::State& state) {
    zorvane::trader::TraderState s;
    s.initial_capital = 10'000;
    s.taker_fees = 0.0006;
    const auto points = static_cast<std::size_t>(state.range(0));
    for (std::size_t i = 0; i < points; ++i) {
        const auto at = vx_core::utils::time::UtcDateTime(std::chrono::minutes(static_cast<long>(i) + 1));
        const double equity = 10'000 + static_cast<double>(i % 200) - 100;
        s.equities.push_back({equity, at});
        s.wallet_balances.push_back({equity, at});
        s.available_balances.push_back({equity, at});
        s.drawdowns.push_back({10'000 - equity, at});
    }
    for (auto _ : state) {
        auto p = zorvane::trader::common::performance(s);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points));
}
BENCHMARK(BM_Performance)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace
