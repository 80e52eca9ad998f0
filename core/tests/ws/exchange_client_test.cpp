// The stream client against a real WebSocket-over-TLS server on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "vx_core/testing/loopback_wss_server.hpp"
#include "vx_core/testing/scoped_env.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"
#include "vx_core/testing/wait_until.hpp"
#include "ws_test_support.hpp"

namespace {

using namespace std::chrono_literals;
using namespace vx_core::client::ws::testing;
using vx_core::client::ws::exchange_client::ExchangeClient;
using vx_core::client::ws::exchange_client::ExchangeClientError;
using vx_core::client::ws::models::HeartbeatOptions;
using vx_core::client::ws::models::ReconnectOptions;
using vx_core::client::ws::models::Retries;
using vx_core::client::ws::models::SubscriptionOptions;
using vx_core::testing::CaFile;
using vx_core::testing::LoopbackWssServer;
using vx_core::testing::TestCertificateAuthority;
using vx_core::testing::wait_until;
using vx_core::testing::WsFrame;
using Kind = WsFrame::Kind;

ReconnectOptions quick_reconnect() {
    ReconnectOptions options;
    options.retry_schedule = [] { return std::vector<std::chrono::milliseconds>{10ms}; };
    options.max_backoff = 40ms;
    return options;
}

SubscriptionOptions quick_subscription() {
    SubscriptionOptions options;
    options.retries = Retries::of(2);
    options.retry_interval = 20ms;
    options.timeout = 2s;
    options.login_timeout = 2s;
    return options;
}

std::vector<std::string> texts(const std::vector<WsFrame>& frames) {
    std::vector<std::string> out;
    for (const auto& frame : frames) {
        if (frame.kind == Kind::Text)
            out.push_back(frame.payload);
    }
    return out;
}

std::size_t count_of(const std::vector<std::string>& values, const std::string& value) {
    return static_cast<std::size_t>(std::count(values.begin(), values.end(), value));
}

// A port on which nothing listens.
std::uint16_t closed_port() {
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

class ExchangeClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        log_records();
        // One authority for every suite of the binary (suites derived from
        // this one set up again).
        if (ca_ == nullptr)
            ca_ = new TestCertificateAuthority();
        ca_file_ = new CaFile(ca_->export_as_ssl_cert_file());
    }
    static void TearDownTestSuite() {
        delete ca_file_;
        ca_file_ = nullptr;
        // Left to the process: tasks of dropped clients may still run.
    }

    void SetUp() override {
        server_ = std::make_unique<LoopbackWssServer>(*ca_);
        // Acknowledges requests, answers "login" with "login-ok" while
        // answer_login_ is set.
        server_->set_message_handler([this](std::size_t, const WsFrame& message) -> std::vector<WsFrame> {
            const std::string& text = message.payload;
            if (text.starts_with("login") || text.starts_with("{\"op\":\"auth\""))
                return answer_login_ ? std::vector<WsFrame>{WsFrame::text("login-ok")} : std::vector<WsFrame>{};
            if (text.starts_with("sub:slow"))
                return {};
            if (text.starts_with("sub:") || text.starts_with("unsub:"))
                return {WsFrame::text("ack:" + text)};
            return {};
        });
    }

    std::string url() const { return server_->base_url() + "/ws"; }
    static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    static std::string line(std::string_view text) { return "[" + name() + "]" + std::string(text); }

    template <typename B = TestBuilder>
    std::shared_ptr<ExchangeClient<B>> open(B builder = {}, SubscriptionOptions subscription = quick_subscription(),
                                            std::optional<HeartbeatOptions> heartbeat = std::nullopt,
                                            ReconnectOptions reconnect = quick_reconnect()) {
        if (builder.endpoint.empty())
            builder.endpoint = url();
        auto client = run(ExchangeClient<B>::create(subscription, heartbeat, std::move(reconnect), builder, name()));
        if (!client) {
            ADD_FAILURE() << to_string(client.error());
            return nullptr;
        }
        return *client;
    }

    std::size_t only_connection() const {
        const auto ids = server_->open_connection_ids();
        EXPECT_EQ(ids.size(), 1U);
        return ids.empty() ? 0 : ids.front();
    }

    static inline TestCertificateAuthority* ca_ = nullptr;
    static inline CaFile* ca_file_ = nullptr;
    std::unique_ptr<LoopbackWssServer> server_;
    std::atomic<bool> answer_login_{true};
};

TEST_F(ExchangeClientTest, FirstConnectionToAClosedPortRetriesOnTheScheduleThenFails) {
    struct Case {
        const char* label;
        bool give_up;
        std::size_t attempts;
    };
    for (const Case& c : {Case{"default schedule", false, 6}, Case{"give up at once", true, 1}}) {
        SCOPED_TRACE(c.label);
        log_records().clear();
        std::atomic<int> failures = 0;
        ReconnectOptions reconnect; // five waits of 100 ms
        reconnect.give_up_on_first_failure = c.give_up;
        reconnect.on_connect_fail = [&] { ++failures; };
        TestBuilder builder;
        const auto port = closed_port();
        builder.endpoint = "wss://localhost:" + std::to_string(port) + "/ws?token=abc";
        auto client = run(ExchangeClient<TestBuilder>::create(quick_subscription(), std::nullopt, reconnect, builder, name()));

        ASSERT_FALSE(client.has_value());
        EXPECT_EQ(client.error().kind(), ExchangeClientError::Kind::Websocket);
        // Named with its address, the token masked.
        EXPECT_EQ(to_string(client.error()), fmt::format("Websocket error: {} at wss://localhost:{}/ws?token=***: "
                                                         "Connection refused",
                                                         name(), port));
        EXPECT_EQ(failures.load(), static_cast<int>(c.attempts));
        EXPECT_EQ(count_lines("Connection failed due to: "), c.attempts);
        EXPECT_EQ(count_lines(line(" (establish) Failed to connect to the websocket server at wss://localhost:")),
                  c.attempts);
        EXPECT_FALSE(log_records().contains("token=abc"));
        if (c.give_up) {
            EXPECT_EQ(count_lines("Bailing after initial connection failure."), 1U);
            EXPECT_EQ(count_lines("Will re-perform initial connect attempt"), 0U);
        } else {
            for (int retry = 1; retry <= 5; ++retry) {
                EXPECT_EQ(count_lines(fmt::format("Will re-perform initial connect attempt #{} in 100ms.", retry)), 1U);
                EXPECT_EQ(count_lines(fmt::format("Attempting reconnect #{} now.", retry)), 1U);
            }
            EXPECT_EQ(count_lines("No more re-connect retries remaining. Never able to establish initial connection."),
                      1U);
        }
    }
}

