// A run end to end in the engine: construction, the strategy task, the
// backtest replay and its supervision, with callbacks recording what they see.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "support/engine_test_support.hpp"
#include "support/runtime_support.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/testing/wait_until.hpp"
#include "zorvane/runtime/replay_order.hpp"
#include "zorvane/runtime/runtime.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::runtime {
namespace {

using namespace std::chrono_literals;
using testing::btc_usdt_info;
using testing::candle;
using testing::SymbolInfoRestClient;
using vx_core::domain::exchanges::entities::CurrencyPair;
using vx_core::domain::exchanges::entities::Exchange;
using vx_core::domain::exchanges::entities::market::UnifiedPublicTrade;
using vx_core::domain::exchanges::entities::order::OrderSide;
using vx_core::utils::time::UtcDateTime;
namespace asio = boost::asio;

using testing::MemoryDatahub;
using testing::run_engine;

std::vector<UnifiedCandle> minute_candles(int count, Interval interval = Interval::OneMinute, int step = 1) {
    std::vector<UnifiedCandle> out;
    for (int i = 0; i < count; ++i) {
        auto c = candle(i * step, 100.0 + i, 101.0 + i, 99.0 + i, 100.5 + i);
        c.interval = interval;
        c.end_time = testing::minute((i + 1) * step);
        out.push_back(c);
    }
    return out;
}

// What the callbacks saw, in order.
struct Seen : testing::EventLog {
    std::vector<std::size_t> history_sizes;
    std::vector<std::pair<Interval, UtcDateTime>> candles;
    std::optional<statistics::Performance> performance;
};

struct Harness {
    RuntimeConfig::Backtest config;
    RuntimeServices services;
    std::shared_ptr<MemoryDatahub> source = std::make_shared<MemoryDatahub>();
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();

    Harness() {
        config.params = testing::backtest_params();
        config.params.candle_length = 3;
        config.params.start_date = testing::minute(0);
        config.params.end_date = testing::minute(100);
        config.datahub_config = datahub::DatahubConfig{datahub::DatahubConfig::CSV{}};
        testing::serve_locally(services, source, {{"BTCUSDT", btc_usdt_info()}});
        services.watch_sigint = false;
    }

    RuntimeHandler recording_handler() {
        auto h = testing::event_recording_handler(seen);
        auto seen_ = seen;
        h.on_candle_closed = [seen_](RequestFn, UnifiedCandle c, const CandleHistory& history) -> Task<Result<void>> {
            {
                std::lock_guard lock(seen_->mutex);
                seen_->candles.emplace_back(c.interval, c.start_time);
                seen_->history_sizes.push_back(history.at(c.interval).size());
            }
            co_return Result<void>{};
        };
        h.on_backtest_complete = [seen_](RequestFn, statistics::Performance p) -> Task<Result<void>> {
            {
                std::lock_guard lock(seen_->mutex);
                seen_->performance = std::move(p);
            }
            seen_->add("complete");
            co_return Result<void>{};
        };
        return h;
    }

    std::shared_ptr<Runtime> build(RuntimeHandler handler) {
        return testing::build_run(RuntimeConfig{config}, std::move(handler), services);
    }
};

class RuntimeTest : public ::testing::Test {
protected:
    Harness h;

