// The candle feed against the fake Tardis Machine (tests/fakes/tardis_machine.py)
// over WSS on loopback: subscription, bars into candles, skipped messages,
// server closes and reconnection with its waits, and the ways the feed ends.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "kit/testing/fake_exchange.hpp"
#include "support/engine_test_support.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/wait_until.hpp"
#include "zorvane/runtime/feed/candle_feed.hpp"

namespace {

namespace feed = zorvane::runtime::feed;
namespace json = boost::json;
using zorvane::Result;
using zorvane::testing::Runner;
using zorvane::testing::btc_usdt_info;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::domain::exchanges::entities::CurrencyPair;
using vx_core::domain::exchanges::entities::Exchange;
using vx_core::domain::exchanges::entities::market::Interval;
using vx_core::domain::exchanges::entities::market::UnifiedCandle;
using vx_exchanges::kit::testing::FakeExchange;

// One fake server serves all the tests of the fixture: it starts at the first call and lives until
// the process ends. Scripts and recorded connections would carry over from test to test, which is
// why SetUp resets it.
FakeExchange& fake_tardis() {
    static FakeExchange fake("tardis_machine");
    return fake;
}

class CandleFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_tardis().reset();
        // Trusted by the TLS connector each client makes.
        ::setenv("SSL_CERT_FILE", fake_tardis().ca_file().c_str(), 1);
    }

    std::string url() const { return "wss://127.0.0.1:" + std::to_string(fake_tardis().port()); }

    // Each interval becomes a subscription entry of its own, so the default pair yields two
    // entries, trade_bar_1m and trade_bar_5m.
    static std::vector<feed::StreamOptions> options(std::vector<Interval> intervals = {Interval::OneMinute,
                                                                                      Interval::FiveMinute}) {
        return feed::subscription_options(Exchange::BybitLinear, CurrencyPair("BTC", "USDT"), intervals).value();
    }

    // BTCUSDT is the only symbol known to the feed, so a bar for another one, such as ETHUSDT,
    // cannot be converted.
    static SymbolInfoMap symbols() { return {{"BTCUSDT", btc_usdt_info()}}; }

    // Short waits: the tests close links that delivered nothing, and make
    // hostile servers time out.
    static feed::FeedSettings quick() {
        // The two link limits are set by position, 150 ms and then 300 ms, so their order matters.
        // Tests that need other values copy kQuick and change single fields.
        feed::FeedSettings settings;
        settings.first_backoff = std::chrono::milliseconds(5);
        settings.max_backoff = std::chrono::milliseconds(10);
        settings.link = {std::chrono::milliseconds(150), std::chrono::milliseconds(300)};
        return settings;
    }
    static inline const feed::FeedSettings kQuick = quick();

    // Opens a feed and waits until the server itself reports the link as open, because bars and
    // closes sent earlier would find no link to act on. The result is null when subscribing
    // failed, so callers must check it before use. The link limits go to the client and the whole
    // settings to the feed.
    std::unique_ptr<feed::CandleFeed> subscribe(feed::FeedSettings settings = kQuick) {
        auto subscribed = run(
            feed::CandleFeed::subscribe(feed::TardisClient(url(), settings.link), options(), symbols(), settings));
        EXPECT_TRUE(subscribed.has_value()) << (subscribed ? "" : subscribed.error().message());
        EXPECT_TRUE(wait_open(1));
        return subscribed ? std::move(*subscribed) : nullptr;
    }

    // Lists the links made since the last reset, oldest first, closed ones included. The size
    // therefore counts connections made, while the open flag tells which are still up. The array
    // is returned by value because the reply it comes from is a temporary.
    static json::array connections() { return fake_tardis().command({{"cmd", "connections"}}).at("connections").as_array(); }

    // Asks the fake again and again until at least count links are open at the same time; closed
    // links stay in the list but are not counted. Gives false if that does not happen in time.
    static bool wait_open(std::size_t count) {
        return vx_core::testing::wait_until([count] {
            std::size_t open = 0;
            for (const auto& c : connections())
                open += c.as_object().at("open").as_bool() ? 1 : 0;
            return open >= count;
        });
    }

    // A refused command marks the test as failed, but the assertion only leaves this helper: the
    // calling test runs on.
    static void send(json::object command) {
        auto reply = fake_tardis().command(command);
        ASSERT_TRUE(reply.at("ok").as_bool()) << json::serialize(reply);
    }

    // Each object holds just the fields that matter to the test, and the fake fills in the others:
    // an empty object is already a bar that converts.
    static void send_bars(json::array bars) { send({{"cmd", "bars"}, {"bars", std::move(bars)}}); }

    // Blocks the test thread until the feed yields a candle or an error. Whatever has to happen
    // meanwhile must come from another thread or from a coroutine on the same executor.
    Result<UnifiedCandle> next(feed::CandleFeed& candles) { return run(candles.next()); }

    // next(), with stop() called on the feed `after` this long.
    Result<UnifiedCandle> next_stopped_after(feed::CandleFeed& candles, std::chrono::milliseconds after) {
        auto* feed = &candles;
        // The lambda's captures live in the closure, not in the coroutine, so the closure has to
        // outlast it. It does, being a temporary that survives until run returns. The feed is held
        // by plain pointer and must stay alive until the timer has fired.
        return run([feed, after]() -> zorvane::Task<Result<UnifiedCandle>> {
            auto executor = co_await boost::asio::this_coro::executor;
            // The timer runs beside next() on the same executor, so stop() is called while next()
            // is suspended waiting for the server.
            boost::asio::co_spawn(
                executor,
                [feed, after]() -> zorvane::Task<void> {
                    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, after);
                    co_await timer.async_wait(boost::asio::use_awaitable);
                    feed->stop();
                },
                boost::asio::detached);
            co_return co_await feed->next();
        }());
    }

    Runner run;
    // Captures from the construction of the fixture on, so messages written while subscribing are
    // seen too.
    vx_core::log::ScopedCapture logs;
};

