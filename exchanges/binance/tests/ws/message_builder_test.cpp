#include "binance/common/ws/message_builder.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kit/testing/run.hpp"
#include "vx_core/log/capture.hpp"

namespace {

using vx_exchanges::binance::ws::Acknowledgement;
using vx_exchanges::binance::ws::Frame;
using vx_exchanges::binance::ws::ListenKeyRequest;
using vx_exchanges::binance::ws::PublicMessageBuilder;
using vx_exchanges::binance::ws::request_id;
using vx_exchanges::binance::ws::SubscriptionMessage;
using vx_exchanges::binance::ws::UserDataMessageBuilder;
using vx_exchanges::kit::testing::run;

SubscriptionMessage topic(std::string name) { return {std::move(name), {"BTC", "USDT"}, {{"depth", "20"}}}; }

TEST(BinanceMessageBuilder, RequestFramesAreCompactWithOneNameEach) {
    const PublicMessageBuilder builder("wss://stream.binance.com:443/ws");
    const auto subscribe = builder.build_subscription(topic("btcusdt@trade"));
    ASSERT_TRUE(subscribe.has_value());
    EXPECT_EQ(subscribe->payload(), R"({"id":)" + std::to_string(request_id("SUBSCRIBE", "btcusdt@trade")) +
                                        R"(,"method":"SUBSCRIBE","params":["btcusdt@trade"]})");
    const auto unsubscribe = builder.build_unsubscription(topic("btcusdt@trade"));
    ASSERT_TRUE(unsubscribe.has_value());
    EXPECT_NE(unsubscribe->payload().find(R"("method":"UNSUBSCRIBE")"), std::string::npos);
    // A name is escaped, never changed; the parameters do not reach the wire.
    const auto odd = builder.build_subscription(topic(R"(a"b\c)"));
    ASSERT_TRUE(odd.has_value());
    EXPECT_NE(odd->payload().find(R"("params":["a\"b\\c"])"), std::string::npos) << odd->payload();
    EXPECT_EQ(odd->payload().find("depth"), std::string::npos);
    // Each connection first asks for combined payloads; the heartbeat is an empty ping.
    auto auth = builder.build_auth();
    ASSERT_TRUE(auth && *auth);
    EXPECT_NE((*auth)->payload().find(R"("method":"SET_PROPERTY","params":["combined",true])"), std::string::npos);
    ASSERT_TRUE(builder.build_heartbeat());
    EXPECT_TRUE(builder.build_heartbeat()->is_ping());
    EXPECT_TRUE(builder.build_heartbeat()->payload().empty());
}

TEST(BinanceMessageBuilder, RequestIdsTellRequestsApart) {
    EXPECT_EQ(request_id("SUBSCRIBE", "btcusdt@trade"), request_id("SUBSCRIBE", "btcusdt@trade"));
    EXPECT_NE(request_id("SUBSCRIBE", "btcusdt@trade"), request_id("UNSUBSCRIBE", "btcusdt@trade"));
    EXPECT_NE(request_id("SUBSCRIBE", "btcusdt@trade"), request_id("SUBSCRIBE", "ethusdt@trade"));
}

// Only Binance's answer with the request's id settles it; an error reply
// refuses it with Binance's text; events and other answers are not answers.
TEST(BinanceMessageBuilder, AnswersAreMatchedByTheirId) {
    const PublicMessageBuilder builder("wss://stream.binance.com:443/ws");
    const auto mine = topic("btcusdt@trade");
    const std::string id = std::to_string(request_id("SUBSCRIBE", "btcusdt@trade"));
    const std::string other = std::to_string(request_id("SUBSCRIBE", "ethusdt@trade"));
    struct Case {
        std::string frame;
        Acknowledgement expected;
    };
    const Case cases[] = {
        {R"({"result":null,"id":)" + id + "}", Acknowledgement::confirms()},
        {R"({"result":null,"id":)" + other + "}", Acknowledgement::not_mine()},
        {R"({"code":2,"msg":"Invalid request: unknown stream","id":)" + id + "}",
         Acknowledgement::refuses("Invalid request: unknown stream")},
        {R"({"error":{"code":2,"msg":"Too many requests"},"id":)" + id + "}",
         Acknowledgement::refuses("Too many requests")},
        {R"({"code":2,"msg":"Invalid request: request ID must be an unsigned integer","id":null})",
         Acknowledgement::not_mine()},
        {R"({"stream":"btcusdt@trade","data":{"e":"trade","id":)" + id + "}}", Acknowledgement::not_mine()},
        {R"({"e":"trade","E":1,"s":"BTCUSDT"})", Acknowledgement::not_mine()},
        {"not json", Acknowledgement::not_mine()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(builder.match_subscription(mine, Frame::text(c.frame)), c.expected);
    }
    EXPECT_EQ(builder.match_unsubscription(mine, Frame::text(R"({"result":null,"id":)" + id + "}")),
              Acknowledgement::not_mine());
}

TEST(BinanceMessageBuilder, MaskedAddressesHideTheListenKey) {
    using vx_exchanges::binance::ws::mask_listen_key;
    EXPECT_EQ(mask_listen_key("wss://fstream.binance.com/ws/pqia91ma19a5s61cv6a81va65sdf19v8a65a1"),
              "wss://fstream.binance.com/ws/<listen key>");
    EXPECT_EQ(mask_listen_key("wss://host"), "wss://host");
}

// The address carries a fresh key per connection attempt; a failed request
// is an error value whose text and log line never make up an address.
TEST(BinanceMessageBuilder, UserDataAddressOrTheRequestsError) {
    int calls = 0;
    bool refuse = false;
    auto request = std::make_shared<const ListenKeyRequest>(
        [&]() -> boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> {
            ++calls;
            if (refuse)
                co_return std::unexpected(vx_core::utils::Error("Invalid API-key, IP, or permissions for action."));
            co_return "key-" + std::to_string(calls);
        });
    const UserDataMessageBuilder builder("wss://stream.binancefuture.com/ws", request);
    EXPECT_EQ(run(builder.build_endpoint()), "wss://stream.binancefuture.com/ws/key-1");
    EXPECT_EQ(run(builder.build_endpoint()), "wss://stream.binancefuture.com/ws/key-2");
    refuse = true;
    vx_core::log::ScopedCapture capture;
    auto refused = run(builder.build_endpoint());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(),
              "Error while getting listen key: Invalid API-key, IP, or permissions for action.");
    EXPECT_TRUE(capture.sink().contains("Error while getting listen key: Invalid API-key"));
    // The stream takes no subscriptions.
    EXPECT_FALSE(builder.build_subscription(topic("orders")).has_value());
    auto auth = builder.build_auth();
    ASSERT_TRUE(auth && *auth);
    EXPECT_TRUE((*auth)->is_ping());
}

} // namespace
