#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bybit/common/models/ws_private.hpp"
#include "bybit/common/models/ws_public.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/time/clock.hpp"
#include "vx_core/utils/time/date_time.hpp"

// Bybit's stream messages as the stream tasks read and convert them, with
// frames shaped as Bybit's documentation shows them.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = vx_exchanges::bybit::models;
using vx_core::json::from_str;

vx_core::domain::exchanges::SymbolInfoMap symbols() {
    vx_core::domain::exchanges::SymbolInfoMap map;
    ent::market::UnifiedSymbolInfo btc;
    btc.symbol = {"BTC", "USDT"};
    btc.quantity_precision = 3;
    map.emplace("BTCUSDT", btc);
    return map;
}

const std::string kBook =
    R"({"topic":"orderbook.50.BTCUSDT","type":"snapshot","ts":1700000000000,"data":{"s":"BTCUSDT","b":[["65000.5","1.25"]],"a":[],"u":7,"seq":99}})";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(BybitStreamRecords, OrderBook) {
    auto message = from_str<models::OrderBookMessage>(kBook);
    ASSERT_TRUE(message.has_value()) << message.error().to_string();
    auto book = models::into_unified(*message, ent::Exchange::BybitLinear, symbols());
    ASSERT_TRUE(book.has_value());
    EXPECT_EQ(book->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(book->last_update_id, 7u);
    EXPECT_EQ(vx_core::utils::time::to_rfc3339(book->last_update_time), "2023-11-14T22:13:20Z");
    ASSERT_EQ(book->bids.size(), 1u);
    EXPECT_EQ(book->bids[0], (ent::market::Level{65000.5, 1.25, ent::market::LevelAction::Update}));

    auto delta = from_str<models::OrderBookMessage>(replaced(kBook, "snapshot", "delta"));
    EXPECT_EQ(models::into_unified(*delta, ent::Exchange::BybitLinear, symbols())->data_type,
              ent::market::OrderBookDataType::Delta);
    auto capital = from_str<models::OrderBookMessage>(replaced(kBook, "snapshot", "Snapshot"));
    EXPECT_EQ(models::into_unified(*capital, ent::Exchange::BybitLinear, symbols()).error().message(),
              "invalid data type: Snapshot");
    EXPECT_EQ(models::into_unified(*message, ent::Exchange::BybitLinear, {}).error().message(),
              "cannot find symbol info for symbol: BTCUSDT");

    struct Case {
        const char* name;
        std::string text;
        bool reads;
    };
    const Case cases[] = {
        {"no seq", replaced(kBook, R"(,"seq":99)", ""), true},
        {"null seq", replaced(kBook, R"("seq":99)", R"("seq":null)"), true},
        {"no ts", replaced(kBook, R"("ts":1700000000000,)", ""), false},
        {"no u", replaced(kBook, R"("u":7,)", ""), false},
        {"level of one", replaced(kBook, R"(["65000.5","1.25"])", R"(["65000.5"])"), false},
        {"level of three", replaced(kBook, R"(["65000.5","1.25"])", R"(["65000.5","1.25","1"])"), false},
        {"level of numbers", replaced(kBook, R"(["65000.5","1.25"])", R"([65000.5,1.25])"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(from_str<models::OrderBookMessage>(c.text).has_value(), c.reads);
    }
}

TEST(BybitStreamRecords, TradesKlinesAndFundingRates) {
    const std::string trade = R"({"T":1700000000000,"s":"BTCUSDT","S":"Buy","v":"0.5","p":"65000","L":"PlusTick","i":"t1","BT":false})";
    EXPECT_TRUE(from_str<models::Trade>(replaced(trade, R"("v":"0.5")", R"("v":0.5)")).has_value());
    EXPECT_FALSE(from_str<models::Trade>(replaced(trade, R"("p":"65000")", R"("p":65000)")).has_value());
    auto lower = from_str<models::Trade>(replaced(trade, R"("S":"Buy")", R"("S":"buy")"));
    ASSERT_TRUE(lower.has_value());
    EXPECT_EQ(models::into_unified(*lower, ent::Exchange::BybitLinear, symbols()).error().message(), "invalid side: buy");
    // One unknown symbol fails the whole list.
    std::vector<models::Trade> two{*from_str<models::Trade>(trade),
                                   *from_str<models::Trade>(replaced(trade, "BTCUSDT", "ETHUSDT"))};
    EXPECT_EQ(models::into_unified(two, ent::Exchange::BybitLinear, symbols()).error().message(),
              "cannot find symbol info for symbol: ETHUSDT");

    const std::string kline = R"({"start":1700000000000,"end":1700003599999,"interval":"60","open":"1","high":"2","low":"0.5","close":"1.5","volume":"10","turnover":"15","confirm":false,"timestamp":1700000000001})";
    auto hour = from_str<models::Kline>(kline);
    ASSERT_TRUE(hour.has_value());
    EXPECT_EQ(hour->interval, ent::market::Interval::OneHour);
    EXPECT_FALSE(from_str<models::Kline>(replaced(kline, R"("interval":"60")", R"("interval":"D")")).has_value());
    EXPECT_EQ(models::into_unified(*hour, symbols(), ent::Exchange::BybitLinear, "ETHUSDT").error().message(),
              "ETHUSDT not found in symbol info");

    auto bare = from_str<models::FundingRate>(R"({"symbol":"BTCUSDT","fundingRate":"0.0001"})");
    ASSERT_TRUE(bare.has_value());
    auto rate = models::into_unified(*bare, ent::Exchange::BybitLinear, symbols());
    ASSERT_TRUE(rate.has_value());
    EXPECT_EQ(vx_core::utils::time::to_rfc3339(rate->next_funding_time), "1970-01-01T00:00:00Z");
    EXPECT_FALSE(rate->mark_price.has_value());
    // A delta may leave the funding rate out; alone it makes no record.
    auto no_rate = from_str<models::FundingRate>(R"({"symbol":"BTCUSDT","markPrice":"1"})");
    ASSERT_TRUE(no_rate.has_value());
    EXPECT_EQ(models::into_unified(*no_rate, ent::Exchange::BybitLinear, symbols()).error().message(),
              "no funding rate for BTCUSDT");
}

const std::string kOrder =
    R"({"category":"linear","symbol":"BTCUSDT","orderId":"o1","orderLinkId":"l1","blockTradeId":"","price":"65000","qty":"0.01","side":"Buy","positionIdx":0,"orderStatus":"New","cancelType":"UNKNOWN","rejectReason":"EC_NoError","avgPrice":"","leavesQty":"0.01","leavesValue":"650","cumExecQty":"0","cumExecValue":"0","cumExecFee":"0","timeInForce":"GTC","orderType":"Limit","stopOrderType":"","orderIv":"","triggerPrice":"","takeProfit":"","stopLoss":"","tpTriggerBy":"","slTriggerBy":"","triggerDirection":0,"triggerBy":"","lastPriceOnCreated":"","reduceOnly":false,"closeOnTrigger":false,"smpType":"None","smpGroup":0,"smpOrderId":"","createdTime":"1700000000000","updatedTime":"1700000000500"})";

TEST(BybitStreamRecords, Orders) {
    auto order = from_str<models::Order>(kOrder);
    ASSERT_TRUE(order.has_value()) << order.error().to_string();
    auto update = models::into_unified(*order, ent::Exchange::BybitLinear, symbols());
    ASSERT_TRUE(update.has_value());
    EXPECT_EQ(update->price, 65000.0); // no average price yet
    EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
    EXPECT_FALSE(update->is_hedge_mode);

    const auto before = vx_core::utils::time::get_current_milliseconds();
    auto blank_update = models::into_unified(*from_str<models::Order>(replaced(kOrder, R"("updatedTime":"1700000000500")",
                                                                                R"("updatedTime":"")")),
                                             ent::Exchange::BybitLinear, symbols());
    ASSERT_TRUE(blank_update.has_value());
    EXPECT_GE(blank_update->updated_time, *vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(before)));

    EXPECT_FALSE(from_str<models::Order>(replaced(kOrder, R"(,"updatedTime":"1700000000500")", "")).has_value());
    EXPECT_FALSE(from_str<models::Order>(replaced(kOrder, R"("category":"linear",)", "")).has_value());
    auto index3 = from_str<models::Order>(replaced(kOrder, R"("positionIdx":0)", R"("positionIdx":3)"));
    EXPECT_EQ(models::into_unified(*index3, ent::Exchange::BybitLinear, symbols()).error().message(),
              "Invalid position index 3");
    EXPECT_EQ(models::into_unified(*order, ent::Exchange::BybitLinear, {}).error().message(),
              "Cannot find symbol info for BTCUSDT in exchange bybit_linear");
    // A spot market buy is sized in the base: 10 / 4 = 2.5, cut to 2.
    auto spot = from_str<models::Order>(replaced(replaced(replaced(kOrder, R"("qty":"0.01")", R"("qty":"10")"),
                                                         R"("avgPrice":"")", R"("avgPrice":"4")"),
                                                 R"("orderType":"Limit")", R"("orderType":"Market")"));
    auto spot_symbols = symbols();
    spot_symbols["BTCUSDT"].quantity_precision = 0;
    EXPECT_EQ(models::into_unified(*spot, ent::Exchange::BybitSpot, spot_symbols)->size, 2.0);
    // The spot-margin market sends its market buys in the quote as well.
    EXPECT_EQ(models::into_unified(*spot, ent::Exchange::BybitSpotMargin, spot_symbols)->size, 2.0);
    EXPECT_EQ(models::into_unified(*spot, ent::Exchange::BybitLinear, spot_symbols)->size, 10.0);
}

// docs/v5/enum "Spot fee currency instruction": a spot buy pays its fee in
// the base coin, told by cumFeeDetail or, before it, feeCurrency with cumExecFee.
TEST(BybitStreamRecords, SpotFeesTakenFromTheBaseCoin) {
    const std::string filled = replaced(replaced(replaced(kOrder, R"("orderStatus":"New")", R"("orderStatus":"Filled")"),
                                                 R"("cumExecQty":"0")", R"("cumExecQty":"0.01")"),
                                        R"("category":"linear")", R"("category":"spot")");
    const auto with_fee = [&](const std::string& fields) {
        return replaced(filled, R"("cumExecFee":"0")", fields);
    };
    struct Row {
        const char* name;
        std::string record;
        ent::Exchange exchange;
        std::optional<double> base_fee;
        const char* error; // "" when read
    };
    const std::vector<Row> rows{
        {"taker buy, fee detail in BTC", with_fee(R"("cumExecFee":"0.00001","feeCurrency":"BTC","cumFeeDetail":{"BTC":"0.00001"})"),
         ent::Exchange::BybitSpot, 0.00001, ""},
        {"spot margin the same", with_fee(R"("cumExecFee":"0.00001","feeCurrency":"BTC","cumFeeDetail":{"BTC":"0.00001"})"),
         ent::Exchange::BybitSpotMargin, 0.00001, ""},
        {"only the older fields", with_fee(R"("cumExecFee":"0.00001","feeCurrency":"BTC")"), ent::Exchange::BybitSpot,
         0.00001, ""},
        {"fee in the quote", with_fee(R"("cumExecFee":"0.3","feeCurrency":"USDT","cumFeeDetail":{"USDT":"0.3"})"),
         ent::Exchange::BybitSpot, std::nullopt, ""},
        {"nothing charged yet", with_fee(R"("cumExecFee":"","feeCurrency":"","cumFeeDetail":{})"), ent::Exchange::BybitSpot,
         std::nullopt, ""},
        {"no fee fields", filled, ent::Exchange::BybitSpot, std::nullopt, ""},
        {"linear fees are the margin's", with_fee(R"("cumExecFee":"0.00001","cumFeeDetail":{"BTC":"0.00001"})"),
         ent::Exchange::BybitLinear, std::nullopt, ""},
        {"not a number", with_fee(R"("cumExecFee":"0.00001","cumFeeDetail":{"BTC":"a lot"})"), ent::Exchange::BybitSpot,
         std::nullopt, R"(cumFeeDetail.BTC: "a lot" is not a number)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto order = from_str<models::Order>(row.record);
        ASSERT_TRUE(order.has_value()) << order.error().to_string();
        auto update = models::into_unified(*order, row.exchange, symbols());
        if (*row.error != '\0') {
            ASSERT_FALSE(update.has_value());
            EXPECT_EQ(update.error().message(), row.error);
            continue;
        }
        ASSERT_TRUE(update.has_value()) << update.error().message();
        EXPECT_EQ(update->base_fee, row.base_fee);
        EXPECT_EQ(update->filled_size, 0.01); // what the venue filled, fee or not
    }
}

// Bybit adds time-in-force names (RPI, 2025) to records we already read: an
// order of the account placed by other means must not make the push that also
// carries our own fill unreadable. RPI orders rest as makers only.
TEST(BybitStreamRecords, TimeInForceNamesAddedLaterKeepThePush) {
    const std::string rpi = replaced(replaced(kOrder, R"("timeInForce":"GTC")", R"("timeInForce":"RPI")"),
                                     R"("orderLinkId":"l1")", R"("orderLinkId":"by-hand")");
    const std::string filled = replaced(replaced(kOrder, R"("orderStatus":"New")", R"("orderStatus":"Filled")"),
                                        R"("cumExecQty":"0")", R"("cumExecQty":"0.01")");
    const std::string push = R"({"id":"5923240c6880ab-c59f-420b-9adb-3639adc9dd90","topic":"order","creationTime":1700000000600,"data":[)" +
                             rpi + "," + filled + "]}";
    auto message = from_str<models::OrderMessage>(push);
    ASSERT_TRUE(message.has_value()) << message.error().to_string();
    ASSERT_EQ(message->data.size(), 2u);
    EXPECT_EQ(message->data[0].time_in_force, ent::order::TimeInForce::PostOnly);
    auto own = models::into_unified(message->data[1], ent::Exchange::BybitLinear, symbols());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->client_order_id, "l1");
    EXPECT_EQ(own->status, ent::order::OrderStatus::Filled);
    EXPECT_EQ(own->filled_size, 0.01);

    // A name Bybit may add after RPI reads as unknown; names we know keep their
    // meaning; what is not a name still fails.
    EXPECT_EQ(from_str<models::Order>(replaced(kOrder, R"("timeInForce":"GTC")", R"("timeInForce":"GTD")"))
                  ->time_in_force,
              ent::order::TimeInForce::UNKNOWN);
    EXPECT_EQ(from_str<models::Order>(replaced(kOrder, R"("timeInForce":"GTC")", R"("timeInForce":"PostOnly")"))
                  ->time_in_force,
              ent::order::TimeInForce::PostOnly);
    EXPECT_FALSE(from_str<models::Order>(replaced(kOrder, R"("timeInForce":"GTC")", R"("timeInForce":7)")).has_value());
}

const std::string kPosition =
    R"({"positionIdx":0,"tradeMode":0,"riskId":1,"symbol":"BTCUSDT","side":"Buy","size":"2","entryPrice":"100","markPrice":"101","positionValue":"200","positionIM":"20","positionMM":"1","unrealisedPnl":"2","cumRealisedPnl":"0","createdTime":"1700000000000","updatedTime":"1700000000000","tpslMode":"Full","liqPrice":"","positionStatus":"Normal"})";

TEST(BybitStreamRecords, Positions) {
    auto position = from_str<models::Position>(kPosition);
    ASSERT_TRUE(position.has_value()) << position.error().to_string();
    EXPECT_FALSE(position->category.has_value());
    auto unified = models::into_unified(*position, ent::Exchange::BybitLinear, symbols());
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->leverage, 1.0);
    EXPECT_EQ(unified->initial_margin, 200.0);
    EXPECT_EQ(unified->liquidation_price, 0.0);
    EXPECT_EQ(unified->position_side, ent::position::PositionSide::OneWayLong);
    EXPECT_EQ(unified->updated_time, vx_core::utils::time::get_datetime_from_millis(1700000000000));

    auto closed = from_str<models::Position>(replaced(replaced(kPosition, R"("side":"Buy")", R"("side":"")"),
                                                      R"("positionIdx":0)", R"("positionIdx":5)"));
    EXPECT_EQ(models::into_unified(*closed, ent::Exchange::BybitLinear, symbols())->position_side,
              ent::position::PositionSide::Closed);
    auto index5 = from_str<models::Position>(replaced(kPosition, R"("positionIdx":0)", R"("positionIdx":5)"));
    EXPECT_EQ(models::into_unified(*index5, ent::Exchange::BybitLinear, symbols()).error().message(),
              "invalid position index: 5");
    EXPECT_FALSE(
        from_str<models::Position>(replaced(kPosition, R"("liqPrice":"")", R"("liqPrice":"1","liquidationPrice":"1")"))
            .has_value());
}

} // namespace