TEST_F(CandleFeedTest, SubscribesWithTheEncodedOptionsAndTurnsBarsIntoCandles) {
    auto candles = subscribe();
    ASSERT_TRUE(candles);
    EXPECT_TRUE(logs->contains("Subscribed to live candle updates successfully"));

    const auto recorded = connections();
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(recorded[0].at("path").as_string(), "/ws-stream-normalized");
    // The options are compared as text, so the order of the entries and of their keys is checked
    // as well.
    EXPECT_EQ(json::serialize(recorded[0].at("options")),
              R"([{"exchange":"bybit","symbols":["BTCUSDT"],"dataTypes":["trade_bar_1m"]},)"
              R"({"exchange":"bybit","symbols":["BTCUSDT"],"dataTypes":["trade_bar_5m"]}])");

    // The second bar changes nothing but its name, and that alone has to make it a five-minute
    // candle.
    send_bars({json::object{{"trades", 17}, {"volume", 3.5}}, json::object{{"name", "trade_bar_5m"}}});
    auto first = next(*candles);
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_EQ(first->interval, Interval::OneMinute);
    EXPECT_EQ(first->trade_count, 17U);
    EXPECT_EQ(first->volume, 3.5);
    EXPECT_TRUE(first->is_closed);
    EXPECT_EQ(first->symbol, CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(first->exchange, Exchange::BybitLinear);
    EXPECT_EQ(first->end_time - first->start_time, std::chrono::minutes(1));

    auto second = next(*candles);
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_EQ(second->interval, Interval::FiveMinute);
}

// A message that is no bar and three bars that fail to convert come before one good bar. None of
// them may end the feed or surface as an error: next() passes over all four and returns the candle
// with 5 trades.
TEST_F(CandleFeedTest, SkipsOtherMessagesAndBarsThatDoNotConvert) {
    auto settings = kQuick;
    settings.warning_every = std::chrono::milliseconds(0); // every warning written
    auto candles = subscribe(settings);
    ASSERT_TRUE(candles);
    send({{"cmd", "raw"}, {"text", R"({"type":"trade","symbol":"BTCUSDT","exchange":"bybit","price":1})"}});
    // The first three bars fail for different reasons: 120000 ms is two minutes, which is no valid
    // interval, ETHUSDT has no symbol info, and deribit is not supported.
    send_bars({json::object{{"interval", 120000}}, json::object{{"symbol", "ETHUSDT"}},
               json::object{{"exchange", "deribit"}}, json::object{{"trades", 5}}});

    auto candle = next(*candles);
    ASSERT_TRUE(candle.has_value()) << candle.error().message();
    EXPECT_EQ(candle->trade_count, 5U);

    // The link keeps messages in order, so once the good candle has arrived the warnings for
    // everything sent before it are already written.
    EXPECT_TRUE(logs->contains(R"(Received unrecognized message from Tardis: Trade { symbol: Some("BTCUSDT"))"));
    EXPECT_TRUE(logs->contains("Failed to convert Tardis TradeBar to UnifiedCandle: Not a valid interval duration"));
    EXPECT_TRUE(logs->contains("Failed to convert Tardis TradeBar to UnifiedCandle: ETHUSDT not found in symbol info"));
    EXPECT_TRUE(logs->contains("Failed to convert Tardis TradeBar to UnifiedCandle: not supported yet"));
}

TEST_F(CandleFeedTest, ReconnectsWithTheSameOptionsWhenTheServerCloses) {
    struct Case {
        const char* name;
        json::object close;
        const char* logged;
    };
    const Case cases[] = {
        {"with a reason", {{"cmd", "close"}, {"code", 1001}, {"reason", "maintenance"}},
         "WS Connection to Tardis Machine Server was closed: maintenance"},
        {"without one", {{"cmd", "close"}}, "WS Connection to Tardis Machine Server was closed: Unknown reason"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the second case would also find the links of the first, and the count
        // of two below would not hold.
        fake_tardis().reset();
        logs->clear();
        auto candles = subscribe();
        ASSERT_TRUE(candles);
        send(c.close);
        // The bar reaches the new link only once it is open.
        std::thread later([] {
            if (wait_open(1))
                send_bars({json::object{{"trades", 9}}});
        });
        // The feed handles the close and reconnects inside this call, which holds the test thread;
        // that is why the bar is sent from the other thread.
        auto candle = next(*candles);
        // Joined before the assertions: a failed ASSERT returns from the test, and destroying a
        // thread that is still joinable terminates the process.
        later.join();
        ASSERT_TRUE(candle.has_value()) << candle.error().message();
        EXPECT_EQ(candle->trade_count, 9U);
        EXPECT_EQ(candles->connections(), 2U);

        const auto recorded = connections();
        ASSERT_EQ(recorded.size(), 2U);
        // The options travel in the query of the URL, so equal queries mean that the new link
        // asked for the same streams.
        EXPECT_EQ(recorded[1].at("query"), recorded[0].at("query"));
        EXPECT_TRUE(logs->contains(c.logged));
        EXPECT_TRUE(logs->contains("Reconnecting to Tardis Machine Server..."));
        EXPECT_TRUE(logs->contains("Reconnected to Tardis Machine Server"));
    }
}

// A link counts as working only once it has delivered a candle. The three links that send a trade
// and then close do not qualify, so the wait doubles from 20 to 40 ms and then stays at the cap.
TEST_F(CandleFeedTest, BacksOffWhileTheServerKeepsClosingAtOnce) {
    auto settings = kQuick;
    settings.first_backoff = std::chrono::milliseconds(20);
    settings.max_backoff = std::chrono::milliseconds(40);
    auto candles = subscribe(settings);
    ASSERT_TRUE(candles);
    // A working link first: the reconnection after it is immediate.
    send_bars({json::object{}});
    ASSERT_TRUE(next(*candles).has_value());
    // Each of the next three links sends a message that is no candle, then closes.
    send({{"cmd", "script"},
          {"on_connect", "close"},
          {"times", 3},
          {"code", 1013},
          {"reason", "try again"},
          {"text", R"({"type":"trade","symbol":"BTCUSDT","exchange":"bybit"})"}});
    // The script must be in place before this close, because the reconnection follows at once and
    // its link has to be the first one scripted.
    send({{"cmd", "close"}, {"code", 1001}, {"reason", "restart"}});

    std::thread later([] {
        // Three links closed at once, then the fourth stays.
        if (vx_core::testing::wait_until([] { return connections().size() == 5U; }) && wait_open(1))
            send_bars({json::object{{"trades", 4}}});
    });
    const auto started = std::chrono::steady_clock::now();
    auto candle = next(*candles);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    later.join();
    ASSERT_TRUE(candle.has_value()) << candle.error().message();
    EXPECT_EQ(candle->trade_count, 4U);
    EXPECT_EQ(candles->connections(), 5U);
    // Waits of 20, 40 and 40 ms (capped) before the 3rd, 4th and 5th link.
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));
    // One log entry for each scripted close; the first close carries the reason "restart" and is
    // not counted.
    EXPECT_EQ(logs->find("WS Connection to Tardis Machine Server was closed: try again").size(), 3U);

    // Waits apart in the fake's own clock, too: no two links opened in the same instant.
    const auto recorded = connections();
    // Starts with the gap between the third and the fourth link. Both gaps checked follow a wait
    // of 40 ms, so the bound of 20 ms leaves room for clock and scheduling differences.
    for (std::size_t i = 3; i < recorded.size(); ++i)
        EXPECT_GE(recorded[i].at("time_ms").as_int64() - recorded[i - 1].at("time_ms").as_int64(), 20) << i;
}

