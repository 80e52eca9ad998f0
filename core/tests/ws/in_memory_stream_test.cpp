// Stream behaviour that a real socket cannot force on cue, over in-memory
// connections: a send that meets a lost link, and a protocol error on read.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vx_core/testing/wait_until.hpp"
#include "ws_test_support.hpp"

namespace {

using namespace std::chrono_literals;
using namespace vx_core::client::ws::testing;
using vx_core::client::ws::detail::CoreSettings;
using vx_core::client::ws::detail::IoError;
using vx_core::client::ws::exchange_client::ExchangeClient;
using vx_core::client::ws::models::ReconnectOptions;
using vx_core::client::ws::models::Retries;
using vx_core::client::ws::models::SubscriptionOptions;
using vx_core::testing::wait_until;

using Client = ExchangeClient<TestBuilder>;

CoreSettings settings(std::string name, std::shared_ptr<FakeConnector> connector) {
    ReconnectOptions reconnect;
    reconnect.retry_schedule = [] { return std::vector<std::chrono::milliseconds>{1ms}; };
    SubscriptionOptions subscription;
    subscription.retries = Retries::of(0); // stored as soon as it is queued
    return CoreSettings{std::move(name), subscription, std::nullopt, std::move(reconnect), std::move(connector)};
}

std::vector<std::string> kinds_and_payloads(const std::vector<Frame>& frames) {
    std::vector<std::string> out;
    for (const auto& frame : frames)
        out.push_back(std::string(to_string(frame.kind())) + ":" + std::string(frame.payload()));
    return out;
}

TEST(InMemoryStream, FrameWhoseSendMetALostLinkGoesOutFirstOnTheNextOne) {
    auto& capture = log_records();
    auto connector = std::make_shared<FakeConnector>();
    TestBuilder builder;
    builder.login = "login";
    auto client = run(Client::create_with(settings("parked", connector), builder));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    const std::vector<SubscriptionMessage> topics{topic("a")};
    ASSERT_TRUE(run((*client)->subscribe(topics)).has_value());

    auto first = connector->links().at(0);
    ASSERT_TRUE(wait_until([&] { return first->written().size() == 2; }));
    EXPECT_EQ(kinds_and_payloads(first->written()), (std::vector<std::string>{"Text:login", "Text:sub:a"}));

    // The pong that answers this ping is the frame whose send fails.
    first->fail_writes(1);
    first->push(Frame::ping("p"));
    ASSERT_TRUE(wait_until([&] { return connector->links().size() == 2 && connector->links()[1]->written().size() == 3; }));
    EXPECT_EQ(kinds_and_payloads(connector->links()[1]->written()),
              (std::vector<std::string>{"Pong:", "Text:login", "Text:sub:a"}));
    EXPECT_TRUE(capture.contains("[parked] Websocket connection lost"));
    EXPECT_TRUE(capture.contains("[parked] Sent heartbeat: Pong frame"));
    EXPECT_FALSE(capture.contains("[parked]: Failed to send message to the websocket stream"));
}

TEST(InMemoryStream, LoginAndStoredSubscriptionsWhoseLinkWentAwayAreNotCarriedOver) {
    auto& capture = log_records();
    auto connector = std::make_shared<FakeConnector>();
    TestBuilder builder;
    builder.login = "login";
    auto client = run(Client::create_with(settings("own-link", connector), builder));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    const std::vector<SubscriptionMessage> topics{topic("a")};
    ASSERT_TRUE(run((*client)->subscribe(topics)).has_value());
    auto first = connector->links().at(0);
    ASSERT_TRUE(wait_until([&] { return first->written().size() == 2; }));

    // The second link goes away under its login: the third gets one login
    // and one subscription, its own, not the second's as well (a venue would
    // count a refused login twice, or the subscription as a duplicate).
    connector->fail_writes_of_next_link(1);
    first->fail_read(IoError{boost::asio::error::connection_reset, true});
    ASSERT_TRUE(wait_until([&] { return connector->links().size() == 3 && connector->links()[2]->written().size() >= 2; }));
    // Time for anything carried over to arrive behind them.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(connector->links()[1]->written().size(), 0U);
    EXPECT_EQ(kinds_and_payloads(connector->links()[2]->written()),
              (std::vector<std::string>{"Text:login", "Text:sub:a"}));
    EXPECT_TRUE(capture.contains("[own-link] Authentication not sent: its link went away"));
}

TEST(InMemoryStream, ProtocolErrorIsReportedAndTheNextReadReconnects) {
    auto& capture = log_records();
    auto connector = std::make_shared<FakeConnector>();
    auto client = run(Client::create_with(settings("protocol", connector), TestBuilder{}));
    ASSERT_TRUE(client.has_value());
    auto frames = (*client)->incoming();

    connector->links().at(0)->fail_read(IoError{boost::asio::error::invalid_argument, false});
    ASSERT_TRUE(wait_until([&] { return connector->links().size() == 2; }));
    EXPECT_TRUE(capture.contains("[protocol]: Failed to receive message from the websocket stream: Invalid argument"));

    connector->links()[1]->push(Frame::text("fresh"));
    auto next = run(frames.recv());
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->payload(), "fresh");
}

