// Paper runs end to end in the engine: priming from a history source in
// memory, trade bars from the fake Tardis Machine (tests/fakes/tardis_machine.py)
// over WSS on loopback, the candle timer, reconnection and the ways a run ends.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "kit/testing/fake_exchange.hpp"
#include "support/engine_test_support.hpp"
#include "support/runtime_support.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/testing/wait_until.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "zorvane/runtime/runtime.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::runtime {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace json = boost::json;
using testing::btc_usdt_info;
using testing::MemoryDatahub;
using testing::run_engine;
using testing::SymbolInfoRestClient;
using vx_core::domain::exchanges::entities::CurrencyPair;
using vx_core::domain::exchanges::entities::Exchange;
using vx_core::domain::exchanges::entities::order::OrderSide;
using vx_core::utils::time::UtcDateTime;
using vx_exchanges::kit::testing::FakeExchange;

FakeExchange& fake_tardis() {
    static FakeExchange fake("tardis_machine");
    return fake;
}

json::object command(json::object cmd) {
    auto reply = fake_tardis().command(cmd);
    EXPECT_TRUE(reply.at("ok").as_bool()) << json::serialize(reply);
    return reply;
}

void send_bars(json::array bars) { command({{"cmd", "bars"}, {"bars", std::move(bars)}}); }

std::size_t open_connections() {
    std::size_t open = 0;
    const auto reply = fake_tardis().command({{"cmd", "connections"}});
    for (const auto& c : reply.at("connections").as_array())
        open += c.as_object().at("open").as_bool() ? 1 : 0;
    return open;
}

UtcDateTime now() { return std::chrono::time_point_cast<UtcDateTime::duration>(std::chrono::system_clock::now()); }

UtcDateTime floor_to(UtcDateTime time, std::chrono::nanoseconds length) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
    return UtcDateTime(std::chrono::duration_cast<UtcDateTime::duration>(since - since % length));
}

std::string rfc3339(UtcDateTime time) { return vx_core::utils::time::to_rfc3339(time); }

// What the callbacks saw.
struct SeenCalls : testing::EventLog {
    struct Call {
        UnifiedCandle candle;
        std::map<Interval, std::vector<UnifiedCandle>> history;
    };
    std::vector<Call> calls;

    std::size_t call_count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    std::vector<Call> calls_seen() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

struct LiveHarness {
    RuntimeConfig::Paper config;
    RuntimeServices services;
    std::shared_ptr<MemoryDatahub> source = std::make_shared<MemoryDatahub>();
    std::shared_ptr<SeenCalls> seen = std::make_shared<SeenCalls>();

    explicit LiveHarness(Exchange exchange = Exchange::BybitLinear) {
        config.params.exchange = exchange;
        config.params.symbol = CurrencyPair("BTC", "USDT");
        config.params.intervals = {Interval::OneMinute};
        config.params.comission = 0.001;
        config.params.leverage = 10.0;
        config.params.order_size = strategy::OrderSize::base(1.0);
        config.params.candle_length = 3;
        config.params.initial_capital = 10'000.0;
        config.datahub_config = datahub::DatahubConfig{datahub::DatahubConfig::CSV{}};
        testing::serve_locally(services, source, {{config.params.symbol.symbol_by_exchange(exchange), btc_usdt_info()}});
        services.feed_settings = {5ms, 10ms, 30s};
    }

    RuntimeHandler recording_handler() {
        auto h = testing::event_recording_handler(seen);
        auto seen_ = seen;
        h.on_candle_closed = [seen_](RequestFn, UnifiedCandle c, const CandleHistory& history) -> Task<Result<void>> {
            SeenCalls::Call call{c, {}};
            for (const auto& [interval, ring] : history)
                call.history[interval] = std::vector<UnifiedCandle>(ring.begin(), ring.end());
            std::lock_guard lock(seen_->mutex);
            seen_->calls.push_back(std::move(call));
            co_return Result<void>{};
        };
        return h;
    }