// Even a normal close, code 1000, makes the feed reconnect. What ends it is the refused upgrade,
// and that error must keep its type so that callers can tell a rejection from other failures.
TEST_F(CandleFeedTest, EndsWhenTheReconnectionIsRefused) {
    auto candles = subscribe();
    ASSERT_TRUE(candles);
    send({{"cmd", "script"}, {"on_connect", "reject"}, {"status", 400}, {"reason", "bad options"}});
    send({{"cmd", "close"}, {"code", 1000}, {"reason", "bye"}});
    auto ended = next(*candles);
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().message().rfind("Connection rejected: ", 0), 0U) << ended.error().message();
    const auto* typed = ended.error().downcast<feed::TardisClientError>();
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->kind(), feed::TardisClientError::Kind::Rejected);
    // Once ended, it stays ended.
    EXPECT_EQ(next(*candles).error().message(), ended.error().message());
}

// The message claims to be a trade_bar but lacks required fields. Unlike a message of another
// type, which is skipped, this ends the feed, and the link count of one shows that no reconnection
// was tried.
TEST_F(CandleFeedTest, EndsOnAnUndecodableMessage) {
    auto candles = subscribe();
    ASSERT_TRUE(candles);
    send({{"cmd", "raw"}, {"text", R"({"type":"trade_bar","symbol":"BTCUSDT"})"}});
    auto ended = next(*candles);
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().message().rfind("Failed to receive candles from exchange: Failed to deserialize "
                                            "message: missing field",
                                            0),
              0U)
        << ended.error().message();
    EXPECT_TRUE(logs->contains(ended.error().message()));
    EXPECT_EQ(candles->connections(), 1U);
}