TEST(InMemoryStream, LoginWithoutAnswerReleasesSubscriptionsAfterTheBoundedWait) {
    auto& capture = log_records();
    auto connector = std::make_shared<FakeConnector>();
    auto config = settings("login-wait", connector);
    config.subscription.login_timeout = 60ms;
    LoginBuilder builder;
    builder.login = "login";
    using LoginClient = ExchangeClient<LoginBuilder>;
    auto client = run(LoginClient::create_with(config, builder));
    ASSERT_TRUE(client.has_value());
    const auto started = std::chrono::steady_clock::now();
    const std::vector<SubscriptionMessage> topics{topic("a")};
    ASSERT_TRUE(run((*client)->subscribe(topics)).has_value());
    // The request waited for the login answer that never came.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
    auto link = connector->links().at(0);
    EXPECT_TRUE(wait_until([&] { return link->written().size() == 2; }));
    EXPECT_EQ(kinds_and_payloads(link->written()), (std::vector<std::string>{"Text:login", "Text:sub:a"}));
    EXPECT_TRUE(capture.contains("[login-wait] No answer to the login within 60ms"));
}

constexpr int kFanOutCapacity = 65535;

bool wrote_pong(const FakeLink& link) {
    const auto frames = link.written();
    return std::any_of(frames.begin(), frames.end(), [](const Frame& f) { return f.is_pong(); });
}

// Reads `count` frames and returns how many came in the expected order.
boost::asio::awaitable<int> read_in_order(vx_core::sync::broadcast_wait::Receiver<Frame>& receiver, int count) {
    for (int i = 0; i < count; ++i) {
        auto frame = co_await receiver.recv();
        if (!frame || frame->payload() != std::to_string(i))
            co_return i;
    }
    co_return count;
}

TEST(InMemoryStream, FullReceiverHoldsTheReaderBackAndLosesNothing) {
    auto connector = std::make_shared<FakeConnector>();
    auto client = run(Client::create_with(settings("full", connector), TestBuilder{}));
    ASSERT_TRUE(client.has_value());
    auto receiver = (*client)->incoming();
    auto link = connector->links().at(0);
    constexpr int kFrames = kFanOutCapacity + 100;
    for (int i = 0; i < kFrames; ++i)
        link->push(Frame::text(std::to_string(i)));
    link->push(Frame::ping());

    // The ping waits behind the frames that found no room.
    EXPECT_FALSE(wait_until([&] { return wrote_pong(*link); }, 100ms));
    // Some 65,000 reads: seconds under the sanitizers on a busy machine.
    EXPECT_EQ(run(read_in_order(receiver, kFrames), 60s), kFrames);
    EXPECT_TRUE(wait_until([&] { return wrote_pong(*link); }, 60s));
}

TEST(InMemoryStream, ReaderMovesOnWhenTheLastFullReceiverGoesAway) {
    auto connector = std::make_shared<FakeConnector>();
    auto client = run(Client::create_with(settings("abandoned", connector), TestBuilder{}));
    ASSERT_TRUE(client.has_value());
    auto link = connector->links().at(0);
    {
        auto receiver = (*client)->incoming();
        for (int i = 0; i < kFanOutCapacity + 10; ++i)
            link->push(Frame::text("x"));
        link->push(Frame::ping());
        EXPECT_FALSE(wait_until([&] { return wrote_pong(*link); }, 100ms));
    }
    // Nobody can see the held frames any more: the reader drops them and
    // answers the ping. It first works through some 65,000 frames, which
    // under the sanitizers takes several seconds.
    EXPECT_TRUE(wait_until([&] { return wrote_pong(*link); }, 60s));
}

} // namespace
