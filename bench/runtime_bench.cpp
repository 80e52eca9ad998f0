// The backtest replay without Python: candles through the strategy task and
// the simulated trader, the history and the five handler calls per candle
// (no-op callbacks). The ceiling of any backtest from Python.

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "support/runtime_support.hpp"
#include "vx_core/runtime/engine.hpp"
#include "zorvane/runtime/runtime.hpp"

namespace {

namespace asio = boost::asio;
namespace entities = vx_core::domain::exchanges::entities;
using namespace zorvane;
using namespace zorvane::runtime;
using vx_core::utils::time::UtcDateTime;

void BM_BacktestReplay(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const UtcDateTime start(std::chrono::sys_days(std::chrono::year(2024) / 1 / 1));
    std::vector<UnifiedCandle> candles;
    for (int i = 0; i < count; ++i) {
        UnifiedCandle c;
        c.start_time = start + std::chrono::minutes(i);
        c.end_time = c.start_time + std::chrono::minutes(1);
        c.open = c.high = c.low = c.close = 42'000.0 + (i % 100);
        c.volume = 1.0;
        c.is_closed = true;
        c.symbol = entities::CurrencyPair("BTC", "USDT");
        c.interval = Interval::OneMinute;
        candles.push_back(c);
    }
    RuntimeConfig::Backtest config;
    config.params.symbol = entities::CurrencyPair("BTC", "USDT");
    config.params.intervals = {Interval::OneMinute};
    config.params.start_date = start;
    config.params.end_date = start + std::chrono::minutes(count);
    config.params.initial_capital = 1e6;
    config.params.leverage = 10;
    config.params.candle_length = 100;
    config.params.order_size = strategy::OrderSize::base(1.0);

    RuntimeServices services;
    auto source = std::make_shared<testing::MemoryDatahub>();
    source->candles[Interval::OneMinute] = candles;
    testing::serve_locally(services, source, {{"BTCUSDT", testing::btc_usdt_info()}});
    services.watch_sigint = false;

    RuntimeHandler handler;
    const auto ok = [](auto&&...) -> Task<Result<void>> { co_return Result<void>{}; };
    handler.on_init = ok;
    handler.on_candle_closed = ok;
    handler.on_order_update = ok;
    handler.on_backtest_complete = ok;
    handler.on_opened_trade = ok;
    handler.on_closed_trade = ok;
    handler.on_market_update = ok;
    handler.on_copy_trade_update = ok;

    for (auto _ : state) {
        auto made = asio::co_spawn(vx_core::runtime::executor(),
                                   Runtime::create(RuntimeConfig{config}, handler, services), asio::use_future)
                        .get();
        if (!made) {
            state.SkipWithError(made.error().message().c_str());
            return;
        }
        auto done = asio::co_spawn(vx_core::runtime::executor(), (*made)->start(), asio::use_future).get();
        if (!done) {
            state.SkipWithError(done.error().message().c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BacktestReplay)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