// Here the link is lost without a close frame and the server answers the retry with 503. The loss
// is only logged; the error handed to the caller is that of the failed reconnection.
TEST_F(CandleFeedTest, AFailedReconnectionEndsTheFeedWithItsCause) {
    auto candles = subscribe();
    ASSERT_TRUE(candles);
    send({{"cmd", "script"}, {"on_connect", "reject"}, {"status", 503}, {"reason", "busy"}});
    send({{"cmd", "drop"}});
    auto ended = next(*candles);
    ASSERT_FALSE(ended.has_value());
    EXPECT_TRUE(ended.error().message().starts_with("Connection rejected: ")) << ended.error().message();
    EXPECT_TRUE(logs->contains("WS Connection to Tardis Machine Server was closed: the link was lost: "));
}

TEST_F(CandleFeedTest, ReconnectsWhenAHostileServerCutsOrHoldsTheLink) {
    struct Case {
        const char* name;
        json::object command;
        // A prefix is enough where the rest may vary. After a reset the close frame may be lost
        // before it is read, so that case does not ask for the reason "bye".
        const char* logged;
    };
    // Link limits of the test: closing handshake 150 ms, keep-alive 300 ms.
    const Case cases[] = {
        {"close frame, then a reset", {{"cmd", "misbehave"}, {"how", "close_reset"}, {"code", 1001}, {"reason", "bye"}},
         "WS Connection to Tardis Machine Server was closed: "},
        {"close frame, then TCP closed", {{"cmd", "misbehave"}, {"how", "close_fin"}, {"code", 1001}, {"reason", "bye"}},
         "WS Connection to Tardis Machine Server was closed: bye"},
        {"close frame, TCP held open", {{"cmd", "misbehave"}, {"how", "close_hold"}, {"code", 1001}, {"reason", "bye"}},
         "WS Connection to Tardis Machine Server was closed: bye"},
        {"protocol violation, TCP held open", {{"cmd", "misbehave"}, {"how", "violate_hold"}},
         "WS Connection to Tardis Machine Server was closed: the link was lost: "},
        {"protocol violation, then TCP closed", {{"cmd", "misbehave"}, {"how", "violate_fin"}},
         "WS Connection to Tardis Machine Server was closed: the link was lost: "},
        {"a reset without a close frame", {{"cmd", "drop"}},
         "WS Connection to Tardis Machine Server was closed: the link was lost: "},
        {"pings unanswered", {{"cmd", "misbehave"}, {"how", "silent"}},
         "WS Connection to Tardis Machine Server was closed: the link was lost: "},
    };
    // However the link breaks, the outcome has to be the same: exactly one reconnection, and a
    // candle over the new link. The cases that hold TCP open or leave pings unanswered can pass
    // only if the feed gives up on the old link by its own time limits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_tardis().reset();
        logs->clear();
        auto candles = subscribe();
        ASSERT_TRUE(candles);
        send(c.command);
        std::thread later([] {
            // The size is checked first, since a held link may still be listed as open:
            // wait_open(1) alone could be satisfied by the old one, and the bar would be lost with
            // it.
            if (vx_core::testing::wait_until([] { return connections().size() == 2U; }) && wait_open(1))
                send_bars({json::object{{"trades", 6}}});
        });
        auto candle = next(*candles);
        later.join();
        ASSERT_TRUE(candle.has_value()) << candle.error().message();
        EXPECT_EQ(candle->trade_count, 6U);
        EXPECT_EQ(candles->connections(), 2U);
        EXPECT_TRUE(logs->contains(c.logged));
        EXPECT_TRUE(logs->contains("Reconnected to Tardis Machine Server"));
    }
}

