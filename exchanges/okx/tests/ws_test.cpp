#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "okx/common/message_builder.hpp"
#include "okx/common/rest.hpp"
#include "okx/linear/rest/client.hpp"
#include "okx/common/ws_models.hpp"
#include "vx_core/log/capture.hpp"

// The private-stream message builder (frames, login signature under a fixed
// clock, acknowledgements) and the records of the private order and
// position pushes with their conversions.

namespace {

namespace okx = vx_exchanges::okx;
namespace ent = vx_core::domain::exchanges::entities;
using okx::message_builder::Frame;
using okx::message_builder::MessageBuilderOkx;
using okx::message_builder::SubscriptionMessage;

static_assert(vx_core::client::ws::messages::MessageBuilder<MessageBuilderOkx>);
static_assert(vx_core::client::ws::messages::ConfirmsLogin<MessageBuilderOkx>);

std::uint64_t fixed_clock() noexcept { return 1709622489123; }

MessageBuilderOkx builder(ent::Environment environment = ent::Environment::Mainnet) {
    return MessageBuilderOkx(environment, "test-key", "test-secret", "test-passphrase", okx::API::Spot,
                             okx::Mode::WebsocketPrivate, &fixed_clock);
}

SubscriptionMessage subscription(std::string topic, std::map<std::string, std::string> params) {
    return SubscriptionMessage{std::move(topic), ent::CurrencyPair("BTC", "USDT"), std::move(params)};
}

TEST(OkxMessageBuilder, EndpointsByEnvironment) {
    EXPECT_EQ(*builder().endpoint(), "wss://wsaws.okx.com:8443/ws/v5/private");
    EXPECT_EQ(*builder(ent::Environment::Demo).endpoint(), "wss://wspap.okx.com:8443/ws/v5/private?brokerId=9999");
    auto refused = builder(ent::Environment::Testnet).endpoint();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "not implemented: Testnet is not supported on OKX");
    // The business stream's builder logs in alike.
    const auto business = builder(ent::Environment::Demo).on_business_stream();
    EXPECT_EQ(*business.endpoint(), "wss://wspap.okx.com:8443/ws/v5/business?brokerId=9999");
    EXPECT_EQ(*builder().on_business_stream().endpoint(), "wss://wsaws.okx.com:8443/ws/v5/business");
    EXPECT_EQ(business.login_text(1709622489), builder(ent::Environment::Demo).login_text(1709622489));
}

TEST(OkxMessageBuilder, LoginFrameIsSignedOverTheSeconds) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    const auto b = builder();
    auto login = b.build_auth();
    ASSERT_TRUE(login.has_value() && login->has_value());
    EXPECT_EQ((*login)->payload(),
              R"({"args":[{"apiKey":"test-key","passphrase":"test-passphrase",)"
              R"("sign":"qudutOGbpi0odaLU/XItabeYTygc0wgaE29zhjExggQ=","timestamp":"1709622489"}],"op":"login"})");
    // A second later the stamp and signature change.
    EXPECT_NE(b.login_text(1709622490), b.login_text(1709622489));
    EXPECT_EQ(b.login_text(1709622489), (*login)->payload());
    // Other tests' streams of this process may log meanwhile: what matters is
    // that no line carries the secret, the passphrase or the signature.
    for (const auto& record : capture.sink().records()) {
        for (const char* secret : {"test-secret", "test-passphrase", "qudutOGbpi0odaLU"})
            EXPECT_EQ(record.text.find(secret), std::string::npos) << record.text;
    }
    EXPECT_EQ(okx::message_builder::debug_string(b).find("test-secret"), std::string::npos);
    EXPECT_EQ(okx::message_builder::debug_string(b).find("test-passphrase"), std::string::npos);
    EXPECT_EQ(b.build_heartbeat()->payload(), "ping");
}