    Result<void> backtest(RuntimeHandler handler) {
        auto run = h.build(std::move(handler));
        return run_engine(run->start());
    }
};

TEST_F(RuntimeTest, ReplaysEveryCandleWithAHistoryBoundedByCandleLength) {
    h.source->candles[Interval::OneMinute] = minute_candles(6);
    const auto done = backtest(h.recording_handler());
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(h.seen->history_sizes, (std::vector<std::size_t>{1, 2, 3, 3, 3, 3}));
    ASSERT_TRUE(h.seen->performance.has_value());
    EXPECT_EQ(h.seen->snapshot().back(), "complete");
}

TEST_F(RuntimeTest, PlaysEachCandleAtItsCloseAndAnIntervalListedTwiceOnce) {
    // Configured 5m first: a 5m candle and the 1m candle closing with it come
    // in that order, and only once both have closed.
    h.config.params.intervals = {Interval::FiveMinute, Interval::OneMinute, Interval::FiveMinute};
    h.source->candles[Interval::OneMinute] = minute_candles(6);
    h.source->candles[Interval::FiveMinute] = minute_candles(2, Interval::FiveMinute, 5);
    const auto done = backtest(h.recording_handler());
    ASSERT_TRUE(done) << done.error().message();
    using I = Interval;
    const std::vector<std::pair<Interval, UtcDateTime>> expected = {
        {I::OneMinute, testing::minute(0)}, {I::OneMinute, testing::minute(1)}, {I::OneMinute, testing::minute(2)},
        {I::OneMinute, testing::minute(3)}, {I::FiveMinute, testing::minute(0)}, {I::OneMinute, testing::minute(4)},
        {I::OneMinute, testing::minute(5)}, {I::FiveMinute, testing::minute(5)},
    };
    EXPECT_EQ(h.seen->candles, expected);
    EXPECT_EQ(h.source->calls.load(), 2);
}

TEST(ClosingTime, IsTheOpeningPlusTheIntervalAndACalendarMonthForMonthlyCandles) {
    using namespace std::chrono;
    UnifiedCandle c;
    c.start_time = sys_days{2024y / 2 / 1} + 0h;
    c.interval = Interval::OneMonth;
    EXPECT_EQ(closing_time(c), sys_days{2024y / 3 / 1} + 0h);
    c.start_time = sys_days{2024y / 1 / 1} + 0h;
    EXPECT_EQ(closing_time(c), sys_days{2024y / 2 / 1} + 0h);
    c.interval = Interval::FifteenMinute;
    EXPECT_EQ(closing_time(c), sys_days{2024y / 1 / 1} + 15min);
}

TEST_F(RuntimeTest, DeliversEveryTradeOfTheLastCandlesBeforeCompleting) {
    h.source->candles[Interval::OneMinute] = minute_candles(21);
    auto handler = h.recording_handler();
    auto seen = h.seen;
    handler.on_candle_closed = [seen](RequestFn request, UnifiedCandle c, const CandleHistory&) -> Task<Result<void>> {
        const auto n = (c.start_time - testing::minute(0)) / 1min;
        if (n == 10) {
            strategy::OrderParams params;
            params.id = "long";
            params.side = OrderSide::Buy;
            params.quantity = 1.0;
            // Built before the co_await: g++ 12 mishandles braced temporaries in it.
            StrategyRequest entry{StrategyRequest::Entry{utils::new_uuid_v4(), params}};
            auto r = co_await (*request)(std::move(entry));
            if (!r || !std::get<StrategyResponse::Entry>(r->value).response)
                seen->add("entry failed");
        }
        if (n == 19) { // fills on the last candle
            StrategyRequest close{
                StrategyRequest::Close{utils::new_uuid_v4(), "long", strategy::OrderSize::base(1.0)}};
            auto r = co_await (*request)(std::move(close));
            if (!r || !std::get<StrategyResponse::Close>(r->value).response)
                seen->add("close failed");
        }
        co_return Result<void>{};
    };
    const auto done = backtest(std::move(handler));
    ASSERT_TRUE(done) << done.error().message();

    const auto events = h.seen->snapshot();
    const auto complete = std::find(events.begin(), events.end(), "complete");
    ASSERT_NE(complete, events.end());
    EXPECT_EQ(std::count(events.begin(), events.end(), "entry failed"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "close failed"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "opened_trade"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "closed_trade"), 1);
    // Nothing arrives after the end: the close of the last candle included.
    EXPECT_EQ(complete + 1, events.end());
    EXPECT_EQ(std::count(events.begin(), events.end(), "market_update"), 21);
    EXPECT_GE(std::count(events.begin(), events.end(), "order_update"), 2);
    ASSERT_TRUE(h.seen->performance.has_value());
    EXPECT_EQ(h.seen->performance->closed_trades.size(), 1u);
}

TEST_F(RuntimeTest, FailuresOfTheRunCarryTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(Harness&, RuntimeHandler&)> arrange;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"source fails",
         [](Harness& harness, RuntimeHandler&) { harness.source->failure = "disk on fire"; },
         "Failed to fetch historical candles: disk on fire"},
        {"on_init fails",
         [](Harness&, RuntimeHandler& handler) {
             handler.on_init = [](RequestFn) -> Task<Result<void>> { co_return fail("init refused"); };
         },
         "init refused"},
        {"on_backtest_complete fails",
         [](Harness&, RuntimeHandler& handler) {
             handler.on_backtest_complete = [](RequestFn, auto) -> Task<Result<void>> { co_return fail("late"); };
         },
         "late"},
        {"update handler fails",
         [](Harness&, RuntimeHandler& handler) {
             handler.on_market_update = [](RequestFn, auto, auto) -> Task<Result<void>> { co_return fail("mkt"); };
         },
         "mkt"},
        {"on_candle_closed cannot be called",
         [](Harness&, RuntimeHandler& handler) {
             handler.on_candle_closed = [](RequestFn, UnifiedCandle, const CandleHistory&) -> Task<Result<void>> {
                 co_return std::unexpected(handler_call_failed("TypeError: takes 2 positional arguments"));
             };
         },
         "TypeError: takes 2 positional arguments"},
        {"on_candle_closed too slow",
         [](Harness& harness, RuntimeHandler& handler) {
             harness.services.candle_handler_timeout = 30ms;
             handler.on_candle_closed = [](RequestFn, UnifiedCandle, const CandleHistory&) -> Task<Result<void>> {
                 asio::steady_timer t(co_await asio::this_coro::executor, 5s);
                 co_await t.async_wait(asio::use_awaitable);
                 co_return Result<void>{};
             };
         },
         "`on_candle_closed` timed out: 30ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness fresh;
        fresh.source->candles[Interval::OneMinute] = minute_candles(3);
        auto handler = fresh.recording_handler();
        c.arrange(fresh, handler);
        auto run = fresh.build(std::move(handler));
        const auto done = run_engine(run->start());
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message(), c.expected);
    }
}