    std::shared_ptr<Runtime> build(RuntimeHandler handler) {
        return testing::build_run(RuntimeConfig{config}, std::move(handler), services);
    }
};

// Closed candles of `interval` opening from `start` to `end` inclusive, as an
// exchange lists them (the last one is the period in progress).
std::vector<UnifiedCandle> candles_between(Interval interval, UtcDateTime start, UtcDateTime end) {
    std::vector<UnifiedCandle> out;
    const auto length = vx_core::domain::exchanges::entities::market::duration(interval);
    for (auto t = start; t <= end; t += length) {
        auto c = testing::candle(0, 50.0, 51.0, 49.0, 50.5);
        c.interval = interval;
        c.start_time = t;
        c.end_time = t + length;
        out.push_back(c);
    }
    return out;
}

// Half-second bars, and the timer's flat candles for the periods without.
LiveHarness ticking_harness() {
    LiveHarness h;
    h.config.params.intervals = {Interval::Tick};
    h.config.params.candle_length = 10;
    h.services.watch_sigint = true;
    h.services.candle_timer_lag = 20ms;
    return h;
}

class LiveRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_tardis().reset();
        ::setenv("SSL_CERT_FILE", fake_tardis().ca_file().c_str(), 1);
        ::setenv("TARDIS_MACHINE_WS_URL", ("wss://127.0.0.1:" + std::to_string(fake_tardis().port())).c_str(), 1);
        // A SIGINT that reaches the process outside a run must not end it.
        struct sigaction ignore {};
        ignore.sa_handler = [](int) {};
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &saved_);
    }
    void TearDown() override { ::sigaction(SIGINT, &saved_, nullptr); }

    // Starts the run and waits until its stream is open and the histories of
    // its `intervals` are fetched (which comes after the subscription).
    std::future<Result<void>> start(const std::shared_ptr<Runtime>& run, std::size_t intervals = 1) {
        auto started = asio::co_spawn(vx_core::runtime::executor(), run->start(), asio::use_future);
        EXPECT_TRUE(vx_core::testing::wait_until([&] { return logs->contains("Subscribed to live candle updates"); }));
        EXPECT_TRUE(vx_core::testing::wait_until([] { return open_connections() >= 1; }));
        EXPECT_TRUE(vx_core::testing::wait_until(
            [&] { return logs->find(" historical candles successfully").size() >= intervals; }));
        return started;
    }

    // Ends a running run with SIGINT; its result.
    static Result<void> interrupt(std::future<Result<void>>& started) {
        ::raise(SIGINT);
        if (started.wait_for(10s) != std::future_status::ready)
            throw std::runtime_error("the run did not end on SIGINT");
        return started.get();
    }

    // Drops the run and waits for its strategy task to end, so that nothing of
    // it logs into a later test.
    void drop(std::shared_ptr<Runtime>& run) {
        constexpr std::string_view ended = "Strategy request channel closed, shutting down...";
        const auto before = logs->find(ended).size();
        run.reset();
        EXPECT_TRUE(vx_core::testing::wait_until([&] { return logs->find(ended).size() > before; }));
    }

    vx_core::log::ScopedCapture logs;
    struct sigaction saved_ {};
};

