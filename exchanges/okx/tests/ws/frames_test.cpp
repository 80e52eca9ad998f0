/*
 * Checks the text of OKX WebSocket frames without opening a connection: builders are called
 * directly and their payloads compared with literal JSON. The tests follow a request through its
 * life. First its frame is built, then incoming frames are classified as confirming, refusing or
 * not concerning it, and finally pushed data is matched to the subscription by topic text. Request
 * ids differ from the rest of a frame in that no test fixes their value, so helpers cut them out
 * and hand them to the answers that need them.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "okx/common/message_builder.hpp"
#include "okx/common/ws/frames.hpp"
#include "okx/common/ws/public_message_builder.hpp"

// The public message builder's frames, the answers that confirm or refuse a
// request (public and private builders alike) and the routing of pushes by
// their "arg".

namespace {

namespace okx = vx_exchanges::okx;
namespace ent = vx_core::domain::exchanges::entities;
using okx::ws::Acknowledgement;
using okx::ws::Frame;
using okx::ws::PublicMessageBuilder;
using okx::ws::SubscriptionMessage;

// These checks run at compile time, so a builder that stops meeting one of the interfaces breaks
// the build of this test before any case runs. The login interface is asserted for
// MessageBuilderOkx alone.
static_assert(vx_core::client::ws::messages::MessageBuilder<PublicMessageBuilder>);
static_assert(vx_core::client::ws::messages::MatchesAcknowledgements<PublicMessageBuilder>);
static_assert(vx_core::client::ws::messages::MatchesAcknowledgements<okx::message_builder::MessageBuilderOkx>);
static_assert(vx_core::client::ws::messages::MatchesLogin<okx::message_builder::MessageBuilderOkx>);

PublicMessageBuilder spot_builder() {
    return PublicMessageBuilder("wss://wspap.okx.com:8443/ws/v5/public", ent::Exchange::OkxSpot);
}
// The address is the same as for the spot builder. Only the exchange differs, so the "-SWAP"
// ending in the expected instruments comes from that argument.
PublicMessageBuilder linear_builder() {
    return PublicMessageBuilder("wss://wspap.okx.com:8443/ws/v5/public", ent::Exchange::OkxLinear);
}

// The frame without its "id" member, and the id.
std::pair<std::string, std::string> split_id(const std::string& text) {
    const auto at = text.find(R"(,"id":")");
    if (at == std::string::npos)
        return {text, ""};
    // The searched text is 7 characters long, so the id starts at at + 7 and runs to the next
    // quote. For {"op":"subscribe","id":"s1"}, at is 17 and end is 26, which gives
    // {"op":"subscribe"} and s1.
    const auto end = text.find('"', at + 7);
    return {text.substr(0, at) + text.substr(end + 1), text.substr(at + 7, end - at - 7)};
}

TEST(OkxPublicMessageBuilder, FramesCarryTheChannelAndTheMarketsInstrument) {
    struct Row {
        const char* name;
        PublicMessageBuilder builder;
        SubscriptionMessage subscription;
        std::string frame; // without its id
    };
    // Frames are compared as exact text, so key order counts as well. The rows also separate two
    // sorts of parameter: "depth" and "speed" are left out of the frame, while "instType" is sent
    // within the argument.
    const std::vector<Row> rows{
        {"spot candle", spot_builder(), {"candle1H", {"ETH", "USDT"}, {}},
         R"({"args":[{"channel":"candle1H","instId":"ETH-USDT"}],"op":"subscribe"})"},
        {"parameters stay with the request",
         spot_builder(),
         {"books5", {"BTC", "USDT"}, {{"depth", "400"}, {"speed", "100ms"}}},
         R"({"args":[{"channel":"books5","instId":"BTC-USDT"}],"op":"subscribe"})"},
        {"letters keep their case", spot_builder(), {"trades", {"btc", "usdt"}, {}},
         R"({"args":[{"channel":"trades","instId":"btc-usdt"}],"op":"subscribe"})"},
        {"swap instrument", linear_builder(), {"trades", {"BTC", "USDT"}, {}},
         R"({"args":[{"channel":"trades","instId":"BTC-USDT-SWAP"}],"op":"subscribe"})"},
        {"OKX's own keys travel", linear_builder(), {"funding-rate", {"BTC", "USDT"}, {{"instType", "SWAP"}}},
         R"({"args":[{"channel":"funding-rate","instId":"BTC-USDT-SWAP","instType":"SWAP"}],"op":"subscribe"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto [frame, id] = split_id(std::string(row.builder.build_subscription(row.subscription)->payload()));
        EXPECT_EQ(frame, row.frame);
        // OKX takes ids of up to 32 letters and digits.
        ASSERT_FALSE(id.empty());
        EXPECT_LE(id.size(), 32u);
        // The cast matters because std::isalnum has undefined behaviour for a negative char value.
        for (const char c : id)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << id;
        // The two requests must name the same argument, or the unsubscription would not end the
        // stream that was opened. Cutting both texts at "op" leaves just the args part to compare,
        // since the operation itself has to differ.
        auto [unsubscribe, unsubscribe_id] =
            split_id(std::string(row.builder.build_unsubscription(row.subscription)->payload()));
        EXPECT_EQ(unsubscribe.substr(0, unsubscribe.find(R"("op")")), frame.substr(0, frame.find(R"("op")")));
        EXPECT_NE(unsubscribe.find(R"("op":"unsubscribe")"), std::string::npos);
        // Separate ids let an answer to the unsubscription be told from a late answer to the
        // subscription.
        EXPECT_NE(unsubscribe_id, id);
    }
    // The public builder's auth frame is the same plain ping as its heartbeat, so it carries no
    // credentials.
    EXPECT_EQ(spot_builder().build_auth()->value().payload(), "ping");
    EXPECT_EQ(spot_builder().build_heartbeat()->payload(), "ping");
}

// Builds the frame anew and keeps just its id; subscribe set to false selects the unsubscription.
std::string id_of(const PublicMessageBuilder& builder, const SubscriptionMessage& s, bool subscribe) {
    const auto frame = subscribe ? builder.build_subscription(s) : builder.build_unsubscription(s);
    return split_id(std::string(frame->payload())).second;
}

// An id decides when the answer has one. Without it, a "subscribe" event still confirms if its
// argument matches, whatever the key order, but an error without an id is left alone because it
// could belong to another request on the connection.
TEST(OkxAcknowledgements, OnlyTheAnswerToTheRequestCounts) {
    const auto builder = spot_builder();
    const SubscriptionMessage books{"books5", {"BTC", "USDT"}, {}};
    const SubscriptionMessage trades{"trades", {"BTC", "USDT"}, {}};
    // match_subscription is given the subscription and the frame but not this id, so it has to
    // recognise the id as that of the books request by itself.
    const std::string id = id_of(builder, books, true);
    const std::string other = id_of(builder, trades, true);
    struct Row {
        const char* name;
        std::string frame;
        Acknowledgement::Kind kind;
        std::string message;
    };
    // A refusal's message is OKX's "msg" followed by the code in brackets, and the other kinds
    // leave the message empty.
    const std::vector<Row> rows{
        {"its answer", R"({"event":"subscribe","arg":{"channel":"books5","instId":"BTC-USDT"},"id":")" + id + R"(","connId":"a"})",
         Acknowledgement::Kind::Confirms, ""},
        {"its answer without the id", R"({"event":"subscribe","arg":{"instId":"BTC-USDT","channel":"books5"},"connId":"a"})",
         Acknowledgement::Kind::Confirms, ""},
        {"its refusal",
         R"({"event":"error","code":"60018","msg":"Wrong URL or channel:books5,instId:BTC-USDT doesn't exist.","id":")" +
             id + R"(","connId":"a"})",
         Acknowledgement::Kind::Refuses, "Wrong URL or channel:books5,instId:BTC-USDT doesn't exist. (code 60018)"},
        {"another request's refusal", R"({"event":"error","code":"60018","msg":"x","id":")" + other + R"("})",
         Acknowledgement::Kind::NotMine, ""},
        {"a refusal naming no request", R"({"event":"error","code":"60012","msg":"Invalid request"})",
         Acknowledgement::Kind::NotMine, ""},
        {"another channel's answer", R"({"event":"subscribe","arg":{"channel":"trades","instId":"BTC-USDT"}})",
         Acknowledgement::Kind::NotMine, ""},
        {"the unsubscribe answer", R"({"event":"unsubscribe","arg":{"channel":"books5","instId":"BTC-USDT"}})",
         Acknowledgement::Kind::NotMine, ""},
        {"the heartbeat", "pong", Acknowledgement::Kind::NotMine, ""},
        {"a push", R"({"arg":{"channel":"books5","instId":"BTC-USDT"},"data":[]})", Acknowledgement::Kind::NotMine, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto answer = builder.match_subscription(books, Frame::text(row.frame));
        EXPECT_EQ(answer.kind, row.kind);
        EXPECT_EQ(answer.message, row.message);
    }
    const std::string unsubscribe_id = id_of(builder, books, false);
    // The argument is empty here, so the confirmation can rest on the id alone.
    EXPECT_EQ(builder
                  .match_unsubscription(books, Frame::text(R"({"event":"unsubscribe","arg":{},"id":")" +
                                                           unsubscribe_id + R"("})"))
                  .kind,
              Acknowledgement::Kind::Confirms);
    // The subscribe id does not answer the unsubscription.
    EXPECT_EQ(builder.match_unsubscription(books, Frame::text(R"({"event":"error","code":"1","msg":"x","id":")" + id + R"("})"))
                  .kind,
              Acknowledgement::Kind::NotMine);
}

// Unlike a subscription, a login takes an error without an id as its own refusal. The event name
// is not enough to confirm: a "login" event with code 0 succeeds, while one with code 60009 is a
// refusal.
TEST(OkxAcknowledgements, TheLoginIsAnsweredByItsEventOrAnError) {
    struct Row {
        const char* frame;
        Acknowledgement::Kind kind;
        std::string message;
    };
    const std::vector<Row> rows{
        {R"({"event":"login","code":"0","msg":"","connId":"a"})", Acknowledgement::Kind::Confirms, ""},
        {R"({"event":"error","code":"60005","msg":"Invalid apiKey","connId":"a"})", Acknowledgement::Kind::Refuses,
         "Invalid apiKey (code 60005)"},
        {R"({"event":"login","code":"60009","msg":"Login failed."})", Acknowledgement::Kind::Refuses,
         "Login failed. (code 60009)"},
        {"pong", Acknowledgement::Kind::NotMine, ""},
        {R"({"event":"subscribe","arg":{"channel":"orders"}})", Acknowledgement::Kind::NotMine, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.frame);
        const auto answer = okx::ws::match_login(Frame::text(row.frame));
        EXPECT_EQ(answer.kind, row.kind);
        EXPECT_EQ(answer.message, row.message);
    }
}

TEST(OkxFrameTopic, PushesAreRoutedByTheirArgument) {
    const auto builder = spot_builder();
    const auto okx_builder = okx::message_builder::MessageBuilderOkx(ent::Environment::Demo, "k", "s", "p",
                                                                     okx::API::Spot);
    // An empty topic means the frame is not a push to be routed, which includes a subscription
    // answer even though it has an "arg".
    struct Row {
        const char* name;
        std::string frame;
        std::optional<std::string> topic;
    };
    // Expected topics come from topic_text, so the rows check that both sides agree without fixing
    // the format. The first row's data names ETH-USDT while its argument names BTC-USDT, which
    // shows that the argument decides. For the private builder the currency pair has no effect on
    // an orders topic; an instrument counts only when given as the "instId" parameter.
    const std::vector<Row> rows{
        {"public push", R"({"arg":{"channel":"books5","instId":"BTC-USDT"},"data":[{"instId":"ETH-USDT"}]})",
         builder.topic_text({"books5", {"BTC", "USDT"}, {{"depth", "5"}}})},
        {"private push, OKX's uid left out",
         R"({"arg":{"channel":"orders","instType":"SPOT","uid":"77"},"data":[{"instId":"BTC-USDT","instType":"SPOT"}]})",
         okx_builder.topic_text({"orders", {"it doesn't", "matter"}, {{"instType", "SPOT"}}})},
        {"one instrument's orders",
         R"({"arg":{"uid":"77","instId":"BTC-USDT","channel":"orders","instType":"SPOT"},"data":[]})",
         okx_builder.topic_text({"orders", {"it doesn't", "matter"}, {{"instType", "SPOT"}, {"instId", "BTC-USDT"}}})},
        {"the heartbeat", "pong", std::nullopt},
        {"an event without an argument", R"({"event":"error","code":"60012","msg":"x"})", std::nullopt},
        {"a subscription answer", R"({"id":"s1","event":"subscribe","arg":{"channel":"orders","instType":"SPOT"}})",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(okx::ws::frame_topic(row.frame), row.topic);
    }
    // Streams of the same channel and another instrument stay apart.
    EXPECT_NE(builder.topic_text({"books5", {"BTC", "USDT"}, {}}), builder.topic_text({"books5", {"ETH", "USDT"}, {}}));
    // With no pair given, the instrument type is the sole difference, so it must be part of the
    // topic or spot and margin orders would share one.
    EXPECT_NE(okx_builder.topic_text({"orders", {}, {{"instType", "SPOT"}}}),
              okx_builder.topic_text({"orders", {}, {{"instType", "MARGIN"}}}));
}

} // namespace