TEST_F(ExchangeClientTest, LoginGoesFirstThenAPingAndTheVenueHeartbeatEveryInterval) {
    TestBuilder builder;
    builder.login = "login";
    HeartbeatOptions heartbeat;
    heartbeat.interval = 40ms;
    const auto started = std::chrono::steady_clock::now();
    auto client = open(builder, quick_subscription(), heartbeat);
    ASSERT_TRUE(client);
    const auto id = only_connection();

    ASSERT_TRUE(wait_until([&] { return count_of(texts(server_->received(id)), "hb") >= 4; }));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // Ticks at 0, 40, 80 and 120 ms: the first at once, then one per interval.
    EXPECT_GE(elapsed, 110ms);

    const auto frames = server_->received(id);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), WsFrame::text("login"));
    std::size_t beats = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i] == WsFrame::text("hb")) {
            ++beats;
            EXPECT_EQ(frames[i - 1], WsFrame::ping()) << "heartbeat " << beats << " without its ping";
        }
    }
    EXPECT_GE(beats, 4U);
    // The writer logs a frame once its send completed, which may be after the
    // server has it.
    EXPECT_TRUE(wait_until([&] { return count_lines(line(" Sent heartbeat: hb")) >= 4; }));
    EXPECT_GE(count_lines(line(" Sent heartbeat: Ping frame")), 4U);
    EXPECT_EQ(count_lines(line(" Sent authentication")), 1U);
}

TEST_F(ExchangeClientTest, PingFromTheVenueIsAnsweredWithAPong) {
    auto client = open();
    ASSERT_TRUE(client);
    const auto id = only_connection();
    ASSERT_TRUE(server_->ping(id, "abc"));

    ASSERT_TRUE(wait_until([&] {
        const auto frames = server_->received(id);
        return std::find(frames.begin(), frames.end(), WsFrame::pong()) != frames.end();
    }));
    EXPECT_TRUE(wait_until([&] { return log_records().contains(line(" Sent heartbeat: Pong frame")); }));
    EXPECT_EQ(count_lines(line(" Received Ping frame")), 1U);
    EXPECT_EQ(count_lines(line(" Sent a Pong frame")), 1U);
}

TEST_F(ExchangeClientTest, FramesReachEveryActiveReceiverInOrder) {
    auto client = open();
    ASSERT_TRUE(client);
    auto first = client->incoming();
    auto second = client->incoming();
    const auto id = only_connection();
    constexpr int kFrames = 200;
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(server_->send(id, WsFrame::text("m" + std::to_string(i))));
    ASSERT_TRUE(server_->send(id, WsFrame::binary(std::string("\xff\x01", 2))));

    for (auto* receiver : {&first, &second}) {
        for (int i = 0; i < kFrames; ++i) {
            auto frame = run(receiver->recv());
            ASSERT_TRUE(frame.has_value());
            ASSERT_EQ(frame->payload(), "m" + std::to_string(i));
            ASSERT_TRUE(frame->is_text());
        }
        auto binary = run(receiver->recv());
        ASSERT_TRUE(binary.has_value());
        EXPECT_TRUE(binary->is_binary());
    }
    EXPECT_TRUE(log_records().contains(line(" Received websocket message channel_length: ")));
    EXPECT_TRUE(log_records().contains(line(" Received websocket message channel_length: ") + "0, msg: m0"));
    EXPECT_TRUE(log_records().contains("msg: Binary Data<length=2>"));
}

TEST_F(ExchangeClientTest, ALongFrameIsLoggedAsABoundedExcerpt) {
    auto client = open();
    ASSERT_TRUE(client);
    auto receiver = client->incoming();
    // A two-byte character straddles the cut: the excerpt stops before it.
    const std::string payload = std::string(255, 'a') + "\xc3\xa9" + std::string(4000, 'z') + "@TAIL@";
    ASSERT_TRUE(server_->send(only_connection(), WsFrame::text(payload)));
    auto frame = run(receiver.recv());
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->payload(), payload);
    const std::string expected = "msg: " + std::string(255, 'a') + "... (4263 bytes)";
    ASSERT_TRUE(wait_until([&] { return log_records().contains(expected); }));
    for (const auto& record : log_records().records())
        EXPECT_EQ(record.text.find("@TAIL@"), std::string::npos) << record.text;
}

TEST_F(ExchangeClientTest, WithoutReceiversTheReaderKeepsReadingAndAnsweringPings) {
    auto client = open();
    ASSERT_TRUE(client);
    const auto id = only_connection();
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(server_->send(id, WsFrame::text("unseen")));
    ASSERT_TRUE(server_->ping(id));
    ASSERT_TRUE(wait_until([&] {
        const auto frames = server_->received(id);
        return std::count(frames.begin(), frames.end(), WsFrame::pong()) >= 2; // the library's and ours
    }));

    auto receiver = client->incoming();
    ASSERT_TRUE(server_->send(id, WsFrame::text("seen")));
    auto frame = run(receiver.recv());
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->payload(), "seen");
}