TEST_F(LiveRuntimeTest, PrimesEachHistoryWithClosedCandlesThenHandsOnEveryBar) {
    LiveHarness h;
    h.config.params.intervals = {Interval::OneMinute, Interval::FiveMinute};
    h.services.watch_sigint = true;
    const auto before = now();
    h.source->generate = candles_between;
    auto handler = h.recording_handler();
    auto seen = h.seen;
    // The first bar opens a long position: the simulated trader fills it at once.
    handler.on_candle_closed = [seen, record = handler.on_candle_closed](RequestFn request, UnifiedCandle c,
                                                                         const CandleHistory& history) -> Task<Result<void>> {
        if (seen->call_count() == 0) {
            strategy::OrderParams params;
            params.id = "long";
            params.side = OrderSide::Buy;
            params.quantity = 1.0;
            StrategyRequest entry{StrategyRequest::Entry{utils::new_uuid_v4(), params}};
            auto answer = co_await (*request)(std::move(entry));
            if (!answer || !std::get<StrategyResponse::Entry>(answer->value).response)
                seen->add("entry failed");
        }
        co_return co_await record(std::move(request), std::move(c), history);
    };
    auto run = h.build(std::move(handler));
    auto started = start(run, 2);
    const auto after = now();

    const auto asked = h.source->asked();
    ASSERT_EQ(asked.size(), 2U);
    for (const auto& ask : asked) {
        const auto length = vx_core::domain::exchanges::entities::market::duration(ask.interval);
        EXPECT_EQ(ask.end, floor_to(ask.end, length));
        EXPECT_GE(ask.end, floor_to(before, length));
        EXPECT_LE(ask.end, floor_to(after, length));
        EXPECT_EQ(ask.end - ask.start, 3 * length);
    }
    EXPECT_EQ(asked[0].interval, Interval::OneMinute);
    EXPECT_EQ(asked[1].interval, Interval::FiveMinute);
    EXPECT_TRUE(logs->contains("Fetching 1m historical candles for BTC/USDT(bybit_linear) from "));
    EXPECT_TRUE(logs->contains("Fetched 4 5m historical candles successfully"));

    // The bars of the periods in progress while the run primed.
    const auto minute_open = asked[0].end;
    const auto five_open = asked[1].end;
    send_bars({json::object{{"openTimestamp", rfc3339(minute_open)}, {"closeTimestamp", rfc3339(minute_open + 1min)},
                            {"close", 60.5}},
               json::object{{"name", "trade_bar_5m"},
                            {"openTimestamp", rfc3339(five_open)},
                            {"closeTimestamp", rfc3339(five_open + 5min)}}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return h.seen->call_count() >= 2; }));
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return h.seen->count("opened_trade") >= 1; }));

    const auto calls = h.seen->calls_seen();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].candle.interval, Interval::OneMinute);
    EXPECT_EQ(calls[0].candle.close, 60.5);
    EXPECT_TRUE(calls[0].candle.is_closed);
    // Two closed primed candles and the bar: the primed candle of the period
    // in progress is not in the history.
    const auto& minutes = calls[0].history.at(Interval::OneMinute);
    ASSERT_EQ(minutes.size(), 3U);
    EXPECT_EQ(minutes[0].start_time, minute_open - 2min);
    EXPECT_EQ(minutes[1].start_time, minute_open - 1min);
    EXPECT_EQ(minutes[2].start_time, minute_open);
    EXPECT_EQ(minutes[2].close, 60.5);
    EXPECT_EQ(calls[0].history.at(Interval::FiveMinute).size(), 3U);
    EXPECT_EQ(calls[1].candle.interval, Interval::FiveMinute);
    EXPECT_EQ(calls[1].history.at(Interval::FiveMinute).back().start_time, five_open);
    EXPECT_TRUE(logs->contains("Received 1m candle update for BTC/USDT(bybit_linear)"));
    EXPECT_TRUE(logs->contains("Received opened trade: "));
    EXPECT_EQ(h.seen->count("entry failed"), 0U);
    EXPECT_GE(h.seen->count("order_update"), 1U);
    // The priming pushed nothing to the strategy: one market update per bar.
    EXPECT_TRUE(vx_core::testing::wait_until([&] { return h.seen->count("market_update") == 2; }));

    const auto done = interrupt(started);
    EXPECT_TRUE(done) << done.error().message();
    EXPECT_TRUE(logs->contains("Received SIGINT, shutting down..."));
    EXPECT_TRUE(logs->contains("Shutting down runtime..."));
    EXPECT_EQ(h.seen->count("complete"), 0U);
    drop(run);
}

