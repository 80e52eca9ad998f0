#include <gtest/gtest.h>

#include <string>

#include "bybit/common/ws/message_builder.hpp"
#include "vx_core/utils/time/clock.hpp"

// Bybit's stream frames and the matching of its answers to our requests
// (https://bybit-exchange.github.io/docs/v5/ws/connect).

namespace {

using vx_core::client::ws::messages::Acknowledgement;
using vx_core::client::ws::messages::SubscriptionMessage;
using vx_core::client::ws::models::Frame;
using vx_exchanges::bybit::ws::MessageBuilderBybitV5;
using vx_exchanges::bybit::ws::PublicMessageBuilder;
namespace ent = vx_core::domain::exchanges::entities;

SubscriptionMessage sub(std::string topic, ent::CurrencyPair pair = {"BTC", "USDT"},
                        std::map<std::string, std::string> params = {}) {
    return {std::move(topic), std::move(pair), std::move(params)};
}

// Known answer: HMAC-SHA256("test-secret", "GET/realtime1700000010000"),
// computed outside this code.
TEST(BybitMessageBuilder, LoginIsSignedOverGetRealtimeAndTheExpiry) {
    const MessageBuilderBybitV5 builder("test-key", "test-secret", "wss://stream.bybit.com/v5/private");
    EXPECT_EQ(builder.login_frame(1700000000000).payload(),
              R"({"args":["test-key",1700000010000,"977d2a1068009c263a4e3e15a2838ccaf62d1eda4ca2ff08b5456910b481b58b"],"op":"auth"})");
    // A live login expires ten seconds after the clock reading.
    const auto before = vx_core::utils::time::get_current_milliseconds();
    const auto frame = builder.build_auth().value().value();
    const std::string text(frame.payload());
    const auto expires = std::stoull(text.substr(text.find("\",") + 2, 13));
    EXPECT_GE(expires, before + 10000);
    EXPECT_LE(expires, vx_core::utils::time::get_current_milliseconds() + 10000);
}

TEST(BybitMessageBuilder, WithoutAKeyAPingStandsInForTheLogin) {
    const MessageBuilderBybitV5 builder("", "", "wss://x/v5/private");
    EXPECT_EQ(builder.build_auth().value().value().payload(), R"({"op":"ping"})");
    EXPECT_EQ(builder.match_auth(Frame::text(R"({"op":"pong","args":["1"],"conn_id":"c"})")).kind,
              Acknowledgement::Kind::Confirms);
    EXPECT_EQ(PublicMessageBuilder("wss://x").build_auth().value().value().payload(), R"({"op":"ping"})");
}

TEST(BybitMessageBuilder, PrivateTopics) {
    const MessageBuilderBybitV5 builder("k", "s", "wss://x");
    struct Case {
        SubscriptionMessage message;
        std::string topic;
    };
    const Case cases[] = {
        {sub("order"), "order"},
        {sub("wallet", {}), "wallet"},
        {sub("orderbook", {"BTC", "USDT"}, {{"depth", "50"}}), "orderbook.50.BTCUSDT"},
        {sub("orderbook"), "orderbook.1.BTCUSDT"},
        {sub("kline", {"ETH", "USDT"}), "kline.1.ETHUSDT"},
        {sub("kline", {"ETH", "USDT"}, {{"interval", "60"}}), "kline.60.ETHUSDT"},
        {sub("tickers", {"BTC", "USDT"}, {{"depth", "5"}}), "tickers.BTCUSDT"},
        {sub("Order"), "Order.BTCUSDT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        EXPECT_EQ(builder.topic_text(c.message), c.topic);
        EXPECT_EQ(builder.build_subscription(c.message).value().payload(),
                  R"({"args":[")" + c.topic + R"("],"op":"subscribe","req_id":")" + c.topic + R"("})");
        EXPECT_EQ(builder.build_unsubscription(c.message).value().payload(),
                  R"({"args":[")" + c.topic + R"("],"op":"unsubscribe","req_id":")" + c.topic + R"("})");
    }
}

// Only Bybit's answer to this request confirms or refuses it.
TEST(BybitMessageBuilder, AnswersAreMatchedToTheirRequest) {
    const PublicMessageBuilder builder("wss://x");
    const auto book = sub("orderbook.50.BTCUSDT");
    struct Case {
        const char* name;
        const char* frame;
        Acknowledgement expected;
    };
    const Case cases[] = {
        {"confirmed", R"({"success":true,"ret_msg":"subscribe","conn_id":"c","req_id":"orderbook.50.BTCUSDT","op":"subscribe"})",
         Acknowledgement::confirms()},
        {"confirmed without an id", R"({"success":true,"ret_msg":"","conn_id":"c","op":"subscribe"})",
         Acknowledgement::confirms()},
        {"refused", R"({"success":false,"ret_msg":"error:handler not found,topic:orderbook.50.BTCUSDT","req_id":"orderbook.50.BTCUSDT","op":"subscribe"})",
         Acknowledgement::refuses("error:handler not found,topic:orderbook.50.BTCUSDT")},
        {"another request's answer", R"({"success":false,"ret_msg":"no","req_id":"kline.1.BTCUSDT","op":"subscribe"})",
         Acknowledgement::not_mine()},
        {"an unsubscribe answer", R"({"success":true,"ret_msg":"","req_id":"orderbook.50.BTCUSDT","op":"unsubscribe"})",
         Acknowledgement::not_mine()},
        {"a pong", R"({"success":true,"ret_msg":"pong","conn_id":"c","op":"ping"})", Acknowledgement::not_mine()},
        {"data", R"({"topic":"orderbook.50.BTCUSDT","type":"delta","ts":1,"data":{"s":"BTCUSDT"}})",
         Acknowledgement::not_mine()},
        {"not JSON", "op subscribe", Acknowledgement::not_mine()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(builder.match_subscription(book, Frame::text(c.frame)), c.expected);
    }
    EXPECT_TRUE(builder.verify_subscription(book, Frame::text(cases[0].frame)));
    EXPECT_FALSE(builder.verify_subscription(book, Frame::text(cases[2].frame)));
}

TEST(BybitMessageBuilder, LoginAnswers) {
    const MessageBuilderBybitV5 builder("k", "s", "wss://x");
    EXPECT_EQ(builder.match_auth(Frame::text(R"({"success":true,"ret_msg":"","op":"auth","conn_id":"c"})")),
              Acknowledgement::confirms());
    EXPECT_EQ(builder.match_auth(Frame::text(R"({"success":false,"ret_msg":"Invalid apikey","op":"auth"})")),
              Acknowledgement::refuses("Invalid apikey"));
    EXPECT_EQ(builder.match_auth(Frame::text(R"({"op":"pong","args":["1"]})")), Acknowledgement::not_mine());
}

} // namespace