TEST_F(ExchangeClientTest, CloseFrameFromTheVenueIsAReconnectionThatResubscribes) {
    auto client = open();
    ASSERT_TRUE(client);
    auto sessions = client->sessions();
    const std::vector<SubscriptionMessage> topics{topic("a")};
    ASSERT_TRUE(run(client->subscribe(topics)).has_value());
    auto receiver = client->incoming();
    const auto first = only_connection();
    ASSERT_TRUE(server_->send(first, WsFrame::text("last")));
    ASSERT_TRUE(server_->close(first, 1001, "going away"));

    auto last = run(receiver.recv());
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->payload(), "last");
    ASSERT_TRUE(wait_until([&] {
        const auto ids = server_->open_connection_ids();
        return ids.size() == 1 && ids.front() != first && texts(server_->received(ids.front())) == std::vector<std::string>{"sub:a"};
    }));
    const auto second = only_connection();
    ASSERT_TRUE(wait_until([&] { return *sessions.borrow() == 2; }));
    ASSERT_TRUE(server_->send(second, WsFrame::text("after")));
    // The same receiver goes on with the new link (the answer to the
    // re-subscription first); the close frame is not a frame of the stream.
    auto answer = run(receiver.recv());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->payload(), "ack:sub:a");
    auto after = run(receiver.recv());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->payload(), "after");
    EXPECT_EQ(count_lines(line(" Websocket connection lost: closed by the venue (1001 going away); reconnecting")), 1U);
    EXPECT_FALSE(client->failure().has_value());
    EXPECT_EQ(server_->websocket_handshakes(), 2U);
}

TEST_F(ExchangeClientTest, DroppedLinkReconnectsLogsInFirstAndResubscribesAfterTheLoginAnswer) {
    std::atomic<int> disconnects = 0;
    auto reconnect = quick_reconnect();
    reconnect.on_disconnect = [&] { ++disconnects; };
    LoginBuilder builder;
    builder.login = "login";
    auto client = open(builder, quick_subscription(), std::nullopt, reconnect);
    ASSERT_TRUE(client);
    const std::vector<SubscriptionMessage> topics{topic("a"), topic("b"), topic("c")};
    ASSERT_TRUE(run(client->subscribe(topics)).has_value());
    const auto first = only_connection();
    EXPECT_EQ(texts(server_->received(first)), (std::vector<std::string>{"login", "sub:a", "sub:b", "sub:c"}));

    answer_login_ = false;
    ASSERT_TRUE(server_->drop(first));
    ASSERT_TRUE(wait_until([&] {
        const auto ids = server_->open_connection_ids();
        return ids.size() == 1 && ids.front() != first && !server_->received(ids.front()).empty();
    }));
    const auto second = only_connection();
    std::this_thread::sleep_for(50ms);
    // Nothing but the login until the venue answered it.
    EXPECT_EQ(texts(server_->received(second)), (std::vector<std::string>{"login"}));

    ASSERT_TRUE(server_->send(second, WsFrame::text("login-ok")));
    ASSERT_TRUE(wait_until([&] { return texts(server_->received(second)).size() == 4; }));
    auto resent = texts(server_->received(second));
    EXPECT_EQ(resent.front(), "login");
    std::sort(resent.begin() + 1, resent.end());
    EXPECT_EQ(resent, (std::vector<std::string>{"login", "sub:a", "sub:b", "sub:c"}));
    EXPECT_EQ(disconnects.load(), 1);
    EXPECT_EQ(count_lines(line(" Login confirmed")), 2U);
    EXPECT_EQ(count_lines(line(" (establish) Sent a subscription message: SubscriptionMessage { topic: \"")), 3U);
    EXPECT_EQ(client->subscriptions().size(), 3U);
}

TEST_F(ExchangeClientTest, SessionsCountTheFirstConnectionAndEveryReconnectionOnceItIsThrough) {
    LoginBuilder builder;
    builder.login = "login";
    auto client = open(builder);
    ASSERT_TRUE(client);
    auto sessions = client->sessions();
    ASSERT_TRUE(wait_until([&] { return *sessions.borrow_and_update() == 1; }));
    const std::vector<SubscriptionMessage> topics{topic("a")};
    ASSERT_TRUE(run(client->subscribe(topics)).has_value());
    EXPECT_EQ(*sessions.borrow(), 1U);

    answer_login_ = false;
    const auto first = only_connection();
    ASSERT_TRUE(server_->drop(first));
    ASSERT_TRUE(wait_until([&] {
        const auto ids = server_->open_connection_ids();
        return ids.size() == 1 && ids.front() != first && !server_->received(ids.front()).empty();
    }));
    std::this_thread::sleep_for(30ms);
    // Connected again, but not through until the venue let it in.
    EXPECT_EQ(*sessions.borrow(), 1U);
    const auto second = only_connection();
    ASSERT_TRUE(server_->send(second, WsFrame::text("login-ok")));
    auto changed = run(sessions.changed(boost::asio::as_tuple(boost::asio::use_awaitable)));
    EXPECT_FALSE(std::get<0>(changed));
    EXPECT_EQ(*sessions.borrow(), 2U);

    // Released: a consumer waiting for the next session learns there is none.
    client.reset();
    auto ended = run(sessions.changed(boost::asio::as_tuple(boost::asio::use_awaitable)));
    EXPECT_FALSE(std::get<1>(ended).has_value());
}