TEST_F(LiveRuntimeTest, AQuietMarketGetsOneFlatCandlePerPeriodWithAdvancingTimes) {
    auto h = ticking_harness();
    auto run = h.build(h.recording_handler());
    auto started = start(run);

    // Nothing is repeated before the first bar.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(h.seen->call_count(), 0U);

    send_bars({json::object{{"close", 70.25}, {"volume", 4.0}}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return h.seen->call_count() >= 4; }));
    const auto done = interrupt(started);
    EXPECT_TRUE(done) << done.error().message();
    drop(run);

    const auto calls = h.seen->calls_seen();
    const auto& bar = calls[0].candle;
    EXPECT_EQ(bar.volume, 4.0);
    for (std::size_t i = 1; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& c = calls[i].candle;
        EXPECT_EQ(c.start_time, calls[i - 1].candle.end_time);
        EXPECT_EQ(c.end_time - c.start_time, 500ms);
        EXPECT_EQ(c.open, 70.25);
        EXPECT_EQ(c.high, 70.25);
        EXPECT_EQ(c.low, 70.25);
        EXPECT_EQ(c.close, 70.25);
        EXPECT_EQ(c.volume, 0.0);
        EXPECT_EQ(c.interval, Interval::Tick);
        // Each repeat is in the history it is handed on with.
        EXPECT_EQ(calls[i].history.at(Interval::Tick).back().start_time, c.start_time);
        EXPECT_EQ(calls[i].history.at(Interval::Tick).size(), std::min<std::size_t>(i + 1, 10));
    }
    EXPECT_TRUE(logs->contains(fmt::format("No trade occurred from {} to {}, manually used last candle as new update",
                                           rfc3339(bar.start_time), rfc3339(bar.end_time))));
    EXPECT_TRUE(logs->contains(fmt::format("No trade occurred from {} to {}", rfc3339(bar.end_time),
                                           rfc3339(bar.end_time + 500ms))));
}

TEST_F(LiveRuntimeTest, AHandlerStillRunningKeepsItsHistoryWhileLaterBarsGoOnWithoutCopies) {
    auto h = ticking_harness();
    struct View {
        std::vector<UnifiedCandle> candles;
        std::uint64_t serial = 0;
    };
    struct Views {
        std::mutex mutex;
        std::vector<View> at_start;
        std::optional<View> first_after_wait;
    };
    auto views = std::make_shared<Views>();
    auto handler = h.recording_handler();
    handler.on_candle_closed = [views](RequestFn, UnifiedCandle, const CandleHistory& history) -> Task<Result<void>> {
        const auto view = [&] {
            const auto& ring = history.at(Interval::Tick);
            return View{std::vector<UnifiedCandle>(ring.begin(), ring.end()), ring.serial()};
        };
        bool first = false;
        {
            std::lock_guard lock(views->mutex);
            first = views->at_start.empty();
            views->at_start.push_back(view());
        }
        if (first) {
            // The timer's flat candles come while this call waits.
            asio::steady_timer wait(co_await asio::this_coro::executor);
            wait.expires_after(1300ms);
            (void)co_await wait.async_wait(asio::as_tuple(asio::use_awaitable));
            std::lock_guard lock(views->mutex);
            views->first_after_wait = view();
        }
        co_return Result<void>{};
    };
    auto run = h.build(std::move(handler));
    auto started = start(run);
    send_bars({json::object{{"close", 70.25}}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] {
        std::lock_guard lock(views->mutex);
        return views->first_after_wait && views->at_start.size() >= 5;
    }));
    const auto done = interrupt(started);
    EXPECT_TRUE(done) << done.error().message();
    drop(run);

    std::lock_guard lock(views->mutex);
    const auto& calls = views->at_start;
    ASSERT_EQ(calls[0].candles.size(), 1U);
    // The waiting call's history is the one it was handed, though later bars
    // were pushed meanwhile.
    EXPECT_EQ(views->first_after_wait->candles, calls[0].candles);
    EXPECT_EQ(views->first_after_wait->serial, calls[0].serial);
    for (std::size_t i = 1; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].candles.size(), std::min<std::size_t>(i + 1, 10));
        EXPECT_EQ(std::vector<UnifiedCandle>(calls[i].candles.begin(), calls[i].candles.end() - 1),
                  std::vector<UnifiedCandle>(calls[i - 1].candles.begin() + (i >= 10 ? 1 : 0),
                                             calls[i - 1].candles.end()));
        // Taken apart from the waiting call's once, then the same ring from
        // bar to bar: a reader that follows it converts only the new candle.
        if (i == 1)
            EXPECT_NE(calls[i].serial, calls[0].serial);
        else
            EXPECT_EQ(calls[i].serial, calls[1].serial);
    }
}