TEST_F(CandleFeedTest, RepeatedUnrecognizedMessagesAreWrittenOnceWithTheirCount) {
    auto settings = kQuick;
    // Far longer than the test runs, so the window cannot elapse and let a second warning through.
    settings.warning_every = std::chrono::seconds(60);
    auto candles = subscribe(settings);
    ASSERT_TRUE(candles);
    send({{"cmd", "flood"}, {"text", R"({"type":"trade","symbol":"BTCUSDT","exchange":"bybit"})"}, {"count", 500}});
    // Sent behind the flood on the same link, so its candle comes back only after all 500 messages
    // have been read.
    send_bars({json::object{{"trades", 3}}});
    auto candle = next(*candles);
    ASSERT_TRUE(candle.has_value()) << candle.error().message();
    // Of the 500 messages the first is written and the other 499 are only counted, which is the
    // number expected after the reconnection.
    EXPECT_EQ(logs->find("Received unrecognized message from Tardis").size(), 1U);

    // A reconnection writes the count held back.
    send({{"cmd", "close"}, {"code", 1001}, {"reason", "bye"}});
    std::thread later([] {
        if (vx_core::testing::wait_until([] { return connections().size() == 2U; }) && wait_open(1))
            send_bars({json::object{{"trades", 4}}});
    });
    auto after = next(*candles);
    later.join();
    ASSERT_TRUE(after.has_value()) << after.error().message();
    EXPECT_TRUE(logs->contains("Unrecognized messages from Tardis: 499 more left out"));
}

