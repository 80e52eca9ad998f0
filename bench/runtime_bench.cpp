// The backtest replay without Python: candles through the strategy task and
// the simulated trader, the history and the five handler calls per candle
// (no-op callbacks). The ceiling of any backtest from Python.

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "vx_core/runtime/engine.hpp"
#include "zorvane/runtime/runtime.hpp"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

namespace asio = boost::asio;
namespace entities = vx_core::domain::exchanges::entities;
using namespace zorvane;
using namespace zorvane::runtime;
using vx_core::utils::time::UtcDateTime;

class MemorySource final : public datahub::Datahub {
public:
    explicit MemorySource(std::vector<UnifiedCandle> candles) : candles_(std::move(candles)) {}
    Task<Result<std::vector<UnifiedCandle>>> candle(entities::CurrencyPair, Interval, entities::Exchange, UtcDateTime,
                                                    UtcDateTime) const override {
        co_return candles_;
    }
    Task<Result<std::vector<entities::market::UnifiedPublicTrade>>> trade(entities::CurrencyPair,
                                                                          entities::order::OrderSide,
                                                                          entities::Exchange) const override {
        co_return fail("none");
    }
    std::string debug_string() const override { return "MemorySource"; }

private:
    std::vector<UnifiedCandle> candles_;
};

// Answers the symbol-information request of the simulated trader and the run.
class Symbols final : public vx_core::domain::exchanges::rest_caller::UnifiedRestClient {
public:
    using Error = vx_core::domain::exchanges::rest_caller::UnifiedRestClientError;
    template <typename T>
    using R = vx_core::domain::exchanges::rest_caller::RestResult<T>;
    asio::awaitable<std::string> base_url() const override { co_return "https://symbols.bench"; }
    std::string client_id() const override { return "bench"; }
    entities::Exchange exchange() const override { return entities::Exchange::BybitLinear; }
    std::string debug_string() const override { return "Symbols"; }
    R<vx_core::domain::exchanges::SymbolInfoMap> unified_symbol_info(std::optional<entities::CurrencyPair>,
                                                                     std::optional<entities::order::ExtraParams>) const override {
        entities::market::UnifiedSymbolInfo info;
        info.symbol = entities::CurrencyPair("BTC", "USDT");
        info.quantity_precision = 3;
        info.price_precision = 2;
        info.tick_size = 0.01;
        co_return vx_core::domain::exchanges::SymbolInfoMap{{"BTCUSDT", info}};
    }
#define REFUSE(T, NAME, ...) \
    R<T> NAME(__VA_ARGS__) const override { co_return std::unexpected(Error(vx_core::utils::Error("no"))); }
    REFUSE(vx_core::domain::exchanges::rest_caller::OrderResponse, unified_create_order, entities::order::OrderRequest)
    REFUSE(vx_core::domain::exchanges::rest_caller::OrderResponse, unified_replace_order,
           entities::order::ReplaceOrderRequest)
    REFUSE(vx_core::domain::exchanges::rest_caller::OrderResponse, unified_cancel_order,
           entities::order::CancelOrderRequest)
    REFUSE(void, unified_cancel_all_orders, entities::order::CancelAllOrdersRequest)
    REFUSE(std::vector<vx_core::domain::exchanges::rest_caller::UnifiedGetOrder>, unified_get_open_orders,
           std::optional<entities::CurrencyPair>, std::optional<entities::order::ExtraParams>)
    REFUSE(std::vector<entities::position::UnifiedPosition>, unified_get_open_positions,
           std::optional<entities::CurrencyPair>, std::optional<entities::order::ExtraParams>)
    REFUSE(std::vector<entities::balance::UnifiedBalance>, unified_get_wallet_balance,
           std::optional<std::vector<std::string>>, std::optional<entities::order::ExtraParams>)
    REFUSE(entities::market::UnifiedOrderBook, unified_order_book_snapshot, entities::CurrencyPair,
           std::optional<entities::order::ExtraParams>)
#undef REFUSE
};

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
    auto symbols = std::make_shared<Symbols>();
    services.rest_client_factory = [symbols](auto, auto) -> Task<Result<trader::SharedRestClient>> { co_return symbols; };
    auto source = std::make_shared<MemorySource>(candles);
    services.datahub_factory = [source](auto) -> Task<Result<datahub::SharedDatahub>> { co_return source; };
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