TEST_F(LiveRuntimeTest, AnIntervalListedTwiceIsSubscribedAndPrimedOnce) {
    LiveHarness h;
    h.config.params.intervals = {Interval::OneMinute, Interval::OneMinute};
    h.services.watch_sigint = true;
    auto run = h.build(h.recording_handler());
    auto started = start(run);
    EXPECT_EQ(h.source->asked().size(), 1U);
    const auto reply = fake_tardis().command({{"cmd", "connections"}});
    EXPECT_EQ(reply.at("connections").as_array().at(0).as_object().at("options").as_array().size(), 1U);

    send_bars({json::object{{"trades", 3}}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return h.seen->call_count() == 1; }));
    std::this_thread::sleep_for(100ms); // a second delivery would come within this
    EXPECT_EQ(h.seen->call_count(), 1U);
    const auto done = interrupt(started);
    EXPECT_TRUE(done) << done.error().message();
    drop(run);
}

TEST_F(LiveRuntimeTest, TheStreamGoesOnAfterTheServerClosesIt) {
    LiveHarness h;
    h.services.watch_sigint = true;
    auto run = h.build(h.recording_handler());
    auto started = start(run);

    send_bars({json::object{{"trades", 1}}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return h.seen->call_count() == 1; }));
    command({{"cmd", "close"}, {"code", 1001}, {"reason", "maintenance"}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return logs->contains("Reconnected to Tardis Machine Server"); }));
    ASSERT_TRUE(vx_core::testing::wait_until([] { return open_connections() == 1; }));
    // The bar of the period after the first one's.
    const auto first_end = h.seen->calls_seen().at(0).candle.end_time;
    send_bars({json::object{{"trades", 2},
                            {"openTimestamp", rfc3339(first_end)},
                            {"closeTimestamp", rfc3339(first_end + 1min)}}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return h.seen->call_count() == 2; }));

    const auto done = interrupt(started);
    EXPECT_TRUE(done) << done.error().message();
    drop(run);
    EXPECT_TRUE(logs->contains("WS Connection to Tardis Machine Server was closed: maintenance"));
    const auto calls = h.seen->calls_seen();
    EXPECT_EQ(calls[1].candle.trade_count, 2U);
}

TEST_F(LiveRuntimeTest, DuplicateStaleAndBrokenBarsNeverReachTheStrategy) {
    LiveHarness h;
    h.services.watch_sigint = true;
    auto run = h.build(h.recording_handler());
    auto started = start(run);

    const auto open = floor_to(now(), std::chrono::minutes(1)) - 1min;
    const auto at = [](UtcDateTime start, json::object extra = {}) {
        extra["openTimestamp"] = rfc3339(start);
        extra["closeTimestamp"] = rfc3339(start + 1min);
        return extra;
    };
    json::array bars{at(open, {{"trades", 1}})};
    for (int i = 0; i < 200; ++i)
        bars.push_back(at(open, {{"trades", 100 + i}})); // the same period again
    bars.push_back(at(open - 1min));                     // an older one
    bars.push_back(at(UtcDateTime(std::chrono::sys_days(std::chrono::year(2000) / 1 / 1))));
    bars.push_back(at(open + 10min));                    // far ahead of the clock
    bars.push_back(at(open + 1min, {{"close", -5.0}}));
    bars.push_back(at(open + 1min, {{"high", 1.0}, {"low", 2.0}}));
    bars.push_back(at(open + 1min, {{"trades", 2}}));
    send_bars(std::move(bars));
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return h.seen->call_count() >= 2; }));
    std::this_thread::sleep_for(100ms); // a dropped bar would come within this

    const auto calls = h.seen->calls_seen();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].candle.trade_count, 1U);
    EXPECT_EQ(calls[1].candle.trade_count, 2U);
    EXPECT_EQ(calls[1].history.at(Interval::OneMinute).size(), 2U);
    EXPECT_EQ(h.seen->count("market_update"), 2U);
    // One warning for the lot, the first; no flat candles for the year-2000 bar.
    const auto dropped = logs->find("Dropped the 1m bar from Tardis Machine opening at ");
    ASSERT_EQ(dropped.size(), 1U);
    EXPECT_TRUE(dropped[0].text.ends_with("it does not open after the last 1m candle, which opened at " +
                                          rfc3339(open)))
        << dropped[0].text;
    EXPECT_FALSE(logs->contains("No trade occurred"));

    const auto done = interrupt(started);
    EXPECT_TRUE(done) << done.error().message();
    drop(run);
}