TEST_F(ExchangeClientTest, VenueThatStaysDownIsRetriedWithGrowingWaitsUntilItIsBack) {
    std::atomic<int> failures = 0;
    std::atomic<int> disconnects = 0;
    ReconnectOptions reconnect;
    reconnect.retry_schedule = [] { return std::vector<std::chrono::milliseconds>{10ms}; };
    reconnect.max_backoff = 80ms;
    reconnect.on_connect_fail = [&] { ++failures; };
    reconnect.on_disconnect = [&] { ++disconnects; };
    auto client = open(TestBuilder{}, quick_subscription(), std::nullopt, reconnect);
    ASSERT_TRUE(client);
    const std::vector<SubscriptionMessage> topics{topic("a")};
    ASSERT_TRUE(run(client->subscribe(topics)).has_value());

    server_->stop_accepting();
    server_->drop_all();
    std::this_thread::sleep_for(400ms);
    // Fixed 10 ms waits would make about 40 attempts in that time.
    EXPECT_GE(failures.load(), 3);
    EXPECT_LE(failures.load(), 16);
    EXPECT_EQ(disconnects.load(), 1);

    ASSERT_TRUE(server_->resume_accepting());
    // Back on one connection that asked for the topic again, once. Under
    // load an attempt may lose its handshake (the server counts it before the
    // client's side is through) and be followed by another.
    ASSERT_TRUE(wait_until(
        [&] {
            const auto ids = server_->open_connection_ids();
            return ids.size() == 1 && texts(server_->received(ids.front())) == std::vector<std::string>{"sub:a"};
        },
        5s));
    EXPECT_GE(server_->websocket_handshakes(), 2U);
    EXPECT_GE(count_lines(line(" Websocket connection re-established")), 1U);
}

TEST_F(ExchangeClientTest, SubscribeReportsTimeoutAndAlreadySubscribedTopics) {
    auto options = quick_subscription();
    options.timeout = 80ms;
    auto client = open(TestBuilder{}, options);
    ASSERT_TRUE(client);
    const auto id = only_connection();
    const std::vector<SubscriptionMessage> fast{topic("fast")};
    ASSERT_TRUE(run(client->subscribe(fast)).has_value());
    EXPECT_EQ(count_lines(line(": Successfully subscribed to topic 'fast'.")), 1U);

    auto again = run(client->subscribe(fast));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(to_string(again.error()), "Topic 'fast' is already subscribed");

    const std::vector<SubscriptionMessage> slow{topic("slow")};
    auto timed_out = run(client->subscribe(slow));
    ASSERT_FALSE(timed_out.has_value());
    EXPECT_EQ(to_string(timed_out.error()), "Timeout after 80ms when subscribing to 'slow'");
    EXPECT_EQ(count_lines(line(": Timeout when subscribing to topic 'slow'.")), 1U);

    // A stored subscription later in the list: the ones before it stay.
    const std::vector<SubscriptionMessage> mixed{topic("new"), topic("fast")};
    auto partly = run(client->subscribe(mixed));
    ASSERT_FALSE(partly.has_value());
    EXPECT_EQ(partly.error().kind(), ExchangeClientError::Kind::TopicAlreadySubscribed);

    auto stored = client->subscriptions();
    std::vector<std::string> stored_topics;
    for (const auto& s : stored)
        stored_topics.push_back(s.topic);
    std::sort(stored_topics.begin(), stored_topics.end());
    EXPECT_EQ(stored_topics, (std::vector<std::string>{"fast", "new"}));
    ASSERT_TRUE(wait_until([&] { return count_of(texts(server_->received(id)), "sub:new") == 1; }));
    EXPECT_EQ(count_of(texts(server_->received(id)), "sub:fast"), 1U);
}

TEST_F(ExchangeClientTest, UnsubscribeNeedsTheWholeStoredRecord) {
    auto client = open();
    ASSERT_TRUE(client);
    const auto id = only_connection();
    const std::vector<SubscriptionMessage> a{topic("a")};
    ASSERT_TRUE(run(client->subscribe(a)).has_value());

    const std::vector<SubscriptionMessage> unknown{topic("nope")};
    auto missing = run(client->unsubscribe(unknown));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(to_string(missing.error()), "Topic 'nope' has not been subscribed before");

    auto other_params = topic("a");
    other_params.params["depth"] = "50";
    const std::vector<SubscriptionMessage> different{other_params};
    EXPECT_EQ(run(client->unsubscribe(different)).error().kind(), ExchangeClientError::Kind::TopicNotFound);

    ASSERT_TRUE(run(client->unsubscribe(a)).has_value());
    EXPECT_TRUE(client->subscriptions().empty());
    EXPECT_EQ(count_lines(line(": Successfully unsubscribed from topic 'a'.")), 1U);
    const auto sent = texts(server_->received(id));
    EXPECT_EQ(count_of(sent, "unsub:a"), 1U);
    EXPECT_EQ(count_of(sent, "unsub:nope"), 0U);
}

TEST_F(ExchangeClientTest, FramesThatAreNotTheAnswerTriggerResendsWithinTheAllowance) {
    std::atomic<int> requests = 0;
    server_->set_message_handler([&](std::size_t, const WsFrame& message) -> std::vector<WsFrame> {
        if (message.payload != "sub:r")
            return {};
        // Something else first; the third request is acknowledged.
        return ++requests < 3 ? std::vector<WsFrame>{WsFrame::text("noise")}
                              : std::vector<WsFrame>{WsFrame::text("ack:sub:r")};
    });
    auto client = open();
    ASSERT_TRUE(client);
    const std::vector<SubscriptionMessage> r{topic("r")};
    ASSERT_TRUE(run(client->subscribe(r)).has_value());
    EXPECT_EQ(requests.load(), 3);
    EXPECT_EQ(count_lines(line(": Trying to subscribe to topic 'r'.")), 2U);
}