TEST(OkxMessageBuilder, SubscriptionFramesInKeyOrder) {
    const auto b = builder();
    struct Row {
        SubscriptionMessage subscription;
        std::string subscribe;
    };
    const std::vector<Row> rows{
        // The id is the same for the same argument, so OKX's answer names its request.
        {subscription("orders", {}), R"({"args":[{"channel":"orders"}],"id":"s13b95f6c50cf7262","op":"subscribe"})"},
        {subscription("orders", {{"instType", "SPOT"}, {"instId", "BTC-USDT"}}),
         R"({"args":[{"channel":"orders","instId":"BTC-USDT","instType":"SPOT"}],"id":"sda091742a42c5b73",)"
         R"("op":"subscribe"})"},
        {subscription("orders", {{"channel", "positions"}, {"algoId", "1"}}),
         R"({"args":[{"algoId":"1","channel":"positions"}],"id":"s01f0c52e8eb59373","op":"subscribe"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.subscribe);
        EXPECT_EQ(b.build_subscription(row.subscription)->payload(), row.subscribe);
    }
    EXPECT_EQ(b.build_unsubscription(rows[0].subscription)->payload(),
              R"({"args":[{"channel":"orders"}],"id":"u13b95f6c50cf7262","op":"unsubscribe"})");
}

TEST(OkxMessageBuilder, AcknowledgementsMatchTheirArgument) {
    const auto b = builder();
    const auto orders = subscription("orders", {{"instType", "SPOT"}});
    EXPECT_TRUE(b.verify_subscription(
        orders, Frame::text(R"({"event":"subscribe","arg":{"channel":"orders","instType":"SPOT"},"connId":"a"})")));
    EXPECT_FALSE(b.verify_subscription(
        orders, Frame::text(R"({"event":"subscribe","arg":{"channel":"positions","instType":"SPOT"}})")));
    EXPECT_FALSE(b.verify_subscription(orders, Frame::text(R"({"event":"error","code":"60012","msg":"Invalid"})")));
    EXPECT_FALSE(b.verify_subscription(orders, Frame::text("pong")));
    EXPECT_TRUE(b.verify_unsubscription(
        orders, Frame::text(R"({"event":"unsubscribe","arg":{"channel":"orders","instType":"SPOT"}})")));
    EXPECT_TRUE(b.verify_auth(Frame::text(R"({"event":"login","code":"0","msg":"","connId":"a"})")));
    EXPECT_FALSE(b.verify_auth(Frame::text(R"({"event":"error","code":"60009","msg":"Login failed."})")));
}

constexpr std::string_view kOrderFields =
    R"("accFillSz":"2","amendResult":"","avgPx":"0","cTime":"1709622489123","category":"normal","ccy":"",)"
    R"("clOrdId":"c1","code":"0","execType":"","fee":"0","feeCcy":"USDT","fillFee":"0","fillFeeCcy":"",)"
    R"("fillNotionalUsd":"","fillPx":"","fillSz":"0","fillTime":"","instId":"ETH-USDT-SWAP","instType":"SWAP",)"
    R"("lever":"10","msg":"","notionalUsd":"","ordId":"o1","ordType":"post_only","pnl":"0","posSide":"LONG",)"
    R"("px":"2000","rebate":"0","rebateCcy":"USDT","reduceOnly":"false","reqId":"","side":"buy",)"
    R"("slOrdPx":"","slTriggerPx":"","slTriggerPxType":"","source":"","state":"partially_filled","sz":"7",)"
    R"("tag":"","tdMode":"cross","tgtCcy":"","tpOrdPx":"","tpTriggerPx":"","tpTriggerPxType":"","tradeId":"",)"
    R"("quickMgnType":"","uTime":"1709622490123","extra":{"nested":[1]})";

std::string order_frame(std::string_view fields) {
    return std::string(R"({"arg":{"channel":"orders","instType":"SWAP","uid":"77"},"data":[{)") + std::string(fields) +
           "}]}";
}

vx_core::domain::exchanges::SymbolInfoMap symbols(std::string id, std::optional<double> multiplier,
                                                  std::uint8_t decimals) {
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair("ETH", "USDT");
    info.quanto_multiplier = multiplier;
    info.quantity_precision = decimals;
    return {{std::move(id), info}};
}

TEST(OkxOrderPush, ReadsAndConverts) {
    auto frame = vx_core::json::from_str<okx::ws_models::Response<okx::ws_models::Order>>(order_frame(kOrderFields));
    ASSERT_TRUE(frame.has_value()) << frame.error().to_string();
    ASSERT_EQ(frame->data.size(), 1u);
    EXPECT_EQ(frame->arg.uid, "77");
    EXPECT_FALSE(frame->arg.symbol.has_value());
    const auto& order = frame->data.front();
    EXPECT_FALSE(order.amend_result.has_value());
    EXPECT_FALSE(order.fill_price.has_value());
    auto update = okx::ws_models::into_unified(order, ent::Exchange::OkxLinear, symbols("ETH-USDT-SWAP", 0.5, 0));
    ASSERT_TRUE(update.has_value()) << update.error();
    // 7 contracts of 0.5, 2 of them filled.
    EXPECT_EQ(update->size, 3.5);
    EXPECT_EQ(update->filled_size, 1);
    EXPECT_EQ(update->remain_size, 2.5);
    EXPECT_EQ(update->price, 2000);
    EXPECT_EQ(update->time_in_force, ent::order::TimeInForce::PostOnly);
    EXPECT_EQ(update->order_type, ent::order::OrderType::limit());
    EXPECT_EQ(update->status, ent::order::OrderStatus::PartiallyFilled);
    EXPECT_TRUE(update->is_hedge_mode);
    EXPECT_EQ(update->symbol, ent::CurrencyPair("ETH", "USDT"));

    auto inverse = okx::ws_models::into_unified(order, ent::Exchange::OkxInverse, symbols("ETH-USDT-SWAP", 100, 0));
    ASSERT_TRUE(inverse.has_value());
    // Contracts of 100 USD, in USD as inverse orders are placed.
    EXPECT_EQ(inverse->size, 700);
    EXPECT_EQ(inverse->filled_size, 200);
    auto missing = okx::ws_models::into_unified(order, ent::Exchange::OkxLinear, {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "Cannot find symbol info for ETH-USDT-SWAP in exchange okx_linear");
}

// OKX charges a spot or margin order in the coin it receives, "fee"
// negative and cumulative for the order: a buy's in the base coin is the
// update's base fee; a sell's (the quote), a swap's (its margin coin) and a
// rebate (positive) take nothing from the coins bought.
TEST(OkxOrderPush, SpotFeesTakenFromTheBaseCoin) {
    const auto spot_fields = [](std::string side, std::string fee, std::string coin) {
        std::string fields(kOrderFields);
        const auto put = [&](std::string_view from, const std::string& to) {
            fields.replace(fields.find(from), from.size(), to);
        };
        put(R"("fee":"0","feeCcy":"USDT")", R"("fee":")" + fee + R"(","feeCcy":")" + coin + '"');
        put(R"("instId":"ETH-USDT-SWAP","instType":"SWAP")", R"("instId":"ETH-USDT","instType":"SPOT")");
        put(R"("side":"buy")", R"("side":")" + side + '"');
        put(R"("ordType":"post_only")", R"("ordType":"limit")");
        return fields;
    };
    struct Row {
        const char* name;
        std::string fields;
        ent::Exchange exchange;
        std::optional<double> base_fee;
    };
    const std::vector<Row> rows{
        {"a buy pays in the base coin", spot_fields("buy", "-0.002", "ETH"), ent::Exchange::OkxSpot, 0.002},
        {"on margin too", spot_fields("buy", "-0.002", "ETH"), ent::Exchange::OkxSpotMargin, 0.002},
        {"a sell pays in the quote coin", spot_fields("sell", "-4", "USDT"), ent::Exchange::OkxSpot, std::nullopt},
        {"a maker rebate", spot_fields("buy", "0.0001", "ETH"), ent::Exchange::OkxSpot, std::nullopt},
        {"nothing charged yet", spot_fields("buy", "0", "ETH"), ent::Exchange::OkxSpot, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto frame = vx_core::json::from_str<okx::ws_models::Response<okx::ws_models::Order>>(order_frame(row.fields));
        ASSERT_TRUE(frame.has_value()) << frame.error().to_string();
        auto update = okx::ws_models::into_unified(frame->data.front(), row.exchange, symbols("ETH-USDT", std::nullopt, 4));
        ASSERT_TRUE(update.has_value()) << update.error();
        EXPECT_EQ(update->base_fee, row.base_fee);
        EXPECT_EQ(update->filled_size, 2); // what OKX filled, fee or not
    }
    // A swap's fee is its margin coin's, whatever the coin is called.
    auto frame = vx_core::json::from_str<okx::ws_models::Response<okx::ws_models::Order>>(
        order_frame(std::string(kOrderFields).replace(std::string(kOrderFields).find(R"("fee":"0","feeCcy":"USDT")"),
                                                      25, R"("fee":"-0.002","feeCcy":"ETH")")));
    ASSERT_TRUE(frame.has_value()) << frame.error().to_string();
    auto swap = okx::ws_models::into_unified(frame->data.front(), ent::Exchange::OkxLinear, symbols("ETH-USDT-SWAP", 0.5, 0));
    ASSERT_TRUE(swap.has_value()) << swap.error();
    EXPECT_EQ(swap->base_fee, std::nullopt);
}

TEST(OkxOrderPush, RefusesWholeFrames) {
    const auto replace = [](std::string_view from, std::string_view to) {
        std::string text(kOrderFields);
        text.replace(text.find(from), from.size(), to);
        return order_frame(text);
    };
    const std::vector<std::pair<std::string, std::string>> rows{
        {"px as null", replace(R"("px":"2000")", R"("px":null)")},
        {"sz as a number", replace(R"("sz":"7")", R"("sz":7)")},
        {"sz missing", replace(R"("sz":"7",)", "")},
        {"ordId missing", replace(R"("ordId":"o1",)", "")},
        {"reduceOnly True", replace(R"("reduceOnly":"false")", R"("reduceOnly":"True")")},
        {"unknown state", replace(R"("state":"partially_filled")", R"("state":"sleeping")")},
        {"a subscription reply", R"({"event":"subscribe","arg":{"channel":"orders","uid":"1"}})"},
    };
    for (const auto& [name, text] : rows) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(vx_core::json::from_str<okx::ws_models::Response<okx::ws_models::Order>>(text).has_value());
    }
}

// Keys OKX documents as conditional, deprecated, for other instrument
// types or blank when there is none: their absence or blank never drops
// the order.
TEST(OkxOrderPush, ReadsWithoutConditionalKeys) {
    const auto replace = [](std::string_view from, std::string_view to) {
        std::string text(kOrderFields);
        text.replace(text.find(from), from.size(), to);
        return order_frame(text);
    };
    const std::vector<std::pair<std::string, std::string>> rows{
        {"tgtCcy missing", replace(R"("tgtCcy":"",)", "")},
        {"rebate missing", replace(R"("rebate":"0",)", "")},
        {"rebate blank", replace(R"("rebate":"0")", R"("rebate":"")")},
        {"quickMgnType missing", replace(R"("quickMgnType":"",)", "")},
        {"avgPx blank", replace(R"("avgPx":"0")", R"("avgPx":"")")},
        {"lever blank", replace(R"("lever":"10")", R"("lever":"")")},
        {"category missing", replace(R"("category":"normal",)", "")},
        {"fee blank", replace(R"("fee":"0","feeCcy")", R"("fee":"","feeCcy")")},
        {"amendResult missing", replace(R"("amendResult":"",)", "")},
    };
    for (const auto& [name, text] : rows) {
        SCOPED_TRACE(name);
        auto frame = vx_core::json::from_str<okx::ws_models::Response<okx::ws_models::Order>>(text);
        ASSERT_TRUE(frame.has_value()) << frame.error().to_string();
        auto update =
            okx::ws_models::into_unified(frame->data.front(), ent::Exchange::OkxLinear, symbols("ETH-USDT-SWAP", 0.5, 0));
        ASSERT_TRUE(update.has_value()) << update.error();
        EXPECT_EQ(update->size, 3.5);
        EXPECT_EQ(update->price, 2000);
        EXPECT_EQ(update->status, ent::order::OrderStatus::PartiallyFilled);
    }
}

constexpr std::string_view kPositionFields =
    R"("posSide":"net","instType":"SWAP","mgnMode":"cross","pos":"-150","baseBal":"","quoteBal":"",)"
    R"("baseBorrowed":"","baseInterest":"","quoteBorrowed":"","quoteInterest":"","availPos":"150","avgPx":"2000",)"
    R"("upl":"1.5","uplRatio":"","uplRatioLastPx":"0.1","instId":"ETH-USDT-SWAP","lever":"10",)"
    R"("pendingCloseOrdLiabVal":"","liqPx":"1500","markPx":"2001","idxPx":"2000","imr":"","margin":"",)"
    R"("mgnRatio":"","mmr":"1","interest":"","tradeId":"5","notionalUsd":"300","adl":"1","bizRefId":"",)"
    R"("bizRefType":"","ccy":"USDT","last":"2001","usdPx":"","deltaBS":"","spotInUseAmt":"","spotInUseCcy":"",)"
    R"("closeOrderAlgo":[{"slTriggerPx":"1"},{"algo_id":"9"}],"cTime":"1709622489123","uTime":"1709622489123",)"
    R"("pTime":"1709622489123")";

TEST(OkxPositionPush, ReadsAndConverts) {
    const std::string text =
        std::string(R"({"arg":{"channel":"positions","instType":"SWAP","uid":"77"},"data":[{)") +
        std::string(kPositionFields) + "}]}";
    auto frame = vx_core::json::from_str<okx::ws_models::PrivateWsResponse<okx::ws_models::Position>>(text);
    ASSERT_TRUE(frame.has_value()) << frame.error().to_string();
    const auto& position = frame->data.front();
    ASSERT_TRUE(position.close_order_algo.has_value());
    // OKX's docs write these keys in camel case.
    EXPECT_EQ(position.close_order_algo->at(0).sl_trigger_px, "1");
    EXPECT_EQ(position.close_order_algo->at(1).algo_id, "9");
    EXPECT_FALSE(position.pos_ccy.has_value());
    // 150 contracts of 0.1 ETH.
    auto unified = okx::ws_models::into_unified(position, ent::Exchange::OkxLinear, symbols("ETH-USDT-SWAP", 0.1, 1));
    ASSERT_TRUE(unified.has_value()) << unified.error();
    EXPECT_EQ(unified->quantity, -15);
    EXPECT_EQ(unified->position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_EQ(unified->margin, ent::position::PositionMargin::Cross);
    EXPECT_EQ(unified->initial_margin, 0.0);
    EXPECT_EQ(unified->value, 300);

    okx::ws_models::Position odd = position;
    odd.pos_side = "";
    EXPECT_EQ(okx::ws_models::into_unified(odd, ent::Exchange::OkxLinear, symbols("ETH-USDT-SWAP", 0.1, 2))
                  .error()
                  .message(),
              "invalid position side: ");
    odd.pos_qty = 0;
    odd.mgn_mode = "Cross";
    EXPECT_EQ(okx::ws_models::into_unified(odd, ent::Exchange::OkxLinear, symbols("ETH-USDT-SWAP", 0.1, 2))
                  .error()
                  .message(),
              "invalid trade mode: Cross");
    // A swap in net mode as OKX documents it: no deprecated balances,
    // "availPos" and "liqPx" blank.
    std::string documented = text;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {R"("baseBal":"",)", ""},
             {R"("quoteBal":"",)", ""},
             {R"("availPos":"150")", R"("availPos":"")"},
             {R"("liqPx":"1500")", R"("liqPx":"")"}})
        documented.replace(documented.find(from), from.size(), to);
    auto read = vx_core::json::from_str<okx::ws_models::PrivateWsResponse<okx::ws_models::Position>>(documented);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    auto converted =
        okx::ws_models::into_unified(read->data.front(), ent::Exchange::OkxLinear, symbols("ETH-USDT-SWAP", 0.1, 1));
    ASSERT_TRUE(converted.has_value()) << converted.error();
    EXPECT_EQ(converted->quantity, -15);
    EXPECT_EQ(converted->liquidation_price, 0.0);
    EXPECT_EQ(converted->leverage, 10.0);

    // "pos" and "posQty" name one field.
    std::string twice = text;
    twice.replace(twice.find(R"("pos":"-150")"), 12, R"("pos":"-150","posQty":"1")");
    EXPECT_FALSE(
        vx_core::json::from_str<okx::ws_models::PrivateWsResponse<okx::ws_models::Position>>(twice).has_value());
}

// An inverse swap's position is worth its USD in the settlement coin at the
// average open price; a linear swap's value stays OKX's "notionalUsd".
TEST(OkxPositionPush, InverseSwapValueIsInTheSettlementCoin) {
    struct Row {
        const char* name;
        ent::Exchange exchange;
        const char* pos;
        const char* avg_px;
        double quantity;
        double value;
    };
    const std::vector<Row> rows{
        {"3 contracts of 100 USD at 30000", ent::Exchange::OkxInverse, "3", "30000", 300, 0.01},
        {"a short is worth as much", ent::Exchange::OkxInverse, "-3", "30000", -300, 0.01},
        {"without avgPx, at the mark price", ent::Exchange::OkxInverse, "3", "", 300, 300 / 31000.0},
        {"flat", ent::Exchange::OkxInverse, "0", "", 0, 0},
        {"a linear swap keeps notionalUsd", ent::Exchange::OkxLinear, "3", "30000", 300, 300},
    };
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair("BTC", "USD");
    info.quanto_multiplier = 100;
    info.quantity_precision = 0;
    const vx_core::domain::exchanges::SymbolInfoMap btc_usd{{"BTC-USD-SWAP", info}};
    for (const auto& row : rows) {
        std::string fields(kPositionFields);
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {R"("pos":"-150")", fmt::format(R"("pos":"{}")", row.pos)},
                 {R"("avgPx":"2000")", fmt::format(R"("avgPx":"{}")", row.avg_px)},
                 {R"("markPx":"2001")", R"("markPx":"31000")"},
                 {R"("instId":"ETH-USDT-SWAP")", R"("instId":"BTC-USD-SWAP")"},
                 {R"("ccy":"USDT")", R"("ccy":"BTC")"}})
            fields.replace(fields.find(from), from.size(), to);
        const std::string text =
            std::string(R"({"arg":{"channel":"positions","instType":"SWAP","uid":"77"},"data":[{)") + fields + "}]}";
        auto frame = vx_core::json::from_str<okx::ws_models::PrivateWsResponse<okx::ws_models::Position>>(text);
        ASSERT_TRUE(frame.has_value()) << row.name << ": " << frame.error().to_string();
        auto unified = okx::ws_models::into_unified(frame->data.front(), row.exchange, btc_usd);
        ASSERT_TRUE(unified.has_value()) << row.name << ": " << unified.error();
        EXPECT_EQ(unified->quantity, row.quantity) << row.name;
        EXPECT_DOUBLE_EQ(unified->value, row.value) << row.name;
    }
}