TEST_F(LiveRuntimeTest, RunsEndWithTheTextOfWhatFailed) {
    struct Case {
        const char* name;
        Exchange exchange;
        std::function<void(LiveHarness&, RuntimeHandler&)> arrange;
        bool send_bar; // the failure needs a bar
        std::string expected; // the whole text, or its start when it ends with "..."
    };
    const auto slow_handler = [](RequestFn, UnifiedCandle, const CandleHistory&) -> Task<Result<void>> {
        asio::steady_timer t(co_await asio::this_coro::executor, 5s);
        co_await t.async_wait(asio::use_awaitable);
        co_return Result<void>{};
    };
    const std::vector<Case> cases = {
        {"no Tardis Machine address", Exchange::BybitLinear,
         [](LiveHarness&, RuntimeHandler&) { ::unsetenv("TARDIS_MACHINE_WS_URL"); }, false,
         "`TARDIS_MACHINE_WS_URL` must be defined in the environment for using Runtime"},
        {"exchange without Tardis data", Exchange::BybitInverse, [](LiveHarness&, RuntimeHandler&) {}, false,
         "Not supported yet"},
        {"server refuses the stream", Exchange::BybitLinear,
         [](LiveHarness&, RuntimeHandler&) {
             command({{"cmd", "script"}, {"on_connect", "reject"}, {"times", 1}, {"status", 403}, {"reason", "no"}});
         },
         false, "Connection rejected: ..."},
        {"priming fails", Exchange::BybitLinear,
         [](LiveHarness& h, RuntimeHandler&) { h.source->failure = "disk on fire"; }, false,
         "Failed to fetch historical candles: disk on fire"},
        {"on_init fails", Exchange::BybitLinear,
         [](LiveHarness&, RuntimeHandler& handler) {
             handler.on_init = [](RequestFn) -> Task<Result<void>> { co_return fail("init refused"); };
         },
         false, "init refused"},
        {"on_market_update fails", Exchange::BybitLinear,
         [](LiveHarness&, RuntimeHandler& handler) {
             handler.on_market_update = [](RequestFn, auto, auto) -> Task<Result<void>> { co_return fail("mkt"); };
         },
         true, "mkt"},
        {"on_candle_closed cannot be called", Exchange::BybitLinear,
         [](LiveHarness&, RuntimeHandler& handler) {
             handler.on_candle_closed = [](RequestFn, UnifiedCandle, const CandleHistory&) -> Task<Result<void>> {
                 co_return std::unexpected(handler_call_failed("TypeError: takes 2 positional arguments"));
             };
         },
         true, "TypeError: takes 2 positional arguments"},
        {"on_candle_closed too slow", Exchange::BybitLinear,
         [&](LiveHarness& h, RuntimeHandler& handler) {
             h.services.candle_handler_timeout = 30ms;
             handler.on_candle_closed = slow_handler;
         },
         true, "`on_candle_closed` timed out: 30ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_tardis().reset();
        ::setenv("TARDIS_MACHINE_WS_URL", ("wss://127.0.0.1:" + std::to_string(fake_tardis().port())).c_str(), 1);
        LiveHarness h(c.exchange);
        h.services.watch_sigint = false;
        auto handler = h.recording_handler();
        c.arrange(h, handler);
        auto run = h.build(std::move(handler));
        auto started = asio::co_spawn(vx_core::runtime::executor(), run->start(), asio::use_future);
        if (c.send_bar) {
            ASSERT_TRUE(vx_core::testing::wait_until([] { return open_connections() >= 1; }));
            send_bars({json::object{}});
        }
        ASSERT_EQ(started.wait_for(20s), std::future_status::ready);
        const auto done = started.get();
        ASSERT_FALSE(done);
        if (c.expected.ends_with("..."))
            EXPECT_TRUE(done.error().message().starts_with(c.expected.substr(0, c.expected.size() - 3)))
                << done.error().message();
        else
            EXPECT_EQ(done.error().message(), c.expected);
        drop(run);
    }
}

// Followers' events of a Live run: each is logged and handed on; a handler
// that fails is logged and the next event still comes; a closed or lagged
// channel ends the run.
TEST_F(LiveRuntimeTest, CopyTradeUpdatesGoOnPastAFailingHandlerAndTheirChannelsEndEndsTheRun) {
    struct Case {
        const char* name;
        std::size_t capacity;
        bool lag; // else the channel is closed
        std::string logged;
        std::string ended;
    };
    const std::vector<Case> cases = {
        {"closed", 16, false, "Could not receive CopyTradeUpdate from server: Closed",
         "Failed to receive CopyTradeUpdate from server: channel closed"},
        {"lagged", 2, true, "Could not receive CopyTradeUpdate from server: Lagged(",
         "Failed to receive CopyTradeUpdate from server: channel lagged by "},
    };
    const auto update = [](std::string id) {
        server::CopyTradeUpdate::MarketUpdate market;
        market.user_id = "auth0|1";
        market.copy_trade_id = std::move(id);
        return server::CopyTradeUpdate{std::move(market)};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_tardis().reset();
        LiveHarness h;
        h.services.watch_sigint = false;
        auto [tx, rx] = vx_core::sync::broadcast::channel<server::CopyTradeUpdate>(c.capacity);
        auto origin = std::make_shared<vx_core::sync::broadcast::Receiver<server::CopyTradeUpdate>>(std::move(rx));
        h.services.copy_trade_updates = [origin] { return origin->resubscribe(); };
        auto handler = h.recording_handler();
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto release = std::make_shared<std::promise<void>>();
        auto released = release->get_future().share();
        handler.on_copy_trade_update = [calls, released](RequestFn, server::CopyTradeUpdate u) -> Task<Result<void>> {
            const auto& market = std::get<server::CopyTradeUpdate::MarketUpdate>(u.value);
            ++*calls;
            if (market.copy_trade_id == "ct-slow") {
                // Holds the loop while the test overfills the channel.
                while (released.wait_for(0s) != std::future_status::ready) {
                    asio::steady_timer t(co_await asio::this_coro::executor, 2ms);
                    co_await t.async_wait(asio::use_awaitable);
                }
            }
            if (market.copy_trade_id == "ct-1")
                co_return fail("follower handler broke");
            co_return Result<void>{};
        };
        constexpr std::string_view received =
            "[COPY_TRADE] Received copy trade update: MarketUpdate { user_id: \"auth0|1\", copy_trade_id: \"ct-";
        const auto received_before = logs->find(received).size();
        auto run = h.build(std::move(handler));
        auto started = start(run);
        ASSERT_TRUE(tx.send(update("ct-1")));
        ASSERT_TRUE(tx.send(update("ct-2")));
        ASSERT_TRUE(vx_core::testing::wait_until([&] { return calls->load() == 2; }));
        EXPECT_TRUE(logs->contains("Failed to process `on_copy_trade_update`: follower handler broke"));
        EXPECT_EQ(logs->find(received).size(), received_before + 2);
        EXPECT_NE(started.wait_for(20ms), std::future_status::ready) << "a failing handler ended the run";
        if (c.lag) {
            ASSERT_TRUE(tx.send(update("ct-slow")));
            ASSERT_TRUE(vx_core::testing::wait_until([&] { return calls->load() == 3; }));
            for (int i = 0; i < 5; ++i)
                (void)tx.send(update("ct-more"));
            release->set_value();
        } else {
            auto closing = std::move(tx);
        }
        ASSERT_EQ(started.wait_for(10s), std::future_status::ready);
        const auto done = started.get();
        ASSERT_FALSE(done);
        EXPECT_TRUE(done.error().message().starts_with(c.ended)) << done.error().message();
        EXPECT_TRUE(logs->contains(c.logged));
        drop(run);
    }
}

} // namespace
} // namespace zorvane::runtime