// A venue that says "no:<request>:<reason>" to what it refuses, and answers
// its login with "login-ok" or "login-no:<reason>".
struct MatchingBuilder : TestBuilder {
    static vx_core::client::ws::messages::Acknowledgement match(std::string_view request, const Frame& frame) {
        const auto text = frame.payload();
        if (text == "ack:" + std::string(request))
            return vx_core::client::ws::messages::Acknowledgement::confirms();
        const std::string refusal = "no:" + std::string(request) + ":";
        if (text.starts_with(refusal))
            return vx_core::client::ws::messages::Acknowledgement::refuses(std::string(text.substr(refusal.size())));
        return vx_core::client::ws::messages::Acknowledgement::not_mine();
    }
    vx_core::client::ws::messages::Acknowledgement match_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match("sub:" + s.topic, frame);
    }
    vx_core::client::ws::messages::Acknowledgement match_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match("unsub:" + s.topic, frame);
    }
    vx_core::client::ws::messages::Acknowledgement match_auth(const Frame& frame) const {
        if (frame.payload() == "login-ok")
            return vx_core::client::ws::messages::Acknowledgement::confirms();
        if (frame.payload().starts_with("login-no:"))
            return vx_core::client::ws::messages::Acknowledgement::refuses(std::string(frame.payload().substr(9)));
        return vx_core::client::ws::messages::Acknowledgement::not_mine();
    }
};
static_assert(vx_core::client::ws::messages::MatchesAcknowledgements<MatchingBuilder> &&
              vx_core::client::ws::messages::MatchesLogin<MatchingBuilder>);

TEST_F(ExchangeClientTest, ARefusalFailsTheRequestAtOnceWithTheVenuesTextAndOtherFramesCauseNoResend) {
    std::atomic<int> requests = 0;
    server_->set_message_handler([&](std::size_t, const WsFrame& message) -> std::vector<WsFrame> {
        if (message.payload == "sub:bad")
            return {WsFrame::text("noise"), WsFrame::text("no:sub:other:not yours"),
                    WsFrame::text("no:sub:bad:error:handler not found")};
        if (message.payload == "sub:good") {
            ++requests;
            return {WsFrame::text("noise"), WsFrame::text("ack:sub:good")};
        }
        return {};
    });
    auto options = quick_subscription();
    options.timeout = 5s;
    auto client = open(MatchingBuilder{}, options);
    ASSERT_TRUE(client);
    const auto started = std::chrono::steady_clock::now();
    const std::vector<SubscriptionMessage> bad{topic("bad")};
    auto refused = run(client->subscribe(bad));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(to_string(refused.error()), "Topic 'bad' was refused: error:handler not found");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_TRUE(client->subscriptions().empty());

    const std::vector<SubscriptionMessage> good{topic("good")};
    ASSERT_TRUE(run(client->subscribe(good)).has_value());
    EXPECT_EQ(requests.load(), 1); // the noise before the answer sent nothing again
}

TEST_F(ExchangeClientTest, ARefusedLoginFailsLaterRequestsWithTheVenuesText) {
    server_->set_message_handler([&](std::size_t, const WsFrame& message) -> std::vector<WsFrame> {
        if (message.payload == "login")
            return {WsFrame::text("login-no:Invalid apikey")};
        return {WsFrame::text("ack:" + message.payload)};
    });
    MatchingBuilder builder;
    builder.login = "login";
    auto client = open(builder);
    ASSERT_TRUE(client);
    const std::vector<SubscriptionMessage> orders{topic("order")};
    auto refused = run(client->subscribe(orders));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(to_string(refused.error()), "Topic 'order' was refused: login refused: Invalid apikey");
    EXPECT_EQ(count_lines(line(" Login refused: Invalid apikey")), 1U);
}

// Refuses the login while `refuse_logins` is above zero (counting down; -1:
// always) and the subscription of "sub:<topic>" while `refuse_topic` is.
struct Refusals {
    std::atomic<int> logins{0};
    std::atomic<int> topic{0};

    static bool take(std::atomic<int>& count) {
        int left = count.load();
        while (left != 0) {
            if (left < 0 || count.compare_exchange_weak(left, left - 1))
                return true;
        }
        return false;
    }
};

class RefusingVenueTest : public ExchangeClientTest {
protected:
    // A fresh venue that refuses as `refusals` says, and a client of it
    // (with a login when `login`) subscribed to "a".
    std::shared_ptr<ExchangeClient<MatchingBuilder>> refused_client(Refusals& refusals, bool login,
                                                                    std::chrono::milliseconds limit) {
        SetUp();
        server_->set_message_handler([&refusals](std::size_t, const WsFrame& message) -> std::vector<WsFrame> {
            if (message.payload == "login")
                return {WsFrame::text(Refusals::take(refusals.logins) ? "login-no:Invalid apikey" : "login-ok")};
            if (message.payload == "sub:a" && Refusals::take(refusals.topic))
                return {WsFrame::text("no:sub:a:error:handler not found")};
            return {WsFrame::text("ack:" + message.payload)};
        });
        MatchingBuilder builder;
        if (login)
            builder.login = "login";
        auto reconnect = quick_reconnect();
        reconnect.refusal_limit = limit;
        auto client = open(builder, quick_subscription(), std::nullopt, reconnect);
        const std::vector<SubscriptionMessage> topics{topic("a")};
        if (client && !run(client->subscribe(topics)).has_value())
            return nullptr;
        return client;
    }

    // The receiver sees the end (after the answers read before it) and the
    // client's failure is the stream's end after refusals, the last `last`.
    // Returns the failure's text.
    template <typename Receiver, typename Client>
    std::string expect_ended_after_refusals(Receiver& receiver, const Client& client, const std::string& last) {
        auto end = run(receiver.recv(), 5s);
        while (end.has_value())
            end = run(receiver.recv(), 5s);
        EXPECT_TRUE(end.error().is_closed());
        auto failure = client->failure();
        if (!failure.has_value()) {
            ADD_FAILURE() << "the stream did not end";
            return {};
        }
        EXPECT_EQ(failure->kind(), ExchangeClientError::Kind::StreamEnded);
        const std::string text = to_string(*failure);
        EXPECT_TRUE(text.starts_with("Websocket stream '" + name() + "' ended: refused ")) << text;
        EXPECT_TRUE(text.ends_with("; last: " + last)) << text;
        return text;
    }
};