TEST_F(CandleFeedTest, StoppingEndsAReconnectionThatTheServerStalls) {
    auto settings = kQuick;
    // With a short handshake limit the stalled attempt would fail by itself, and the test could
    // not tell that from being stopped.
    settings.link.handshake = std::chrono::seconds(15); // longer than the test may take
    auto candles = subscribe(settings);
    ASSERT_TRUE(candles);
    // Set before the link is dropped, so that the reconnection runs into the stall: the server
    // neither completes nor refuses it.
    send({{"cmd", "script"}, {"on_connect", "stall"}});
    send({{"cmd", "drop"}});
    const auto started = std::chrono::steady_clock::now();
    // Long enough for the reconnection to be under way.
    auto ended = next_stopped_after(*candles, std::chrono::milliseconds(200));
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().message(), "The candle feed was stopped");
    // The bound lies well below the 15 s handshake limit, so passing it means stop() cut the
    // attempt short.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(logs->contains("Reconnecting to Tardis Machine Server..."));
}

// The link is healthy and idle, so next() is waiting for a message when stop() comes. The caller
// must get the stop error; a feed that took the dropped link for a loss would reconnect and report
// a rejection.
TEST_F(CandleFeedTest, StoppingDropsTheLinkAtOnce) {
    auto candles = subscribe();
    ASSERT_TRUE(candles);
    // A reconnection would be refused: the feed must not try one.
    fake_tardis().command({{"cmd", "script"}, {"on_connect", "reject"}, {"status", 400}});
    auto ended = next_stopped_after(*candles, std::chrono::milliseconds(30));
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().message(), "The candle feed was stopped");
    EXPECT_EQ(candles->connections(), 1U); // no reconnection tried
    EXPECT_FALSE(logs->contains("Reconnecting to Tardis Machine Server..."));
}

// Each failure has to come back from subscribe itself, with no feed made and no retry. The refused
// upgrade stands first in the list because the script is meant for the first connection that
// arrives.
TEST_F(CandleFeedTest, SubscribingFailsWithTheClientsError) {
    struct Case {
        const char* name;
        std::string url;
        std::vector<feed::StreamOptions> options;
        const char* prefix;
    };
    // The fake refuses the first upgrade; port 1 has nobody listening.
    send({{"cmd", "script"}, {"on_connect", "reject"}, {"status", 400}});
    const Case cases[] = {
        {"refused upgrade", url(), options(), "Connection rejected: "},
        {"no options", url(), {}, "Options cannot be empty"},
        {"nobody listening", "wss://127.0.0.1:1", options(), "Failed to connect: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Uses the default settings rather than kQuick, as none of these cases gets as far as an
        // open link.
        auto subscribed = run(feed::CandleFeed::subscribe(feed::TardisClient(c.url), c.options, symbols()));
        ASSERT_FALSE(subscribed.has_value());
        EXPECT_EQ(subscribed.error().message().rfind(c.prefix, 0), 0U) << subscribed.error().message();
    }
    // The logs are not cleared between the cases, so this covers all three.
    EXPECT_FALSE(logs->contains("Subscribed to live candle updates successfully"));
}

} // namespace

namespace {

TEST(CandleFeedPlain, ReadsBarsOverPlainWebSocket) {
    FakeExchange plain("tardis_machine", {"--plain"});
    Runner run;
    const std::string url = "ws://127.0.0.1:" + std::to_string(plain.port());
    auto options = feed::subscription_options(Exchange::BybitLinear, CurrencyPair("BTC", "USDT"),
                                              std::vector<Interval>{Interval::OneMinute});
    ASSERT_TRUE(options.has_value());
    auto candles = run(feed::CandleFeed::subscribe(feed::TardisClient(url), *options,
                                                   SymbolInfoMap{{"BTCUSDT", btc_usdt_info()}}));
    ASSERT_TRUE(candles.has_value()) << candles.error().message();
    // Same wait as in the fixture: bars sent before the server has the link open would reach
    // nobody. The list may still be empty at first, so that is checked before the first element is
    // read.
    ASSERT_TRUE(vx_core::testing::wait_until([&plain] {
        const auto all = plain.command({{"cmd", "connections"}}).at("connections").as_array();
        return !all.empty() && all[0].as_object().at("open").as_bool();
    }));
    plain.command({{"cmd", "bars"}, {"bars", json::array{json::object{{"trades", 2}}}}});
    auto candle = run((*candles)->next());
    ASSERT_TRUE(candle.has_value()) << candle.error().message();
    EXPECT_EQ(candle->trade_count, 2U);
}

} // namespace