TEST_F(RuntimeTest, AFailingCandleHandlerDoesNotStopTheReplay) {
    h.source->candles[Interval::OneMinute] = minute_candles(4);
    auto handler = h.recording_handler();
    auto seen = h.seen;
    handler.on_candle_closed = [seen](RequestFn, UnifiedCandle, const CandleHistory&) -> Task<Result<void>> {
        seen->add("candle");
        co_return fail("handler raised");
    };
    const auto done = backtest(std::move(handler));
    ASSERT_TRUE(done) << done.error().message();
    const auto events = h.seen->snapshot();
    EXPECT_EQ(std::count(events.begin(), events.end(), "candle"), 4);
}

TEST_F(RuntimeTest, TheSupervisionTasksEndWithStart) {
    h.source->candles[Interval::OneMinute] = minute_candles(2);
    vx_core::log::ScopedCapture capture;
    const auto done = backtest(h.recording_handler());
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_TRUE(capture->contains("[HEARTBEAT] Runtime is alive"));
    // Logged by the heartbeat task as it ends, before start returns.
    EXPECT_TRUE(capture->contains("Shutting down heartbeat task..."));
    EXPECT_TRUE(capture->contains("Backtesting done in "));
}

TEST_F(RuntimeTest, ASecondStartIsRefusedWhileTheFirstRunsAndAfterItEnded) {
    h.source->candles[Interval::OneMinute] = minute_candles(2);
    auto handler = h.recording_handler();
    auto release = std::make_shared<std::promise<void>>();
    auto released = std::make_shared<std::shared_future<void>>(release->get_future().share());
    handler.on_init = [released](RequestFn) -> Task<Result<void>> {
        while (released->wait_for(0s) != std::future_status::ready) {
            asio::steady_timer t(co_await asio::this_coro::executor, 5ms);
            co_await t.async_wait(asio::use_awaitable);
        }
        co_return Result<void>{};
    };
    auto run = h.build(std::move(handler));
    auto first = asio::co_spawn(vx_core::runtime::executor(), run->start(), asio::use_future);
    std::this_thread::sleep_for(20ms);
    const auto second = run_engine(run->start());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "Runtime::start is already running");
    release->set_value();
    ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(first.get());
    // A run is started once: not again after it ended either.
    const auto again = run_engine(run->start());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "Runtime::start was called again after its run ended: a run is started once");
}