// A swap's contracts in the base coin, whatever one contract holds: the
// order push, the position push and the open orders of the REST interface
// count through the one contract size the instrument conversion keeps.
TEST(OkxContractSizes, PushesCountContractsByTheContractValue) {
    struct Row {
        const char* name;
        double contract_value;
        double lot;
        const char* pos;
        double quantity;
        const char* size;
        const char* filled;
        double order_quantity;
        double filled_quantity;
        double remaining;
    };
    const std::vector<Row> rows{
        {"DOGE-style, 1000 a contract", 1000, 0.01, "-5", -5000, "7", "2.5", 7000, 2500, 4500},
        {"XRP-style, 100 a contract", 100, 0.01, "2.37", 237, "0.5", "0.25", 50, 25, 25},
        {"a thousandth a contract", 0.001, 1, "15", 0.015, "15", "3", 0.015, 0.003, 0.012},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        okx::models::SymbolInfoResult record;
        record.instrument_id = "ETH-USDT-SWAP";
        record.contract_value_currency = "ETH";
        record.settle_currency = "USDT";
        record.contract_value = row.contract_value;
        record.contract_multiplier = 1.0;
        record.lot_size = row.lot;
        record.min_size = row.lot;
        record.tick_size = 0.01;
        record.max_limit_size = 1000000;
        record.max_market_size = 100000;
        okx::models::Response<okx::models::SymbolInfoResult> list;
        list.result.push_back(record);
        auto symbols = okx::rest::into_unified(list, ent::Exchange::OkxLinear, okx::rest::SizeRule::Linear);
        ASSERT_TRUE(symbols.has_value()) << symbols.error();

        std::string fields(kPositionFields);
        fields.replace(fields.find(R"("pos":"-150")"), 12, std::string(R"("pos":")") + row.pos + "\"");
        auto frame = vx_core::json::from_str<okx::ws_models::PrivateWsResponse<okx::ws_models::Position>>(
            std::string(R"({"arg":{"channel":"positions","instType":"SWAP","uid":"77"},"data":[{)") + fields + "}]}");
        ASSERT_TRUE(frame.has_value()) << frame.error().to_string();
        auto position = okx::ws_models::into_unified(frame->data.front(), ent::Exchange::OkxLinear, *symbols);
        ASSERT_TRUE(position.has_value()) << position.error();
        EXPECT_EQ(position->quantity, row.quantity);

        std::string order_fields(kOrderFields);
        order_fields.replace(order_fields.find(R"("sz":"7")"), 8, std::string(R"("sz":")") + row.size + "\"");
        order_fields.replace(order_fields.find(R"("accFillSz":"2")"), 15,
                             std::string(R"("accFillSz":")") + row.filled + "\"");
        auto orders = vx_core::json::from_str<okx::ws_models::Response<okx::ws_models::Order>>(order_frame(order_fields));
        ASSERT_TRUE(orders.has_value()) << orders.error().to_string();
        auto update = okx::ws_models::into_unified(orders->data.front(), ent::Exchange::OkxLinear, *symbols);
        ASSERT_TRUE(update.has_value()) << update.error();
        EXPECT_EQ(update->size, row.order_quantity);
        EXPECT_EQ(update->filled_size, row.filled_quantity);
        EXPECT_EQ(update->remain_size, row.remaining);

        okx::models::GetOrderResult open;
        open.instrument_id = "ETH-USDT-SWAP";
        open.size = orders->data.front().quantity;
        open.reduce_only = "false";
        auto listed = okx::rest::open_orders_into_unified({open}, vx_exchanges::okx::linear::rest::client::market(),
                                                          *symbols);
        ASSERT_TRUE(listed.has_value()) << listed.error();
        ASSERT_EQ(listed->size(), 1u);
        EXPECT_EQ(listed->front().quantity, row.order_quantity);
    }
}

} // namespace
