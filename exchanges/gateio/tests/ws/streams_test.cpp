// Gate.io's streams beyond the battery: the frames the builder writes, the
// conversions' edge cases, and against the fake Gate.io the polled wallet's
// end, the per-pair unsubscribe and the signed frames kept out of the logs.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "gateio/common/ws/message_builder.hpp"
#include "gateio/common/ws/models.hpp"
#include "gateio/inverse/ws/private/client.hpp"
#include "gateio/linear/ws/private/client.hpp"
#include "gateio/linear/ws/public/client.hpp"
#include "gateio/spot/ws/private/client.hpp"
#include "gateio/spot/ws/public/client.hpp"
#include "gateio/spotmargin/ws/public/client.hpp"
#include "gateio/tests/ws/gateio_streams.hpp"
#include "kit/hmac_sha512.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace gws = vx_exchanges::gateio::ws;
namespace models = vx_exchanges::gateio::ws::models;
using gateio_test::fake_gateio;
using gateio_test::kKey;
using gateio_test::kSecret;
using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::run;

gws::SubscriptionMessage subscription(std::string topic, ent::CurrencyPair pair = {"BTC", "USDT"},
                                      std::map<std::string, std::string> params = {}) {
    return {std::move(topic), std::move(pair), std::move(params)};
}

boost::json::object parsed(const gws::Frame& frame) { return boost::json::parse(frame.payload()).as_object(); }

// --- frames -----------------------------------------------------------------------

struct FrameCase {
    const char* name;
    gws::Family family;
    bool private_stream;
    gws::SubscriptionMessage subscription;
    const char* channel;
    const char* payload; // JSON array
    const char* topic;   // what the pushes are routed by
};