TEST_F(RefusingVenueTest, RefusalsAfterAReconnectionAreRetriedUntilTheVenueAccepts) {
    struct Case {
        const char* label;
        bool login;
    };
    for (const Case& c : {Case{"refused login", true}, Case{"refused re-subscription", false}}) {
        SCOPED_TRACE(c.label);
        Refusals refusals;
        auto client = refused_client(refusals, c.login, 5s);
        ASSERT_TRUE(client);
        auto receiver = client->incoming();
        auto sessions = client->sessions();
        ASSERT_TRUE(wait_until([&] { return *sessions.borrow() == 1; }));

        (c.login ? refusals.logins : refusals.topic) = 3;
        ASSERT_TRUE(server_->drop(only_connection()));
        // Three refused connections, each dropped, then one that is let in.
        ASSERT_TRUE(wait_until([&] { return *sessions.borrow() == 2; }, 5s));
        EXPECT_EQ(server_->websocket_handshakes(), 5U);
        const auto id = only_connection();
        const auto sent = texts(server_->received(id));
        EXPECT_EQ(sent.back(), "sub:a");
        ASSERT_TRUE(server_->send(id, WsFrame::text("still here")));
        auto frame = run(receiver.recv());
        while (frame && frame->payload() != "still here")
            frame = run(receiver.recv());
        ASSERT_TRUE(frame.has_value());
        EXPECT_FALSE(client->failure().has_value());
        if (c.login) {
            EXPECT_EQ(count_lines(line(" Login refused: Invalid apikey")), 3U);
        } else {
            EXPECT_EQ(count_lines(line(" The venue refused the re-subscription to topic 'a': error:handler not found")),
                      3U);
        }
        log_records().clear();
    }
}

TEST_F(RefusingVenueTest, RefusalsPastTheLimitEndTheStreamWithTheVenuesText) {
    struct Case {
        const char* label;
        bool login;
        const char* last;
    };
    for (const Case& c : {Case{"refused login", true, "login refused: Invalid apikey"},
                          Case{"refused re-subscription", false, "re-subscription to 'a' refused: error:handler not found"}}) {
        SCOPED_TRACE(c.label);
        Refusals refusals;
        auto client = refused_client(refusals, c.login, 100ms);
        ASSERT_TRUE(client);
        auto receiver = client->incoming();
        auto sessions = client->sessions();

        (c.login ? refusals.logins : refusals.topic) = -1;
        ASSERT_TRUE(server_->drop(only_connection()));
        // The receivers see the end instead of waiting on a link that gets nothing.
        const std::string text = expect_ended_after_refusals(receiver, client, c.last);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(log_records().contains(line(" ") + text));
        // Requests fail with it; the session counter is closed; nothing reconnects.
        const std::vector<SubscriptionMessage> more{topic("b")};
        auto refused = run(client->subscribe(more));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(to_string(refused.error()), text);
        (void)sessions.borrow_and_update();
        auto closed = run(sessions.changed(boost::asio::as_tuple(boost::asio::use_awaitable)));
        EXPECT_FALSE(std::get<1>(closed).has_value());
        const auto handshakes = server_->websocket_handshakes();
        std::this_thread::sleep_for(60ms);
        EXPECT_EQ(server_->websocket_handshakes(), handshakes);
        ASSERT_TRUE(wait_until([&] { return server_->open_connections() == 0; }));
        log_records().clear();
    }
}

// A venue whose address is made of something it hands out (a token, a listen
// key) refuses it while `refusals` is above zero (counting down; -1: always).
struct RefusedAddressBuilder : TestBuilder {
    std::shared_ptr<std::atomic<int>> refusals = std::make_shared<std::atomic<int>>(0);
    asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const {
        if (Refusals::take(*refusals))
            co_return std::unexpected(vx_core::utils::Error("Unable to fetch a token: 400003 Invalid API key"));
        co_return endpoint;
    }
};

TEST_F(RefusingVenueTest, AnAddressRefusedAfterAReconnectionIsRetriedThenEndsTheStreamPastTheLimit) {
    struct Case {
        const char* label;
        int refusals;
        std::chrono::milliseconds limit;
        bool ends;
    };
    for (const Case& c : {Case{"refused three times", 3, 5s, false}, Case{"refused for good", -1, 100ms, true}}) {
        SCOPED_TRACE(c.label);
        SetUp();
        RefusedAddressBuilder builder;
        auto reconnect = quick_reconnect();
        reconnect.refusal_limit = c.limit;
        auto client = open(builder, quick_subscription(), std::nullopt, reconnect);
        ASSERT_TRUE(client);
        const std::vector<SubscriptionMessage> topics{topic("a")};
        ASSERT_TRUE(run(client->subscribe(topics)).has_value());
        auto receiver = client->incoming();
        auto sessions = client->sessions();
        ASSERT_TRUE(wait_until([&] { return *sessions.borrow() == 1; }));

        *builder.refusals = c.refusals;
        ASSERT_TRUE(server_->drop(only_connection()));
        if (!c.ends) {
            ASSERT_TRUE(wait_until([&] { return *sessions.borrow() == 2; }, 5s));
            EXPECT_EQ(*builder.refusals, 0);
            EXPECT_EQ(texts(server_->received(only_connection())).back(), "sub:a");
            EXPECT_FALSE(client->failure().has_value());
            log_records().clear();
            continue;
        }
        ASSERT_FALSE(expect_ended_after_refusals(receiver, client, "Unable to fetch a token: 400003 Invalid API key")
                         .empty());
        const auto handshakes = server_->websocket_handshakes();
        std::this_thread::sleep_for(60ms);
        EXPECT_EQ(server_->websocket_handshakes(), handshakes);
        log_records().clear();
    }
}