namespace {

// Bybit's ticker deltas leave out what did not change: each symbol keeps its
// own last values, so with two symbols on one stream one symbol's funding
// time never lands on the other's record.
TEST(BybitFundingCarry, EachSymbolKeepsItsOwnLastValues) {
    models::FundingCarry carry;
    const auto rate = [](std::string symbol, std::optional<double> funding, std::optional<std::uint64_t> next) {
        models::FundingRate r;
        r.symbol = std::move(symbol);
        r.funding_rate = funding;
        r.next_funding_time = next;
        return r;
    };
    // Nothing is known of ETHUSDT's funding yet: no record.
    EXPECT_FALSE(carry.merge(rate("ETHUSDT", std::nullopt, std::nullopt)).has_value());
    auto btc = carry.merge(rate("BTCUSDT", 0.0001, 1700006400000));
    ASSERT_TRUE(btc);
    auto eth = carry.merge(rate("ETHUSDT", 0.0003, 1700035200000));
    ASSERT_TRUE(eth);
    EXPECT_EQ(eth->next_funding_time, 1700035200000u);
    // BTCUSDT's delta without a time keeps BTCUSDT's, not ETHUSDT's.
    btc = carry.merge(rate("BTCUSDT", 0.0002, std::nullopt));
    ASSERT_TRUE(btc);
    EXPECT_EQ(btc->funding_rate, 0.0002);
    EXPECT_EQ(btc->next_funding_time, 1700006400000u);
    // A delta with neither keeps both.
    eth = carry.merge(rate("ETHUSDT", std::nullopt, std::nullopt));
    ASSERT_TRUE(eth);
    EXPECT_EQ(eth->funding_rate, 0.0003);
    EXPECT_EQ(eth->next_funding_time, 1700035200000u);
}

} // namespace