TEST(GateIoFrames, RequestsNameTheirChannelPayloadAndTopic) {
    const FrameCase cases[] = {
        {"spot trades", gws::Family::Spot, false, subscription("trades"), "spot.trades", R"(["BTC_USDT"])",
         "spot.trades.BTC_USDT"},
        {"spot book, default period", gws::Family::Spot, false, subscription("order_book_update"),
         "spot.order_book_update", R"(["BTC_USDT","100ms"])", "spot.order_book_update.BTC_USDT"},
        {"spot book, depth is not on the wire", gws::Family::Spot, false,
         subscription("order_book_update", {"ETH", "USDT"}, {{"depth", "20"}, {"interval", "1000ms"}}),
         "spot.order_book_update", R"(["ETH_USDT","1000ms"])", "spot.order_book_update.ETH_USDT"},
        {"futures book frequency", gws::Family::Futures, false,
         subscription("order_book_update", {"BTC", "USD"}, {{"frequency", "20ms"}}), "futures.order_book_update",
         R"(["BTC_USD","20ms"])", "futures.order_book_update.BTC_USD"},
        {"candles name the interval first", gws::Family::Futures, false,
         subscription("candlesticks", {"BTC", "USDT"}, {{"interval", "4h"}}), "futures.candlesticks",
         R"(["4h","BTC_USDT"])", "futures.candlesticks.4h_BTC_USDT"},
        {"candles default to one minute", gws::Family::Spot, false, subscription("candlesticks"),
         "spot.candlesticks", R"(["1m","BTC_USDT"])", "spot.candlesticks.1m_BTC_USDT"},
        {"a pair keeps its case", gws::Family::Spot, false, subscription("trades", {"btc", "usdt"}), "spot.trades",
         R"(["btc_usdt"])", "spot.trades.btc_usdt"},
        {"futures tickers", gws::Family::Futures, false, subscription("tickers"), "futures.tickers",
         R"(["BTC_USDT"])", "futures.tickers.BTC_USDT"},
        {"private spot orders of every pair", gws::Family::Spot, true,
         subscription("orders", {}, {{"symbol", "!all"}}), "spot.orders", R"(["!all"])", "spot.orders"},
        {"private futures positions with the user id", gws::Family::Futures, true,
         subscription("positions", {}, {{"contract", "!all"}, {"user_id", "10001"}}), "futures.positions",
         R"(["10001","!all"])", "futures.positions"},
        {"private balances take no payload", gws::Family::Spot, true, subscription("balances"), "spot.balances",
         "[]", "spot.balances"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto builder = c.private_stream ? gws::MessageBuilderGateIo(c.family, "wss://x", "k", "s")
                                              : gws::MessageBuilderGateIo(c.family, "wss://x");
        for (const char* event : {"subscribe", "unsubscribe"}) {
            SCOPED_TRACE(event);
            const auto frame = parsed(builder.request_frame(c.subscription, event, 1700000000));
            EXPECT_EQ(frame.at("channel"), c.channel);
            EXPECT_EQ(frame.at("event"), event);
            EXPECT_EQ(frame.at("time"), 1700000000);
            // The unsubscribe names the same pairs as the subscribe it undoes.
            EXPECT_EQ(frame.at("payload"), boost::json::parse(c.payload));
            EXPECT_EQ(frame.at("id"), gws::MessageBuilderGateIo::request_id(c.topic, event));
            EXPECT_EQ(frame.contains("auth"), c.private_stream);
        }
        EXPECT_EQ(builder.topic_text(c.subscription), c.topic);
    }
}

TEST(GateIoFrames, PrivateRequestsAreSignedPerRequestAndLoggedWithoutTheirAuth) {
    const gws::MessageBuilderGateIo builder(gws::Family::Futures, "wss://x", "the-key", "the-secret");
    const auto s = subscription("orders", {}, {{"contract", "!all"}});
    const auto frame = builder.request_frame(s, "subscribe", 1700000123);
    const auto object = parsed(frame);
    const auto& auth = object.at("auth").as_object();
    EXPECT_EQ(auth.at("method"), "api_key");
    EXPECT_EQ(auth.at("KEY"), "the-key");
    // HMAC-SHA512 of the channel, event and time, under the secret.
    EXPECT_EQ(auth.at("SIGN").as_string(), vx_exchanges::kit::HmacSha512Key("the-secret")
                                               .sign_hex("channel=futures.orders&event=subscribe&time=1700000123"));
    const auto unsubscribe = parsed(builder.request_frame(s, "unsubscribe", 1700000124));
    EXPECT_EQ(unsubscribe.at("auth").at("SIGN").as_string(),
              vx_exchanges::kit::HmacSha512Key("the-secret")
                  .sign_hex("channel=futures.orders&event=unsubscribe&time=1700000124"));
    // Keys in alphabetical order, compact.
    EXPECT_EQ(frame.payload().substr(0, 16), R"({"auth":{"KEY":")");
    const std::string loggable = builder.loggable(s, "subscribe", 1700000123);
    EXPECT_EQ(loggable.find("auth"), std::string::npos);
    EXPECT_EQ(loggable.find("the-key"), std::string::npos);
    EXPECT_EQ(loggable.find(auth.at("SIGN").as_string().c_str()), std::string::npos);
}

// The USDT-settled futures stream takes the cross-margin balances from the
// spot family: its "cross_balances" is "spot.cross_balances", signed as such,
// with an empty payload; no other builder renames it.
TEST(GateIoFrames, CrossBalancesAreTheSpotChannelOnTheUsdtSettledStream) {
    const auto s = subscription("cross_balances", {}, {{"contract", "!all"}});
    gws::MessageBuilderGateIo usdt(gws::Family::Futures, "wss://x", "k", "s");
    usdt.with_spot_cross_balances();
    const gws::MessageBuilderGateIo btc(gws::Family::Futures, "wss://x", "k", "s");
    for (const char* event : {"subscribe", "unsubscribe"}) {
        SCOPED_TRACE(event);
        const auto frame = parsed(usdt.request_frame(s, event, 1700000000));
        EXPECT_EQ(frame.at("channel"), "spot.cross_balances");
        EXPECT_EQ(frame.at("payload"), boost::json::array());
        EXPECT_EQ(frame.at("auth").at("SIGN").as_string(),
                  vx_exchanges::kit::HmacSha512Key("s").sign_hex(
                      std::string("channel=spot.cross_balances&event=") + event + "&time=1700000000"));
        EXPECT_EQ(parsed(btc.request_frame(s, event, 1700000000)).at("channel"), "futures.cross_balances");
    }
    // Only the exact topic.
    EXPECT_EQ(parsed(usdt.request_frame(subscription("balances"), "subscribe", 1)).at("channel"), "futures.balances");
    EXPECT_EQ(parsed(usdt.request_frame(subscription("orders", {}, {{"contract", "!all"}}), "subscribe", 1))
                  .at("channel"),
              "futures.orders");
}

TEST(GateIoFrames, PingsNameTheirFamilyInSeconds) {
    for (auto [family, channel] : {std::pair{gws::Family::Spot, "spot.ping"}, std::pair{gws::Family::Futures, "futures.ping"},
                                   std::pair{gws::Family::Options, "options.ping"}}) {
        const auto ping = parsed(gws::MessageBuilderGateIo(family, "wss://x").ping_frame());
        EXPECT_EQ(ping.at("channel"), channel);
        const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        EXPECT_LE(std::abs(ping.at("time").as_int64() - now), 5); // seconds, not milliseconds
        EXPECT_EQ(ping.size(), 2u);
    }
}

struct AnswerCase {
    const char* name;
    std::string frame;
    gws::Acknowledgement expected;
};

TEST(GateIoFrames, OnlyTheRequestsOwnAnswerConfirmsOrRefusesIt) {
    const gws::MessageBuilderGateIo builder(gws::Family::Spot, "wss://x");
    const auto s = subscription("trades");
    const auto id = std::to_string(gws::MessageBuilderGateIo::request_id("spot.trades.BTC_USDT", "subscribe"));
    const AnswerCase cases[] = {
        {"success with its id",
         R"({"time":1,"time_ms":1,"id":)" + id + R"(,"channel":"spot.trades","event":"subscribe","result":{"status":"success"}})",
         gws::Acknowledgement::confirms()},
        {"success without an id",
         R"({"time":1,"channel":"spot.trades","event":"subscribe","result":{"status":"success"}})",
         gws::Acknowledgement::confirms()},
        {"the venue's error object",
         R"({"time":1,"id":)" + id +
             R"(,"channel":"spot.trades","event":"subscribe","error":{"code":2,"message":"unknown currency pair NOPE_USDT"},"result":{"status":"fail"}})",
         gws::Acknowledgement::refuses("unknown currency pair NOPE_USDT")},
        {"another request's id",
         R"({"time":1,"id":12,"channel":"spot.trades","event":"subscribe","result":{"status":"success"}})",
         gws::Acknowledgement::not_mine()},
        {"another channel",
         R"({"time":1,"channel":"spot.candlesticks","event":"subscribe","result":{"status":"success"}})",
         gws::Acknowledgement::not_mine()},
        {"the answer to an unsubscribe",
         R"({"time":1,"channel":"spot.trades","event":"unsubscribe","result":{"status":"success"}})",
         gws::Acknowledgement::not_mine()},
        {"a push of the channel",
         R"({"time":1,"time_ms":1,"channel":"spot.trades","event":"update","result":{"id":1}})",
         gws::Acknowledgement::not_mine()},
        {"a pong", R"({"time":1,"time_ms":1,"channel":"spot.pong","event":"","result":null})",
         gws::Acknowledgement::not_mine()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(builder.match_subscription(s, gws::Frame::text(c.frame)), c.expected);
    }
}

// --- conversions --------------------------------------------------------------------

vx_core::domain::exchanges::SymbolInfoMap symbols_of(std::string name, ent::CurrencyPair pair,
                                                     std::optional<double> multiplier) {
    ent::market::UnifiedSymbolInfo info;
    info.symbol = std::move(pair);
    info.quanto_multiplier = multiplier;
    return {{std::move(name), std::move(info)}};
}

TEST(GateIoConversions, SpotOrderEventsGiveTheirStatus) {
    const auto symbols = symbols_of("BTC_USDT", {"BTC", "USDT"}, std::nullopt);
    struct Case {
        const char* event;
        double left;
        std::optional<ent::order::OrderStatus> status;
    };
    const Case cases[] = {{"put", 1.0, ent::order::OrderStatus::Created},
                          {"update", 0.4, ent::order::OrderStatus::PartiallyFilled},
                          {"update", 0.0, ent::order::OrderStatus::Filled},
                          {"finish", 0.0, ent::order::OrderStatus::Filled}, // filled out, not cancelled
                          {"FINISH", 0.4, ent::order::OrderStatus::Cancelled},
                          {"expired", 0.4, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + std::to_string(c.left));
        models::SpotOrder order;
        order.event = c.event;
        order.currency_pair = "BTC_USDT";
        order.amount = 1.0;
        order.left = c.left;
        order.price = 100.0;
        auto update = models::into_unified(order, ent::Exchange::GateIoSpot, symbols);
        ASSERT_EQ(update.has_value(), c.status.has_value());
        if (update) {
            EXPECT_EQ(update->status, *c.status);
        }
    }
    models::SpotOrder unknown;
    unknown.currency_pair = "NOPE_USDT";
    unknown.event = "put";
    auto missing = models::into_unified(unknown, ent::Exchange::GateIoSpotMargin, symbols);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "Cannot find symbol info for NOPE_USDT in exchange gate_io_spot_margin");
}

// Quantities are in the base coin: a market buy, whose amount and left are
// quote, is sized by what it bought once it ended, whatever quote it left
// unspent; the price is the average of what traded, never the order's 0.
TEST(GateIoConversions, SpotOrdersAreReadInTheBaseCoinAtTheirAveragePrice) {
    const auto symbols = symbols_of("BTC_USDT", {"BTC", "USDT"}, std::nullopt);
    using S = ent::order::OrderStatus;
    const struct {
        const char* name;
        bool market;
        ent::order::OrderSide side;
        const char* event;
        double amount, price, left;
        std::optional<double> filled_amount, filled_total, avg_deal_price;
        double size, filled, remain, unified_price;
        S status;
    } cases[] = {
        {"market buy put: only quote is known", true, ent::order::OrderSide::Buy, "put", 300, 0, 300, 0.0, 0.0,
         0.0, 300, 0, 300, 0, S::Created},
        {"market buy half way", true, ent::order::OrderSide::Buy, "update", 300, 0, 150, 0.005, 150, 30000, 300,
         0.005, 150, 30000, S::PartiallyFilled},
        {"market buy filled", true, ent::order::OrderSide::Buy, "finish", 300, 0, 0, 0.01, 300, 30000, 0.01, 0.01,
         0, 30000, S::Filled},
        {"market buy ended with quote dust", true, ent::order::OrderSide::Buy, "finish", 300, 0, 0.3, 0.00999,
         299.7, 30000, 0.00999, 0.00999, 0, 30000, S::Filled},
        {"market buy that bought nothing", true, ent::order::OrderSide::Buy, "finish", 300, 0, 300, 0.0, 0.0, 0.0,
         0, 0, 0, 0, S::Cancelled},
        {"market buy push without filled_amount", true, ent::order::OrderSide::Buy, "finish", 300, 0, 0,
         std::nullopt, 300, 30000, 0.01, 0.01, 0, 30000, S::Filled},
        {"market sell at two prices", true, ent::order::OrderSide::Sell, "finish", 0.02, 0, 0, 0.02, 599, 29950,
         0.02, 0.02, 0, 29950, S::Filled},
        {"limit buy half filled below its price", false, ent::order::OrderSide::Buy, "update", 0.02, 30000, 0.01,
         0.01, 299.5, 29950, 0.02, 0.01, 0.01, 29950, S::PartiallyFilled},
        {"limit buy resting", false, ent::order::OrderSide::Buy, "put", 0.02, 30000, 0.02, 0.0, 0.0, 0.0, 0.02, 0,
         0.02, 30000, S::Created},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        models::SpotOrder order;
        order.event = c.event;
        order.currency_pair = "BTC_USDT";
        order.order_type = c.market ? ent::order::OrderType::market() : ent::order::OrderType::limit();
        order.side = c.side;
        order.time_in_force = c.market ? ent::order::TimeInForce::IOC : ent::order::TimeInForce::GTC;
        order.amount = c.amount;
        order.price = c.price;
        order.left = c.left;
        order.filled_amount = c.filled_amount;
        order.filled_total = c.filled_total;
        order.avg_deal_price = c.avg_deal_price;
        auto update = models::into_unified(order, ent::Exchange::GateIoSpot, symbols);
        ASSERT_TRUE(update) << update.error();
        EXPECT_DOUBLE_EQ(update->size, c.size);
        EXPECT_DOUBLE_EQ(update->filled_size, c.filled);
        EXPECT_DOUBLE_EQ(update->remain_size, c.remain);
        EXPECT_DOUBLE_EQ(update->price, c.unified_price);
        EXPECT_EQ(update->status, c.status);
        EXPECT_EQ(update->order_type, c.market ? ent::order::OrderType::market() : ent::order::OrderType::limit());
    }
}

// A spot buy's fee in the pair's base coin is what Gate.io took from the
// coins bought: base_fee, in the base coin even where the buy is sized in
// the quote. A fee in another coin, or a sell's, takes nothing bought.
TEST(GateIoConversions, ABuysFeeInTheBaseCoinIsBaseFee) {
    const auto symbols = symbols_of("BTC_USDT", {"BTC", "USDT"}, std::nullopt);
    const struct {
        const char* name;
        ent::order::OrderSide side;
        bool market;
        double fee;
        const char* fee_currency;
        std::optional<double> base_fee;
    } cases[] = {
        {"limit buy, fee in BTC", ent::order::OrderSide::Buy, false, 0.00002, "BTC", 0.00002},
        {"market buy, fee in BTC", ent::order::OrderSide::Buy, true, 0.00002, "BTC", 0.00002},
        {"buy before a fill", ent::order::OrderSide::Buy, false, 0, "BTC", 0.0},
        {"buy, fee in USDT", ent::order::OrderSide::Buy, false, 0.5, "USDT", std::nullopt},
        {"buy, fee in GT", ent::order::OrderSide::Buy, false, 0.01, "GT", std::nullopt},
        {"buy, no fee coin yet", ent::order::OrderSide::Buy, false, 0, "", std::nullopt},
        {"sell", ent::order::OrderSide::Sell, false, 0.00002, "BTC", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        models::SpotOrder order;
        order.event = "finish";
        order.currency_pair = "BTC_USDT";
        order.order_type = c.market ? ent::order::OrderType::market() : ent::order::OrderType::limit();
        order.side = c.side;
        order.amount = c.market ? 300.0 : 0.01;
        order.price = c.market ? 0.0 : 30000.0;
        order.filled_amount = 0.01;
        order.filled_total = 300.0;
        order.fee = c.fee;
        order.fee_currency = c.fee_currency;
        auto update = models::into_unified(order, ent::Exchange::GateIoSpot, symbols);
        ASSERT_TRUE(update) << update.error();
        EXPECT_DOUBLE_EQ(update->filled_size, 0.01);
        EXPECT_EQ(update->base_fee, c.base_fee);
    }
    // The fee is decimal text; anything else fails the record.
    const std::string record = R"({"id":"1","text":"t-a","create_time_ms":"1","update_time_ms":"1","event":"finish",)"
                               R"("currency_pair":"BTC_USDT","type":"limit","side":"buy","amount":"1","price":"2",)"
                               R"("time_in_force":"gtc","left":"0","fee":FEE,"fee_currency":"BTC"})";
    const auto with_fee = [&](std::string fee) {
        std::string out = record;
        out.replace(out.find("FEE"), 3, fee);
        return vx_core::json::from_str<models::SpotOrder>(out);
    };
    ASSERT_TRUE(with_fee(R"("0.001")"));
    EXPECT_EQ(with_fee(R"("0.001")")->fee, 0.001);
    EXPECT_FALSE(with_fee(R"("a lot")"));
    EXPECT_FALSE(with_fee("null"));
}

TEST(GateIoConversions, FuturesRecordsCarryTheirSignsInTheSide) {
    const auto linear = symbols_of("BTC_USDT", {"BTC", "USDT"}, 0.0001);
    models::FuturesTrade trade{-3, 1, 1, 1700000000000, 100.0, "BTC_USDT"};
    auto unified = models::into_unified(trade, ent::Exchange::GateIoLinear, linear);
    ASSERT_TRUE(unified);
    EXPECT_EQ(unified->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(unified->quantity, 3.0);
    trade.size = 0;
    EXPECT_EQ(models::into_unified(trade, ent::Exchange::GateIoLinear, linear)->side, ent::order::OrderSide::Buy);

    models::FuturesOrder closing;
    closing.contract = "BTC_USDT";
    closing.finish_as = "filled";
    closing.size = 0;
    auto refused = models::into_unified(closing, ent::Exchange::GateIoLinear, models::Settlement::Usdt, linear);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("size is 0"), std::string::npos);
    closing.size = 10;
    // An end Gate.io adds later is an end: with nothing left, a fill.
    closing.finish_as = "exploded";
    closing.left = 0;
    auto ended = models::into_unified(closing, ent::Exchange::GateIoLinear, models::Settlement::Usdt, linear);
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(ended->status, ent::order::OrderStatus::Filled);
    // A market order of USDT-settled futures is priced at its fill.
    closing.finish_as = "filled";
    closing.price = 0;
    closing.fill_price = 25000;
    EXPECT_EQ(models::into_unified(closing, ent::Exchange::GateIoLinear, models::Settlement::Usdt, linear)->price,
              25000.0);
}

// A futures order push: "open" is the order still waiting (Created, or
// PartiallyFilled once some of it is filled); "_new" and "_update" read as
// before; "poc" (a post-only order that would have taken, Gate.io API
// v4.106.44) is a cancel.
TEST(GateIoConversions, FuturesOrderPushesOfAWaitingOrderAndItsEnds) {
    const auto linear = symbols_of("BTC_USDT", {"BTC", "USDT"}, 0.0001);
    using S = ent::order::OrderStatus;
    struct Case {
        const char* finish_as;
        double left;
        S status;
        double filled;
    };
    for (const Case& c : {Case{"open", -10, S::Created, 0}, Case{"open", -4, S::PartiallyFilled, 0.0006},
                          Case{"OPEN", 0, S::PartiallyFilled, 0.001}, Case{"_new", -10, S::Created, 0},
                          Case{"_update", -4, S::PartiallyFilled, 0.0006}, Case{"filled", 0, S::Filled, 0.001},
                          Case{"poc", -10, S::Cancelled, 0}}) {
        SCOPED_TRACE(std::string(c.finish_as) + " left " + std::to_string(c.left));
        models::FuturesOrder order;
        order.contract = "BTC_USDT";
        order.finish_as = c.finish_as;
        order.size = -10;
        order.left = c.left;
        auto update = models::into_unified(order, ent::Exchange::GateIoLinear, models::Settlement::Usdt, linear);
        ASSERT_TRUE(update) << update.error();
        EXPECT_EQ(update->status, c.status);
        EXPECT_NEAR(update->filled_size, c.filled, 1e-12);
        EXPECT_EQ(update->side, ent::order::OrderSide::Sell);
    }
}

// USDT-settled positions are contracts of the multiplier, their side from
// the mode (a one-way position of size 0 is a long of nothing); BTC-settled
// positions keep the signed size in contracts, need no symbol information,
// and take "hedge" by the sign as well as Gate.io's "dual_long" and
// "dual_short". A mode Gate.io adds is one-way, by the size's sign. The
// value is in the settlement currency at the entry price: USDT, or BTC for
// the one-USD contracts (3 at 20000 are 0.00015 BTC).
TEST(GateIoConversions, PositionsFollowTheirSettlement) {
    using Side = ent::position::PositionSide;
    const auto linear = symbols_of("BTC_USDT", {"BTC", "USDT"}, 0.0001);
    struct PositionCase {
        models::Settlement settlement;
        const char* mode;
        double size;
        std::optional<Side> side;
        double quantity;
        double value;
    };
    const auto usdt = models::Settlement::Usdt;
    const auto btc = models::Settlement::Btc;
    const PositionCase positions[] = {{usdt, "single", 3, Side::OneWayLong, 0.0003, 6},
                                      {usdt, "single", -3, Side::OneWayShort, 0.0003, 6},
                                      {usdt, "single", 0, Side::OneWayLong, 0, 0},
                                      {usdt, "dual_long", -3, Side::HedgeLong, 0.0003, 6},
                                      {usdt, "dual_short", 3, Side::HedgeShort, 0.0003, 6},
                                      {usdt, "hedge", 3, Side::HedgeLong, 0.0003, 6},
                                      {usdt, "Single", -3, Side::OneWayShort, 0.0003, 6},
                                      {btc, "single", -3, Side::OneWayShort, -3, 0.00015},
                                      {btc, "single", 0, Side::OneWayLong, 0, 0},
                                      {btc, "hedge", 3, Side::HedgeLong, 3, 0.00015},
                                      {btc, "hedge", -3, Side::HedgeShort, -3, 0.00015},
                                      {btc, "dual_short", -3, Side::HedgeShort, -3, 0.00015},
                                      {btc, "portfolio", 3, Side::OneWayLong, 3, 0.00015}};
    for (const auto& c : positions) {
        SCOPED_TRACE(std::string(c.settlement == usdt ? "usdt " : "btc ") + c.mode + " " + std::to_string(c.size));
        models::FuturesPosition position;
        position.contract = c.settlement == usdt ? "BTC_USDT" : "BTC_USD";
        position.mode = c.mode;
        position.size = c.size;
        position.entry_price = 20000;
        const auto exchange = c.settlement == usdt ? ent::Exchange::GateIoLinear : ent::Exchange::GateIoInverse;
        // The BTC-settled conversion looks nothing up: an empty map will do.
        auto converted =
            models::into_unified(position, exchange, c.settlement, c.settlement == usdt ? linear : decltype(linear){});
        ASSERT_EQ(converted.has_value(), c.side.has_value());
        if (!converted) {
            EXPECT_EQ(converted.error().message(), std::string("Unknown position mode: ") + c.mode);
            continue;
        }
        EXPECT_EQ(converted->position_side, *c.side);
        EXPECT_DOUBLE_EQ(converted->quantity, c.quantity);
        EXPECT_DOUBLE_EQ(converted->value, c.value);
        EXPECT_EQ(converted->symbol, c.settlement == usdt ? ent::CurrencyPair("BTC", "USDT") : ent::CurrencyPair("BTC", "USD"));
        EXPECT_EQ(converted->exchange, exchange);
    }
    // The USDT-settled lookup comes first.
    models::FuturesPosition unknown;
    unknown.contract = "NOPE_USDT";
    unknown.mode = "hedge";
    auto refused = models::into_unified(unknown, ent::Exchange::GateIoLinear, usdt, linear);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Cannot find symbol info for NOPE_USDT in exchange gate_io_linear");
}

TEST(GateIoConversions, RecordsReadAsGateIoWritesThem) {
    // A spot level's quantity as a JSON number fails the whole message.
    EXPECT_FALSE(vx_core::json::from_str<models::SpotBookMessage>(
        R"({"time":1,"time_ms":1,"channel":"spot.order_book_update","event":"update","result":{"t":1,"e":"depthUpdate","E":1,"s":"BTC_USDT","U":1,"u":2,"b":[["0.5",0.1]],"a":[]}})"));
    // Both keys of one field are a repeated field.
    EXPECT_FALSE(vx_core::json::from_str<models::SpotTradeMessage>(
        R"({"time":1,"time_ms":1,"timeMs":1,"channel":"spot.trades","event":"update","result":{"id":1,"create_time":1,"create_time_ms":"1.5","side":"buy","currency_pair":"BTC_USDT","amount":"1","price":"1"}})"));
    // Private pushes may carry no records.
    auto empty = vx_core::json::from_str<models::FuturesOrderMessage>(
        R"({"time":1,"time_ms":1,"channel":"futures.orders","event":"update","result":null})");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->data.has_value());
    // An acknowledgement is not a push of the channel.
    EXPECT_FALSE(vx_core::json::from_str<models::FuturesOrderMessage>(
        R"({"time":1,"time_ms":1,"channel":"futures.orders","event":"subscribe","result":{"status":"success"}})"));
}

// --- against the fake -------------------------------------------------------------

class GateIoStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_gateio().reset();
        gateio_streams::route_streams();
    }

    template <typename Config>
    Config config(ent::Environment environment) {
        Config c;
        c.subscription.timeout = std::chrono::seconds(3);
        c.subscription.login_timeout = std::chrono::seconds(3);
        c.reconnect.retry_schedule = [] { return std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(20)); };
        c.cache = cache;
        c.environment = environment;
        if constexpr (requires { c.api_key; }) {
            c.api_key = std::string(kKey);
            c.api_secret = std::string(kSecret);
        }
        return c;
    }

    std::size_t requests_to(std::string_view path) {
        std::size_t n = 0;
        for (const auto& r : fake_gateio().requests())
            n += r.as_object().at("path").as_string() == path ? 1 : 0;
        return n;
    }

    static std::size_t holders(std::string_view topic) { return gateio_streams::holders(topic); }
    static std::vector<std::string> received_texts() { return gateio_streams::received_texts(); }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache = gateio_test::new_cache();
};