TEST_F(RuntimeTest, SigintEndsStartSuccessfullyAndGivesTheHandlerBack) {
    h.services.watch_sigint = true;
    h.source->candles[Interval::OneMinute] = minute_candles(3);
    auto handler = h.recording_handler();
    handler.on_candle_closed = [](RequestFn, UnifiedCandle, const CandleHistory&) -> Task<Result<void>> {
        asio::steady_timer t(co_await asio::this_coro::executor, 10s);
        co_await t.async_wait(asio::use_awaitable);
        co_return Result<void>{};
    };
    static std::atomic<int> host_handler_calls{0};
    struct sigaction host {};
    host.sa_handler = [](int) { ++host_handler_calls; };
    sigemptyset(&host.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGINT, &host, &saved), 0);

    vx_core::log::ScopedCapture capture;
    auto run = h.build(std::move(handler));
    auto started = asio::co_spawn(vx_core::runtime::executor(), run->start(), asio::use_future);
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return capture->contains("Fetched 3 1m historical candles"); }));
    std::this_thread::sleep_for(20ms);
    ::raise(SIGINT);
    ASSERT_EQ(started.wait_for(5s), std::future_status::ready);
    const auto done = started.get();
    EXPECT_TRUE(done) << done.error().message();
    EXPECT_TRUE(capture->contains("Received SIGINT, shutting down..."));
    EXPECT_TRUE(capture->contains("Shutting down runtime..."));
    EXPECT_FALSE(h.seen->performance.has_value());
    EXPECT_EQ(host_handler_calls.load(), 0);

    ::raise(SIGINT); // the host's handler is back
    EXPECT_EQ(host_handler_calls.load(), 1);
    ::sigaction(SIGINT, &saved, nullptr);
}

TEST(RuntimeConfigTest, AccessorsFollowTheMode) {
    RuntimeConfig::Live live;
    live.params.symbol = CurrencyPair("ETH", "USDT");
    live.params.exchange = Exchange::BinanceLinear;
    const std::vector<std::pair<RuntimeConfig, std::string_view>> cases = {
        {RuntimeConfig{RuntimeConfig::Backtest{}}, "Backtest"},
        {RuntimeConfig{RuntimeConfig::Paper{}}, "Paper"},
        {RuntimeConfig{live}, "Live"},
        {RuntimeConfig{RuntimeConfig::LiveTestnet{live}}, "LiveTestnet"},
    };
    for (const auto& [config, mode] : cases) {
        EXPECT_EQ(config.mode(), mode);
        EXPECT_EQ(config.environment(), vx_core::domain::exchanges::entities::Environment::Mainnet);
    }
    EXPECT_EQ(cases[3].first.exchange(), Exchange::BinanceLinear);
    EXPECT_EQ(cases[3].first.symbol(), CurrencyPair("ETH", "USDT"));
}

} // namespace
} // namespace zorvane::runtime