TEST_F(ExchangeClientTest, AFrameOverTheLimitIsNeverTakenInAndTheLinkIsReestablished) {
    auto client = open();
    ASSERT_TRUE(client);
    const std::vector<SubscriptionMessage> topics{topic("a")};
    ASSERT_TRUE(run(client->subscribe(topics)).has_value());
    auto receiver = client->incoming();
    const auto first = only_connection();
    // Under the 4 MiB bound a large message arrives whole; over it the link
    // goes. (This server sends messages in fragments: the WebSocket layer
    // counts them; a single frame is refused at its header, see
    // frame_reading_test.)
    const std::string large(3 * 1024 * 1024, 'l');
    ASSERT_TRUE(server_->send(first, WsFrame::text(large)));
    auto taken = run(receiver.recv());
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(taken->payload() == large);

    ASSERT_TRUE(server_->send(first, WsFrame::text(std::string(5 * 1024 * 1024, 'x'))));
    ASSERT_TRUE(wait_until([&] {
        const auto ids = server_->open_connection_ids();
        return ids.size() == 1 && ids.front() != first && texts(server_->received(ids.front())) == std::vector<std::string>{"sub:a"};
    }));
    ASSERT_TRUE(server_->send(only_connection(), WsFrame::text("small")));
    auto next = run(receiver.recv());
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->payload(), "ack:sub:a"); // the oversized frame never arrives
    next = run(receiver.recv());
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->payload(), "small");
    EXPECT_FALSE(client->failure().has_value());
}

TEST_F(ExchangeClientTest, ReleasingTheClientClosesTheLinkOnceAndEndsItsTasks) {
    HeartbeatOptions heartbeat;
    heartbeat.interval = 20ms;
    auto client = open(TestBuilder{}, quick_subscription(), heartbeat);
    ASSERT_TRUE(client);
    const auto id = only_connection();
    ASSERT_TRUE(wait_until([&] { return count_of(texts(server_->received(id)), "hb") >= 1; }));

    client.reset();
    ASSERT_TRUE(wait_until([&] { return server_->open_connections() == 0; }));
    ASSERT_TRUE(wait_until([&] { return log_records().contains(line(" Heartbeat stopped")); }));
    const auto frames = server_->received(id);
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const WsFrame& f) { return f.kind == Kind::Close; }), 1);
    EXPECT_EQ(count_lines(line(": Websocket stream closed successfully")), 1U);

    const auto beats = count_lines(line(" Sent heartbeat: hb"));
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(count_lines(line(" Sent heartbeat: hb")), beats);
    EXPECT_EQ(server_->websocket_handshakes(), 1U);
    EXPECT_EQ(count_lines(line(" Websocket connection lost")), 0U);
}

// The venue dropping the link while the client closes it (reset, end of
// file) leaves it closed all the same: no error is logged for it.
TEST_F(ExchangeClientTest, ALinkTheVenueDropsAsTheClientClosesIsNoFailure) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        auto client = open();
        ASSERT_TRUE(client);
        const auto id = only_connection();
        ASSERT_TRUE(server_->drop(id));
        client.reset();
        ASSERT_TRUE(wait_until([&] { return server_->open_connections() == 0; }));
        ASSERT_TRUE(wait_until([&] {
            return count_lines(line(": Websocket stream closed")) + count_lines(line(": Failed to close websocket stream")) >= 1;
        }));
        EXPECT_EQ(count_lines(line(": Failed to close websocket stream")), 0U);
        log_records().clear();
    }
}

TEST_F(ExchangeClientTest, SecretsNeverReachTheLog) {
    LoginBuilder builder;
    builder.login = "{\"op\":\"auth\",\"args\":[\"SECRET-KEY\",\"SECRET-SIGNATURE\"]}";
    builder.endpoint = url() + "?listenKey=SECRET-LISTEN-KEY";
    builder.signature = "#SECRET-REQUEST-SIGNATURE";
    server_->set_message_handler([](std::size_t, const WsFrame& message) -> std::vector<WsFrame> {
        // A venue that echoes the login request in a frame of its own.
        if (message.payload.starts_with("{\"op\":\"auth\""))
            return {WsFrame::text("login-ok"), WsFrame::text("echo:" + message.payload)};
        // The venue names the topic in its answer, not the signature.
        return {WsFrame::text("ack:" + message.payload.substr(0, message.payload.find('#')))};
    });
    auto client = open(builder);
    ASSERT_TRUE(client);
    const std::vector<SubscriptionMessage> orders{topic("orders")};
    ASSERT_TRUE(run(client->subscribe(orders)).has_value());
    const auto first = only_connection();
    ASSERT_TRUE(server_->drop(first));
    ASSERT_TRUE(wait_until([&] {
        const auto ids = server_->open_connection_ids();
        return ids.size() == 1 && ids.front() != first && texts(server_->received(ids.front())).size() == 2;
    }));
    ASSERT_TRUE(run(client->unsubscribe(orders)).has_value());

    EXPECT_TRUE(log_records().contains(line(" Sent subscription: orders")));
    // The writer logs a frame once its send completed, which may be after the answer came.
    EXPECT_TRUE(wait_until([&] { return log_records().contains(line(" Sent unsubscription: orders")); }));
    EXPECT_TRUE(log_records().contains(" bytes, not shown on a connection that logs in>"));
    for (const auto& record : log_records().records())
        EXPECT_EQ(record.text.find("SECRET"), std::string::npos) << record.text;
}