// The wallet of the USDT-settled futures is polled over REST; when its
// consumer drops the receiver the polling ends with it.
TEST_F(GateIoStreamsTest, ThePolledWalletStopsWithItsConsumer) {
    using Client = vx_exchanges::gateio::linear::ws::private_::client::Client;
    auto client = run(Client::create(config<gws::PrivateConfig>(ent::Environment::Testnet)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    (*client)->set_wallet_period(std::chrono::milliseconds(30));
    const std::string_view path = "/api/v4/unified/accounts";
    auto wallet = run((*client)->unified_wallet());
    ASSERT_TRUE(wallet.has_value());
    ASSERT_TRUE(next(*wallet));
    ASSERT_TRUE(next(*wallet)); // it goes on polling while someone listens
    const auto while_listened = requests_to(path);
    EXPECT_GE(while_listened, 2u);
    { auto gone = std::move(*wallet); }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto after_drop = requests_to(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // ten periods
    EXPECT_EQ(requests_to(path), after_drop);
    EXPECT_LE(after_drop, while_listened + 2);
}

// A failed poll is logged and the next one still delivers.
TEST_F(GateIoStreamsTest, AFailedPollIsLoggedAndPollingGoesOn) {
    using Client = vx_exchanges::gateio::linear::ws::private_::client::Client;
    auto client = run(Client::create(config<gws::PrivateConfig>(ent::Environment::Testnet)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    (*client)->set_wallet_period(std::chrono::milliseconds(30));
    vx_core::log::ScopedCapture capture;
    fake_gateio().command({{"cmd", "script"},
                           {"path", "/api/v4/unified/accounts"},
                           {"fault", {{"label", "SERVER_ERROR"}, {"status", 500}}}});
    auto wallet = run((*client)->unified_wallet());
    ASSERT_TRUE(wallet.has_value());
    ASSERT_TRUE(next(*wallet));
    EXPECT_TRUE(capture.sink().contains("Failed to receive unified wallet response from restful loop"));
}

// Two streams of one channel on one connection: dropping the first
// unsubscribes its pair alone, and the second goes on.
TEST_F(GateIoStreamsTest, UnsubscribingOnePairKeepsTheOther) {
    using Client = vx_exchanges::gateio::spot::ws::public_::client::Client;
    auto client = run(Client::create(config<gws::PublicConfig>(ent::Environment::Mainnet)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    using vx_core::domain::exchanges::market_data::SymbolSubscription;
    auto btc = run((*client)->unified_order_book({SymbolSubscription{{"BTC", "USDT"}, std::nullopt}}));
    auto eth = run((*client)->unified_order_book({SymbolSubscription{{"ETH", "USDT"}, std::nullopt}}));
    ASSERT_TRUE(btc && eth);
    ASSERT_EQ(holders("spot.order_book_update.BTC_USDT"), 1u);
    ASSERT_EQ(holders("spot.order_book_update.ETH_USDT"), 1u);
    { auto gone = std::move(*btc); }
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return holders("spot.order_book_update.BTC_USDT") == 0; }));
    EXPECT_EQ(holders("spot.order_book_update.ETH_USDT"), 1u);
    bool named = false;
    for (const auto& text : received_texts()) {
        if (text.find(R"("event":"unsubscribe")") == std::string::npos)
            continue;
        EXPECT_NE(text.find(R"("payload":["BTC_USDT","100ms"])"), std::string::npos) << text;
        named = true;
    }
    EXPECT_TRUE(named);
    auto reply = fake_gateio().command(
        {{"cmd", "stream_push"},
         {"path", "/ws/v4/"},
         {"topic", "spot.order_book_update.ETH_USDT"},
         {"message", boost::json::parse(R"({"time":1700000000,"time_ms":1700000000000,"channel":"spot.order_book_update",
             "event":"update","result":{"t":1700000000000,"e":"depthUpdate","E":1700000000,"s":"ETH_USDT","U":1,"u":2,
             "b":[["2000.5","3"]],"a":[]}})")}});
    EXPECT_EQ(reply.at("reached").as_int64(), 1);
    auto book = next(*eth);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->symbol, ent::CurrencyPair("ETH", "USDT"));
}

// Orders placed through the REST interface come back on the private stream;
// the signed frames that subscribed never reach a log line.
TEST_F(GateIoStreamsTest, OrdersPlacedOverRestArriveAndNoAuthIsLogged) {
    vx_core::log::ScopedCapture capture;
    using Client = vx_exchanges::gateio::spot::ws::private_::client::Client;
    auto client = run(Client::create(config<gws::PrivateConfig>(ent::Environment::Mainnet)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    auto rest = run(vx_exchanges::gateio::spot::rest::client::Client::create(gateio_test::config_for(cache)));
    ASSERT_TRUE(rest.has_value());
    ent::order::OrderRequest request;
    request.currency_pair = {"BTC", "USDT"};
    request.side = ent::order::OrderSide::Buy;
    request.order_type = ent::order::OrderType::limit();
    request.time_in_force = ent::order::TimeInForce::GTC;
    request.quantity = 0.01;
    request.price = 25000;
    auto placed = run((*rest)->unified_create_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    auto update = next(*orders);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->exchange_order_id, placed->exchange_order_id.value);
    EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
    EXPECT_EQ(update->side, ent::order::OrderSide::Buy);
    EXPECT_DOUBLE_EQ(update->size, 0.01);
    gateio_streams::expect_logged_without_auth(capture, "spot.orders");
}

// The futures account channels name the account's user id first, as Gate.io
// documents ([user id, contract]); the client reads it from the futures
// account, and the fake refuses any other payload. A fill placed over REST
// then arrives as its order and its position. The connection asks for
// decimal sizes on its upgrade, as the REST client does: half a contract
// filled arrives as half a contract, not cut to none.
TEST_F(GateIoStreamsTest, FuturesAccountChannelsNameTheUserIdOfTheAccount) {
    fake_gateio().command({{"cmd", "set_decimal_contract"}, {"contract", "ETH_USDT"}, {"size_min", "0.1"}});
    using Client = vx_exchanges::gateio::linear::ws::private_::client::Client;
    auto client = run(Client::create(config<gws::PrivateConfig>(ent::Environment::Testnet)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    EXPECT_EQ(requests_to("/api/v4/futures/usdt/accounts"), 1u);
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    auto positions = run((*client)->unified_positions());
    ASSERT_TRUE(positions.has_value()) << positions.error();

    auto rest = run(vx_exchanges::gateio::linear::rest::client::Client::create(
        gateio_test::config_for(cache, ent::Environment::Testnet)));
    ASSERT_TRUE(rest.has_value());
    auto account = run((*rest)->get_futures_account());
    ASSERT_TRUE(account.has_value());
    const std::string payload = R"("payload":[")" + vx_exchanges::kit::decimal_text(account->user) + R"(","!all"])";
    std::size_t named = 0;
    for (const auto& text : received_texts()) {
        if (text.find(R"("event":"subscribe")") != std::string::npos &&
            (text.find(R"("channel":"futures.orders")") != std::string::npos ||
             text.find(R"("channel":"futures.positions")") != std::string::npos)) {
            EXPECT_NE(text.find(payload), std::string::npos) << text;
            ++named;
        }
    }
    EXPECT_EQ(named, 2u);
    EXPECT_EQ(holders("futures.orders.!all"), 1u);
    EXPECT_EQ(holders("futures.positions.!all"), 1u);

    ent::order::OrderRequest request;
    request.currency_pair = {"BTC", "USDT"};
    request.side = ent::order::OrderSide::Buy;
    request.order_type = ent::order::OrderType::market();
    request.quantity = 0.0003;
    auto placed = run((*rest)->unified_create_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    auto update = next(*orders);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->exchange_order_id, placed->exchange_order_id.value);
    auto position = next(*positions);
    ASSERT_TRUE(position);
    ASSERT_EQ(position->size(), 1u);
    EXPECT_EQ(position->front().position_side, ent::position::PositionSide::OneWayLong);
    EXPECT_DOUBLE_EQ(position->front().quantity, 0.0003);

    request.currency_pair = {"ETH", "USDT"};
    request.side = ent::order::OrderSide::Sell;
    request.quantity = 0.005; // half a contract of 0.01 ETH
    placed = run((*rest)->unified_create_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    update = next(*orders);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->exchange_order_id, placed->exchange_order_id.value);
    EXPECT_EQ(update->status, ent::order::OrderStatus::Filled);
    EXPECT_DOUBLE_EQ(update->size, 0.005);
    EXPECT_DOUBLE_EQ(update->filled_size, 0.005);
    position = next(*positions);
    ASSERT_TRUE(position);
    ASSERT_EQ(position->size(), 1u);
    EXPECT_EQ(position->front().symbol, ent::CurrencyPair("ETH", "USDT"));
    EXPECT_EQ(position->front().position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_DOUBLE_EQ(position->front().quantity, 0.005);
}

// Gate.io pushes a new trigger order, and may trigger it and fill the order
// it places, before the placement's reply names it (the fake answers 100 ms
// after its pushes): the listener tells the stop under its client order id
// all the same, each step once and in order, and nothing of it as nobody's.
TEST_F(GateIoStreamsTest, AStopPushedBeforeItsReplyIsToldUnderItsOwnId) {
    using Status = ent::order::OrderStatus;
    using Client = vx_exchanges::gateio::linear::ws::private_::client::Client;
    auto client = run(Client::create(config<gws::PrivateConfig>(ent::Environment::Testnet)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    auto rest = run(vx_exchanges::gateio::linear::rest::client::Client::create(
        gateio_test::config_for(cache, ent::Environment::Testnet)));
    ASSERT_TRUE(rest.has_value());
    fake_gateio().command({{"cmd", "set_mark_price"}, {"contract", "BTC_USDT"}, {"price", "29400"}});
    struct Case {
        const char* name;
        boost::json::object fault;
        std::vector<Status> told;
    };
    const Case cases[] = {
        {"waiting", {{"reply_after_s", 0.1}}, {Status::Untriggered}},
        {"fired, the trigger order pushed first",
         {{"reply_after_s", 0.1}, {"fire", true}, {"first", "autoorders"}},
         {Status::Untriggered, Status::Triggered, Status::Filled}},
        {"fired, the placed order pushed first",
         {{"reply_after_s", 0.1}, {"fire", true}, {"first", "orders"}},
         {Status::Untriggered, Status::Triggered, Status::Filled}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boost::json::object fault = c.fault;
        fault["method"] = "POST";
        fake_gateio().command({{"cmd", "script"}, {"path", "/api/v4/futures/usdt/price_orders"}, {"fault", fault}});
        ent::order::OrderRequest stop;
        stop.currency_pair = {"BTC", "USDT"};
        stop.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Down, 29500);
        stop.side = ent::order::OrderSide::Sell;
        stop.quantity = 0.01;
        stop.client_order_id = ent::order::ClientOrderId("t-early-" + std::to_string(++n));
        auto placed = run((*rest)->place_order(stop));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        std::vector<Status> told;
        while (told.size() < c.told.size()) {
            auto update = next(*orders, std::chrono::seconds(2));
            ASSERT_TRUE(update) << "told so far: " << told.size();
            EXPECT_EQ(update->client_order_id, stop.client_order_id->value);
            EXPECT_EQ(update->exchange_order_id, placed->exchange_order_id.value);
            told.push_back(update->status);
        }
        EXPECT_EQ(told, c.told);
        EXPECT_FALSE(next(*orders, std::chrono::milliseconds(150))) << "told once";
    }
}

// Without the user id the futures channels cannot be followed: a futures
// account that cannot be read is logged, and Gate.io's refusal of the
// channel without it reaches the listener that asks.
TEST_F(GateIoStreamsTest, AnUnreadableFuturesAccountIsLoggedAndTheVenuesRefusalReachesTheListener) {
    using Client = vx_exchanges::gateio::inverse::ws::private_::client::Client;
    vx_core::log::ScopedCapture capture;
    fake_gateio().command({{"cmd", "script"},
                           {"path", "/api/v4/futures/btc/accounts"},
                           {"fault", {{"label", "FORBIDDEN"}, {"status", 403}}}});
    auto client = run(Client::create(config<gws::PrivateConfig>(ent::Environment::Testnet)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    const auto warned = capture.sink().find("Unable to read the futures account for its user id");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].level, vx_core::log::Level::Warn);
    EXPECT_EQ(warned[0].target, "vx_exchanges::gateio::inverse::ws::private::client");
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_FALSE(orders.has_value());
    const auto refusal = vx_core::domain::exchanges::listener::to_string(orders.error());
    EXPECT_NE(refusal.find("payload must be [user id, contract]"), std::string::npos) << refusal;
}

// The public clients log their address once, under their own module, before
// connecting; an environment without a stream logs nothing.
TEST_F(GateIoStreamsTest, PublicClientsLogTheAddressTheyConnectTo) {
    {
        vx_core::log::ScopedCapture capture;
        using Client = vx_exchanges::gateio::linear::ws::public_::client::Client;
        auto client = run(Client::create(config<gws::PublicConfig>(ent::Environment::Testnet)));
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        const auto lines = capture.sink().find("Connecting to wss://");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].target, "vx_exchanges::gateio::linear::ws::public::client");
        EXPECT_EQ(lines[0].level, vx_core::log::Level::Info);
        EXPECT_EQ(lines[0].text, "Connecting to " + run((*client)->base_url()));
        // The futures client keeps its REST client for the funding rates.
        EXPECT_NE((*client)->rest_client(), nullptr);
    }
    {
        vx_core::log::ScopedCapture capture;
        using Client = vx_exchanges::gateio::spotmargin::ws::public_::client::Client;
        auto client = run(Client::create(config<gws::PublicConfig>(ent::Environment::Mainnet)));
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        const auto lines = capture.sink().find("Connecting to wss://");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].target, "vx_exchanges::gateio::spotmargin::ws::public::client");
        // Spot and spot margin let theirs go once the symbols are read.
        EXPECT_EQ((*client)->rest_client(), nullptr);
        EXPECT_FALSE((*client)->symbol_info().empty());
    }
    using Client = vx_exchanges::gateio::spot::ws::public_::client::Client;
    {
        // Gate.io's test network has a spot stream of its own.
        vx_core::log::ScopedCapture capture;
        auto client = run(Client::create(config<gws::PublicConfig>(ent::Environment::Testnet)));
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        const auto lines = capture.sink().find("Connecting to wss://");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].text.find("ws-testnet.gate.com"), std::string::npos) << lines[0].text;
        EXPECT_NE(lines[0].text.find("/v4/ws/spot"), std::string::npos) << lines[0].text;
    }
    vx_core::log::ScopedCapture capture;
    auto refused = run(Client::create(config<gws::PublicConfig>(ent::Environment::Demo)));
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(capture.sink().contains("Connecting to"));
}

// An account stream reads the pushes of its own channel only: answers,
// pongs and other channels' pushes pass unread, so a push of its channel
// that cannot be read is reported as such, and the stream goes on.
TEST_F(GateIoStreamsTest, AnAccountStreamReadsOnlyThePushesOfItsChannel) {
    using Client = vx_exchanges::gateio::linear::ws::private_::client::Client;
    auto client = run(Client::create(config<gws::PrivateConfig>(ent::Environment::Testnet)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    vx_core::log::ScopedCapture capture;
    auto orders = run((*client)->listen_orders());
    ASSERT_TRUE(orders.has_value());
    auto positions = run((*client)->listen_positions());
    ASSERT_TRUE(positions.has_value());
    const auto push = [](std::string_view channel, std::string_view record) {
        return fake_gateio().command(
            {{"cmd", "stream_push"},
             {"path", "/v4/ws/futures/usdt"},
             {"topic", std::string(channel) + ".!all"},
             {"message", boost::json::parse(R"({"time":1700000000,"time_ms":1700000000000,"channel":")" +
                                            std::string(channel) + R"(","event":"update","result":[)" +
                                            std::string(record) + "]}")}});
    };
    const std::string position = R"({"contract":"BTC_USDT","cross_leverage_limit":0,"entry_price":100,
        "history_pnl":0,"history_point":0,"last_close_pnl":0,"leverage":10,"leverage_max":100,"liq_price":1,
        "maintenance_rate":0.005,"margin":1,"mode":"single","realised_pnl":0,"realised_point":0,"risk_limit":100,
        "size":"2","time":1700000000,"time_ms":1700000000000,"user":"1"})";
    EXPECT_EQ(push("futures.positions", position).at("reached").as_int64(), 1);
    auto read = next(*positions);
    ASSERT_TRUE(read && read->data && read->data->size() == 1);
    EXPECT_EQ(read->data->front().size, 2.0);
    // Neither the answers nor the position push were taken for orders.
    EXPECT_FALSE(capture.sink().contains("Failed to deserialize"));
    EXPECT_EQ(push("futures.orders", R"({"contract":"BTC_USDT","size":"many"})").at("reached").as_int64(), 1);
    // The kit names the channel of a record it cannot read.
    ASSERT_TRUE(vx_core::testing::wait_until([&] {
        return capture.sink().contains("Unreadable record on channel futures.orders");
    }));
    EXPECT_FALSE(capture.sink().contains("Unreadable record on channel futures.positions"));
}

} // namespace

// Gate.io has no login: each private request carries its own signature, and
// Gate.io refuses a signed subscription whose key it does not take. Refused
// again after a reconnection, the subscription is retried until Gate.io takes
// it, and the orders go on; refused for longer than the limit, the stream
// ends with Gate.io's text instead of listening to nothing.
TEST_F(GateIoStreamsTest, ASignedResubscriptionRefusedAfterAReconnectionIsRetriedOrEndsTheStream) {
    using Client = vx_exchanges::gateio::linear::ws::private_::client::Client;
    struct Case {
        const char* label;
        std::optional<int> times; // none: until told otherwise
    };
    for (const Case& c : {Case{"refused twice", 2}, Case{"refused for good", std::nullopt}}) {
        SCOPED_TRACE(c.label);
        fake_gateio().reset();
        gateio_streams::route_streams();
        vx_core::log::ScopedCapture capture;
        auto settings = config<gws::PrivateConfig>(ent::Environment::Testnet);
        settings.reconnect.refusal_limit = c.times ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(200);
        auto client = run(Client::create(std::move(settings)));
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        auto orders = run((*client)->listen_unified_orders({{}}));
        ASSERT_TRUE(orders.has_value());
        ASSERT_EQ(holders("futures.orders.!all"), 1u);

        boost::json::object refuse{{"cmd", "stream_refuse_login"}, {"ret_msg", "invalid key: refused for the test"}};
        if (c.times)
            refuse["times"] = *c.times;
        else
            refuse["times"] = nullptr;
        const auto connections = [] {
            return fake_gateio().command({{"cmd", "stream_state"}}).at("connections").as_int64();
        };
        const auto before = connections();
        fake_gateio().command(refuse);
        fake_gateio().command({{"cmd", "stream_drop"}, {"path", "/v4/ws/futures/usdt"}});
        if (c.times) {
            // Two refused connections, then one that is let in.
            ASSERT_TRUE(vx_core::testing::wait_until(
                [&] { return connections() >= before + 3 && holders("futures.orders.!all") == 1; }));
            EXPECT_GE(capture.sink().find("invalid key: refused for the test").size(), 2u);
            fake_gateio().command(
                {{"cmd", "stream_push"},
                 {"path", "/v4/ws/futures/usdt"},
                 {"topic", "futures.orders.!all"},
                 {"message", boost::json::parse(R"({"time":1700000000,"time_ms":1700000000000,"channel":"futures.orders",
                    "event":"update","result":[{"contract":"BTC_USDT","create_time":1700000000,
                    "create_time_ms":1700000000000,"fill_price":0,"finish_as":"_new","finish_time":1700000000,
                    "finish_time_ms":1700000000005,"iceberg":0,"id":93496,"is_close":false,"is_liq":false,
                    "is_reduce_only":false,"left":-40,"mkfr":-0.00025,"price":65000.5,"refr":0,"refu":0,
                    "size":-100,"status":"open","text":"t-my-order","tif":"gtc","tkfr":0.0005,"user":"110xxxxx"}]})")}});
            auto update = next(*orders);
            ASSERT_TRUE(update);
            EXPECT_EQ(update->exchange_order_id, "93496");
            EXPECT_FALSE(orders->failure().has_value());
        } else {
            ASSERT_TRUE(vx_core::testing::wait_until([&] { return orders->failure().has_value(); }));
            EXPECT_NE(orders->failure()->find("invalid key: refused for the test"), std::string::npos)
                << *orders->failure();
            EXPECT_FALSE(next(*orders, std::chrono::milliseconds(50)));
        }
        EXPECT_FALSE(capture.sink().contains(kSecret));
    }
}
