// The plain values of the stream client: frame texts, the subscription
// record, the error texts, the settings and the reconnection waits.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

#include "vx_core/client/ws/detail/backoff.hpp"
#include "vx_core/client/ws/detail/transport.hpp"
#include "vx_core/client/ws/exchange_client.hpp"
#include "vx_core/client/ws/messages.hpp"
#include "vx_core/client/ws/models.hpp"

namespace {

using namespace std::chrono_literals;
using vx_core::client::ws::detail::Backoff;
using vx_core::client::ws::exchange_client::ExchangeClientError;
using vx_core::client::ws::messages::SubscriptionMessage;
using vx_core::client::ws::models::Frame;
using vx_core::client::ws::models::ReconnectOptions;
using vx_core::client::ws::models::Retries;
using vx_core::client::ws::models::WsMessage;

struct FrameCase {
    const char* name;
    Frame frame;
    std::string display;
    std::string heartbeat;
};

TEST(FrameText, DisplayAndHeartbeatTextsFollowTheFrameKind) {
    const std::string invalid_utf8("\xff\xfe\x00\x80\xc3", 5);
    const FrameCase cases[] = {
        {"text", Frame::text("{\"op\":\"ping\"}"), "{\"op\":\"ping\"}", "{\"op\":\"ping\"}"},
        {"empty text", Frame::text(""), "", ""},
        {"utf8 binary", Frame::binary("h\xc3\xa9llo"), "h\xc3\xa9llo", ""},
        {"invalid binary", Frame::binary(invalid_utf8), "Binary Data<length=5>", ""},
        {"overlong form", Frame::binary("\xc0\xaf"), "Binary Data<length=2>", ""},
        {"surrogate", Frame::binary("\xed\xa0\x80"), "Binary Data<length=3>", ""},
        {"truncated sequence", Frame::binary("ab\xe2\x82"), "Binary Data<length=4>", ""},
        {"empty ping", Frame::ping(), "", "Ping frame"},
        {"ping with payload", Frame::ping("abc"), "abc", "Ping frame"},
        {"pong", Frame::pong("xyz"), "xyz", "Pong frame"},
        {"close with reason", Frame::close(1000, "bye"), "bye", ""},
        {"close without code", Frame::close(std::nullopt, "ignored"), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(display_text(c.frame), c.display);
        EXPECT_EQ(heartbeat_text(c.frame), c.heartbeat);
    }
}

TEST(FrameText, CopiesAreEqualAndKindsDiffer) {
    const Frame original = Frame::text("abc");
    Frame copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_NE(Frame::binary("abc"), original);
    EXPECT_NE(Frame::close(1000, "x"), Frame::close(1001, "x"));
    EXPECT_EQ(WsMessage::heartbeat(Frame::pong()).kind, WsMessage::Kind::Heartbeat);
    EXPECT_EQ(WsMessage::subscription(Frame::text("f"), "t").into(), Frame::text("f"));
}

TEST(SubscriptionMessageTest, DebugTextShowsEveryFieldInKeyOrder) {
    SubscriptionMessage s{"orderbook.50", {"BTC", "USDT"}, {{"level", "50"}, {"depth", "1\"0"}}};
    EXPECT_EQ(debug_string(s),
              "SubscriptionMessage { topic: \"orderbook.50\", currency_pair: CurrencyPair { base: \"BTC\", quote: "
              "\"USDT\" }, params: {\"depth\": \"1\\\"0\", \"level\": \"50\"} }");
    EXPECT_EQ(debug_string(SubscriptionMessage{"t", {"A", "B"}, {}}),
              "SubscriptionMessage { topic: \"t\", currency_pair: CurrencyPair { base: \"A\", quote: \"B\" }, params: {} }");
}

TEST(SubscriptionMessageTest, IdentityCoversTopicPairAndParams) {
    const SubscriptionMessage base{"trades", {"BTC", "USDT"}, {}};
    std::unordered_set<SubscriptionMessage> set{base};
    EXPECT_TRUE(set.contains(SubscriptionMessage{"trades", {"BTC", "USDT"}, {}}));
    EXPECT_FALSE(set.contains(SubscriptionMessage{"trades", {"ETH", "USDT"}, {}}));
    EXPECT_FALSE(set.contains(SubscriptionMessage{"trades", {"BTC", "USDT"}, {{"depth", "1"}}}));
    set.insert(base);
    EXPECT_EQ(set.size(), 1U);
}

TEST(ExchangeClientErrorTest, TextsOfEveryCase) {
    struct Case {
        ExchangeClientError error;
        std::string text;
    };
    const Case cases[] = {
        {ExchangeClientError::initial_connection("wss://x"), "Failed to establish websocket connection to 'wss://x'"},
        {ExchangeClientError::websocket("Connection refused"), "Websocket error: Connection refused"},
        {ExchangeClientError::serde("bad"), "Serialization error: bad"},
        {ExchangeClientError::send("broken"), "Send error: broken"},
        {ExchangeClientError::channel_send(WsMessage::authentication(Frame::text("login"))),
         "Send error: sending on a closed channel"},
        {ExchangeClientError::close("gone"), "Close error: gone"},
        {ExchangeClientError::receive("gone"), "Receive error: gone"},
        {ExchangeClientError::subscription_timeout("10s", "orders"), "Timeout after 10s when subscribing to 'orders'"},
        {ExchangeClientError::topic_already_subscribed("orders"), "Topic 'orders' is already subscribed"},
        {ExchangeClientError::topic_not_found("orders"), "Topic 'orders' has not been subscribed before"},
        {ExchangeClientError::end_of_stream(), "Websocket stream had ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(to_string(c.error), c.text);
        EXPECT_EQ(fmt::format("{}", c.error), c.text);
    }
    const auto refused = ExchangeClientError::channel_send(WsMessage::subscription(Frame::text("sub"), "t"));
    ASSERT_TRUE(refused.refused_message().has_value());
    EXPECT_EQ(refused.refused_message()->frame, Frame::text("sub"));
}

TEST(RetriesTest, CountIsTheNumberOrTheLargestValue) {
    EXPECT_EQ(Retries::of(0).count(), 0U);
    EXPECT_EQ(Retries::of(5).count(), 5U);
    EXPECT_EQ(Retries::unlimited().count(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(Retries().is_unlimited());
}

TEST(ReconnectOptionsTest, DefaultsAreFiveWaitsOfAHundredMilliseconds) {
    const ReconnectOptions options;
    EXPECT_EQ(options.retry_schedule(), std::vector<std::chrono::milliseconds>(5, 100ms));
    EXPECT_FALSE(options.give_up_on_first_failure);
    EXPECT_EQ(options.max_backoff, 30s);
}

TEST(ReconnectOptionsTest, HijackedCallbackRunsBeforeTheCallersOwn) {
    std::vector<std::string> calls;
    ReconnectOptions options;
    options.on_connect = [&] { calls.push_back("caller"); };
    options.hijack_on_connect_callback([&] { calls.push_back("client"); });
    auto copy = options; // copies share the behaviour
    copy.on_connect();
    EXPECT_EQ(calls, (std::vector<std::string>{"client", "caller"}));
}

TEST(BackoffTest, ScheduleFirstThenDoublingWithJitterUpToTheCap) {
    Backoff backoff({20ms, 20ms}, 200ms, 42);
    EXPECT_EQ(backoff.next(), 20ms);
    EXPECT_EQ(backoff.next(), 20ms);
    std::chrono::milliseconds ceiling = 20ms;
    for (int i = 0; i < 40; ++i) {
        ceiling = std::min(ceiling * 2, std::chrono::milliseconds(200));
        const auto wait = backoff.next();
        SCOPED_TRACE(i);
        EXPECT_GE(wait, ceiling / 2);
        EXPECT_LE(wait, ceiling);
    }
}

TEST(BackoffTest, JitterSpreadsClientsApart) {
    Backoff a({}, 30s, 1);
    Backoff b({}, 30s, 2);
    std::vector<std::chrono::milliseconds> wa;
    std::vector<std::chrono::milliseconds> wb;
    for (int i = 0; i < 12; ++i) {
        wa.push_back(a.next());
        wb.push_back(b.next());
    }
    EXPECT_NE(wa, wb);
    EXPECT_LE(wa.back(), 30s); // capped
    EXPECT_GE(wa.back(), 15s);
}

TEST(LoggableAddress, KeepsOnlySchemeHostAndPort) {
    using vx_core::client::ws::detail::loggable_address;
    EXPECT_EQ(loggable_address("wss://stream.venue.test:9443/ws/LISTENKEY?token=abc"), "wss://stream.venue.test:9443");
    EXPECT_EQ(loggable_address("wss://venue.test/realtime?apiKey=k"), "wss://venue.test");
    EXPECT_EQ(loggable_address("not an address"), "<invalid address>");
}

} // namespace