TEST_F(ExchangeClientTest, HostOverrideRedirectsTheVenueHost) {
    const std::string setting = "venue.invalid=localhost:" + std::to_string(server_->port());
    ASSERT_EQ(::setenv("ZORVANE_HOST_OVERRIDES", setting.c_str(), 1), 0);
    TestBuilder builder;
    builder.endpoint = "wss://venue.invalid/ws";
    auto client = open(builder);
    ::unsetenv("ZORVANE_HOST_OVERRIDES");
    ASSERT_TRUE(client);
    EXPECT_EQ(server_->websocket_handshakes(), 1U);
    EXPECT_EQ(server_->upgrade_requests().at(0).target, "/ws");
}

TEST_F(ExchangeClientTest, MalformedHostOverridesRefuseTheConnection) {
    const std::string setting = "garbage,venue.invalid=localhost:" + std::to_string(server_->port());
    const vx_core::testing::ScopedEnv overrides("ZORVANE_HOST_OVERRIDES", setting.c_str());
    ReconnectOptions reconnect = quick_reconnect();
    reconnect.give_up_on_first_failure = true;
    TestBuilder builder;
    builder.endpoint = "wss://venue.invalid/ws";

    auto client = run(ExchangeClient<TestBuilder>::create(quick_subscription(), std::nullopt, reconnect, builder, name()));

    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(to_string(client.error()),
              "Websocket error: ZORVANE_HOST_OVERRIDES: host override \"garbage\" has no \"=\"; no connection is made");
    EXPECT_EQ(server_->websocket_handshakes(), 0U);
}

// A first connection the server declines names the stream, the address
// (its listen key or token masked, where it was sent instead) and the
// server's status and body, on one bounded line and without secrets.
TEST_F(ExchangeClientTest, DeclinedFirstConnectionNamesTheStreamTheAddressAndTheAnswer) {
    const std::string port = std::to_string(server_->port());
    const std::string listen_key = "pqia91ma19a5s61cv6a81va65sdf19v8a65a1a5s61cv6a81va65sdf19v8a6";
    const std::string token = "2neAiuYvAU61ZDXANAGAsiL4-iAExhsBXZxftpOeh_55i3Ysy2q2LEsEWU64mdzUOPusi34M_wGoSf7iNyEWJ4aBZXpWhrmY9jKtqkdWoFa75w3istPvPtiYB9J6i9GjsxUuhPw3BlrzazF6ghq4L_nK7sBkAw";
    const std::string declined = "The WebSocket handshake was declined by the remote peer: ";
    const std::string long_body = "{\"code\":\"{}\",\r\n\t\"msg\":\"" + std::string(300, 'x') + "\"}";
    const std::string long_body_start = "{\"code\":\"{}\", \"msg\":\""; // as one line
    struct Case {
        std::string label;
        std::string endpoint;
        std::optional<std::string> overrides;
        unsigned status;
        std::string body;
        std::string expected; // after "Websocket error: "
        std::string target;   // the request the server saw
    };
    const std::vector<Case> cases{
        {"one of a venue's paths", url() + "/v5/business", std::nullopt, 403, "blocked by policy",
         name() + " at wss://localhost:" + port + "/ws/v5/business: " + declined + "HTTP 403 Forbidden: blocked by policy",
         "/ws/v5/business"},
        {"a listen key in the path, echoed in the body", server_->base_url() + "/private/ws/" + listen_key, std::nullopt,
         410, "listen key " + listen_key + " has expired",
         name() + " at wss://localhost:" + port + "/private/ws/***: " + declined + "HTTP 410 Gone: listen key *** has expired",
         "/private/ws/" + listen_key},
        {"a token in the query, no body", server_->base_url() + "/?token=" + token + "&connectId=c1", std::nullopt, 401,
         "", name() + " at wss://localhost:" + port + "/?token=***&connectId=***: " + declined + "HTTP 401 Unauthorized",
         "/?token=" + token + "&connectId=c1"},
        {"a long body with format braces and line breaks", url(), std::nullopt, 503, long_body,
         name() + " at wss://localhost:" + port + "/ws: " + declined + "HTTP 503 Service Unavailable: " + long_body_start +
             std::string(200 - long_body_start.size(), 'x') + " ... (" + std::to_string(long_body.size()) + " bytes in all)",
         "/ws"},
        {"a host sent elsewhere", "wss://stream.venue.invalid:9443/ws/v5/private",
         "stream.venue.invalid=localhost:" + port, 403, "region blocked",
         name() + " at wss://stream.venue.invalid:9443/ws/v5/private via localhost:" + port + ": " + declined +
             "HTTP 403 Forbidden: region blocked",
         "/ws/v5/private"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        log_records().clear();
        const vx_core::testing::ScopedEnv overrides("ZORVANE_HOST_OVERRIDES",
                                                    c.overrides ? c.overrides->c_str() : nullptr);
        const auto seen = server_->upgrade_requests().size();
        server_->set_accept_hook(
            [status = c.status](const vx_core::testing::RecordedRequest&) { return std::optional(status); });
        server_->set_rejection_body(c.body);
        TestBuilder builder;
        builder.endpoint = c.endpoint;

        auto client = run(ExchangeClient<TestBuilder>::create(quick_subscription(), std::nullopt, quick_reconnect(),
                                                              builder, name()));

        ASSERT_FALSE(client.has_value());
        EXPECT_EQ(client.error().kind(), ExchangeClientError::Kind::Websocket);
        EXPECT_EQ(to_string(client.error()), "Websocket error: " + c.expected);
        const auto upgrades = server_->upgrade_requests();
        ASSERT_GT(upgrades.size(), seen);
        EXPECT_EQ(upgrades.back().target, c.target);
        for (const auto& secret : {listen_key, token})
            EXPECT_FALSE(log_records().contains(secret)) << secret;
    }
}

} // namespace
