// KuCoin's stream records: what reads, what is refused, and the unified
// records they become. Frames as KuCoin's stream documentation shows them.

#include <gtest/gtest.h>

#include <string>

#include "kucoin/common/ws/models.hpp"
#include "kucoin/common/ws/private_client_impl.hpp"
#include "kucoin/common/ws/public_client.hpp"
#include "kucoin/inverse/ws/public/client.hpp"
#include "kucoin/linear/ws/public/client.hpp"
#include "kucoin/spot/ws/public/client.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = vx_exchanges::kucoin::ws::models;
using vx_core::domain::exchanges::SymbolInfoMap;

SymbolInfoMap symbols() {
    SymbolInfoMap map;
    ent::market::UnifiedSymbolInfo btc;
    btc.symbol = ent::CurrencyPair("BTC", "USDT");
    map["BTC-USDT"] = btc;
    ent::market::UnifiedSymbolInfo linear = btc;
    linear.quanto_multiplier = 0.01;
    map["XBTUSDTM"] = linear;
    ent::market::UnifiedSymbolInfo inverse;
    inverse.symbol = ent::CurrencyPair("ETH", "USD");
    inverse.quantity_precision = 2;
    map["ETHUSDM"] = inverse;
    return map;
}

template <typename T>
std::expected<T, vx_core::json::Error> read(const std::string& text) {
    return vx_core::json::from_str<T>(text);
}

TEST(KucoinTopicsTest, OrderBookTopicsPerMarket) {
    using Params = std::optional<vx_exchanges::kucoin::ws::md::SubscriptionParams>;
    namespace spot = vx_exchanges::kucoin::spot::ws::public_::client;
    namespace linear = vx_exchanges::kucoin::linear::ws::public_::client;
    namespace inverse = vx_exchanges::kucoin::inverse::ws::public_::client;
    struct Case {
        std::string topic;
        std::string expected;
    };
    const Params depth5 = Params(std::map<std::string, std::string>{{"depth", "5"}});
    const Params depth50 = Params(std::map<std::string, std::string>{{"depth", "50"}});
    const Params empty = Params(std::map<std::string, std::string>{});
    const Params speed = Params(std::map<std::string, std::string>{{"depth", "7"}, {"speed", "100ms"}});
    const Case cases[] = {
        {spot::Market::book_topic("BTC-USDT", depth5), "/spotMarket/level2Depth5:BTC-USDT"},
        {spot::Market::book_topic("BTC-USDT", empty), "/spotMarket/level2Depth50:BTC-USDT"},
        {spot::Market::book_topic("BTC-USDT", std::nullopt), "/spotMarket/level2Depth50:BTC-USDT"},
        {spot::Market::book_topic("BTC-USDT", speed), "/spotMarket/level2Depth7:BTC-USDT"},
        {linear::Market::book_topic("XBTUSDTM", depth50), "/contractMarket/level2Depth50:XBTUSDTM"},
        {linear::Market::book_topic("XBTUSDTM", empty), "/contractMarket/level2Depth5:XBTUSDTM"},
        {linear::Market::book_topic("XBTUSDTM", std::nullopt), "/contractMarket/level2Depth5:XBTUSDTM"},
        {inverse::Market::book_topic("XBTUSDM", depth50), "/contractMarket/level2Depth50:XBTUSDM"},
        {inverse::Market::book_topic("XBTUSDM", empty), "/contractMarket/level2Depth5:XBTUSDM"},
        {inverse::Market::book_topic("XBTUSDM", std::nullopt), "/contractMarket/level2Depth5:XBTUSDM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.topic, c.expected);
    // The whole parameter map travels with the subscription.
    const auto messages = spot::Client::build_order_book_message({{ent::CurrencyPair("BTC", "USDT"), speed}});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].params, *speed);
    EXPECT_EQ(ent::CurrencyPair("btc", "USDT").symbol_by_exchange(ent::Exchange::KucoinLinear), "btcUSDTM");
}

TEST(KucoinCandleTest, IntervalsFromTheTopic) {
    using I = ent::market::Interval;
    EXPECT_EQ(models::derive_candle_interval("/market/candles:BTC-USDT_12hour").value(), I::TwelveHour);
    EXPECT_EQ(models::derive_candle_interval("/market/candles:BTC-USDT_15min").value(), I::FifteenMinute);
    EXPECT_EQ(models::derive_candle_interval("/market/candles:BTC-USDT_1week").value(), I::OneWeek);
    struct Case {
        const char* topic;
        const char* error;
    };
    const Case failures[] = {
        {"/market/candles:BTC-USDT_5min", "Invalid kline topic: /market/candles:BTC-USDT_5min"},
        {"/market/candles:BTC-USDT_8hour", "8hour candle interval not supported yet"},
        {"/market/candles:BTC-USDT", "Invalid klines topic"},
        {"/market/candles:BTC-USDT_1Hour", "Invalid kline topic: /market/candles:BTC-USDT_1Hour"},
    };
    for (const auto& c : failures)
        EXPECT_EQ(models::derive_candle_interval(c.topic).error().message(), c.error);
}

// KuCoin gives a candle's start in seconds; a turnover is not a trade count.
TEST(KucoinCandleTest, CandleRowReadsAndConverts) {
    auto message = read<models::Response<models::CandleData>>(
        R"({"type":"message","topic":"/market/candles:BTC-USDT_1hour","subject":"trade.candles.update",
            "data":{"symbol":"BTC-USDT","candles":["1589968800","9786.9","9740.8","9806.1","9732","27.45","268280.1"],
                    "time":1589970010253893337}})");
    ASSERT_TRUE(message.has_value()) << message.error().to_string();
    auto candle = models::into_unified(message->data.candles, message->data.symbol, symbols(), message->topic,
                                       ent::Exchange::KucoinSpot);
    ASSERT_TRUE(candle.has_value()) << candle.error().message();
    EXPECT_EQ(candle->start_time, *vx_core::utils::time::get_datetime_from_millis(1589968800000));
    EXPECT_EQ(candle->open, 9786.9);
    EXPECT_EQ(candle->close, 9740.8);
    EXPECT_EQ(candle->high, 9806.1);
    EXPECT_EQ(candle->low, 9732.0);
    EXPECT_EQ(candle->interval, ent::market::Interval::OneHour);
    EXPECT_FALSE(candle->trade_count);
    EXPECT_FALSE(candle->is_closed);
    // Seven texts, no fewer and no numbers.
    EXPECT_FALSE(read<models::Candle>(R"(["1","2","3","4","5","6"])"));
    EXPECT_FALSE(read<models::Candle>(R"(["1","2","3","4","5","6",7])"));
    EXPECT_EQ(models::into_unified(message->data.candles, "ETH-USDT", symbols(), message->topic,
                                   ent::Exchange::KucoinSpot)
                  .error()
                  .message(),
              "ETH-USDT not found in symbol info");
}

TEST(KucoinBookTest, LevelsReadByMarket) {
    // Spot pushes two texts, the futures snapshot two numbers; the futures
    // book pushes (linear and inverse) a text price beside a number size.
    struct Case {
        const char* name;
        bool spot_reads;
        bool futures_push_reads;
        bool futures_snapshot_reads;
        std::string level;
    };
    const Case cases[] = {
        {"two texts", true, true, false, R"(["9989","8"])"},
        {"text price, number size", false, true, false, R"(["9989",8])"},
        {"two numbers", false, true, true, R"([9989,8])"},
        {"a third element", false, false, false, R"(["9989","8","1"])"},
        {"a price that is no number", false, false, false, R"(["x",8])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read<vx_exchanges::kucoin::models::TextLevel>(c.level).has_value(), c.spot_reads);
        EXPECT_EQ(read<models::LinearOrderBook>(R"({"asks":[)" + c.level + R"(],"bids":[],"ts":1,"sequence":1,"timestamp":1})")
                      .has_value(),
                  c.futures_push_reads);
        EXPECT_EQ(read<models::InverseOrderBook>(R"({"asks":[)" + c.level + R"(],"bids":[],"ts":1,"sequence":1,"timestamp":1})")
                      .has_value(),
                  c.futures_push_reads);
        EXPECT_EQ(read<vx_exchanges::kucoin::models::NumberLevel>(c.level).has_value(), c.futures_snapshot_reads);
    }
}

TEST(KucoinBookTest, FuturesBookTakesItsOwnTime) {
    auto book = read<models::LinearOrderBook>(
        R"({"asks":[["9993",3]],"bids":[["9989",8]],"ts":1590634672060667000,"sequence":1,"timestamp":1590634672060})");
    ASSERT_TRUE(book.has_value()) << book.error().to_string();
    auto unified = models::into_unified(*book, "XBTUSDTM", symbols(), ent::Exchange::KucoinLinear);
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->last_update_time, *vx_core::utils::time::get_datetime_from_millis(1590634672060));
    EXPECT_EQ(unified->data_type, ent::market::OrderBookDataType::Snapshot);
    EXPECT_EQ(unified->asks[0].price, 9993.0);
    EXPECT_EQ(unified->asks[0].action, ent::market::LevelAction::Update);
    EXPECT_EQ(models::into_unified(*book, "BTC-USDT", {}, ent::Exchange::KucoinLinear).error().message(),
              "BTC-USDT not found in symbol info");
}

TEST(KucoinTradeTest, TradesReadOnlyInKucoinsForms) {
    const std::string spot =
        R"({"sequence":"1545896669145","type":"match","symbol":"BTC-USDT","side":"buy","price":"0.082","size":"0.01",
            "tradeId":"5c24c5da03aa673885cd67aa","takerOrderId":"a","makerOrderId":"b","time":"1545913818099033203"})";
    auto trade = read<models::SpotTrade>(spot);
    ASSERT_TRUE(trade.has_value());
    auto unified = models::into_unified(*trade, symbols(), ent::Exchange::KucoinSpot);
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->timestamp.time_since_epoch().count(), 1545913818099033203);
    EXPECT_EQ(unified->quantity, 0.01);
    EXPECT_TRUE(read<models::SpotTrade>(spot.substr(0, spot.size() - 1) + R"(,"extra":1})"));
    auto bare = spot;
    bare.replace(bare.find(R"("0.082")"), 7, "0.082");
    EXPECT_FALSE(read<models::SpotTrade>(bare)); // a price is text
    auto missing = spot;
    missing.replace(missing.find(R"("makerOrderId":"b",)"), 19, "");
    EXPECT_FALSE(read<models::SpotTrade>(missing));
    auto other = *trade;
    other.symbol = "ETH-USDT";
    EXPECT_EQ(models::into_unified(other, symbols(), ent::Exchange::KucoinSpot).error().message(),
              "cannot find symbol info for symbol: ETH-USDT");
}

// KuCoin's match pushes: today's (size, text price, "ts") and the older
// form (matchSize, number price, "time", user ids) both read; a push with
// no size or no time is refused by the conversion, with the trade named.
TEST(KucoinTradeTest, FuturesMatchesInEitherForm) {
    struct Case {
        const char* name;
        std::string data;
        double quantity;
        std::int64_t nanos;
    };
    const Case cases[] = {
        {"documented", R"({"symbol":"XBTUSDTM","sequence":1794100537695,"side":"buy","size":2,"price":"90503.9",)"
                       R"("takerOrderId":"a","makerOrderId":"b","tradeId":"t1","ts":1731898619520000000})",
         2.0, 1731898619520000000},
        {"older", R"({"sequence":36,"symbol":"XBTUSDTM","side":"buy","makerUserId":"u1","time":1545914149935808589,)"
                  R"("matchSize":1,"size":3,"price":90503.9,"takerOrderId":"a","takerUserId":"u2",)"
                  R"("makerOrderId":"b","tradeId":"t1"})",
         1.0, 1545914149935808589},
        {"size as text", R"({"symbol":"XBTUSDTM","side":"buy","size":"2","price":"90503.9","takerOrderId":"a",)"
                         R"("makerOrderId":"b","tradeId":"t1","ts":"1731898619520000000"})",
         2.0, 1731898619520000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto trade = read<models::FuturesTrade>(c.data);
        ASSERT_TRUE(trade.has_value()) << trade.error().to_string();
        auto unified = models::into_unified(*trade, symbols(), ent::Exchange::KucoinLinear);
        ASSERT_TRUE(unified.has_value()) << unified.error().message();
        EXPECT_EQ(unified->price, 90503.9);
        EXPECT_EQ(unified->quantity, c.quantity);
        EXPECT_EQ(unified->timestamp.time_since_epoch().count(), c.nanos);
    }
    auto no_time = read<models::FuturesTrade>(
        R"({"symbol":"XBTUSDTM","side":"buy","size":2,"price":"1","takerOrderId":"a","makerOrderId":"b","tradeId":"t9"})");
    ASSERT_TRUE(no_time.has_value());
    EXPECT_EQ(models::into_unified(*no_time, symbols(), ent::Exchange::KucoinLinear).error().message(),
              "trade t9 has no time");
    auto no_size = read<models::FuturesTrade>(
        R"({"symbol":"XBTUSDTM","side":"buy","price":"1","takerOrderId":"a","makerOrderId":"b","tradeId":"t9","ts":1})");
    ASSERT_TRUE(no_size.has_value());
    EXPECT_EQ(models::into_unified(*no_size, symbols(), ent::Exchange::KucoinLinear).error().message(),
              "trade t9 has no size");
    EXPECT_FALSE(read<models::FuturesTrade>(
        R"({"symbol":"XBTUSDTM","side":"buy","size":2,"price":"x","takerOrderId":"a","makerOrderId":"b","tradeId":"t"})"));
}

models::SpotOrder spot_order(std::string type, std::string status, std::string extra) {
    auto order = read<models::SpotOrder>(R"({"symbol":"BTC-USDT","side":"buy","orderId":"o1","orderTime":1593487481683,)"
                                         R"("type":")" + type + R"(","status":")" + status + R"(","ts":1593487481683297666,)" +
                                         extra + "}");
    EXPECT_TRUE(order.has_value()) << order.error().to_string();
    return order.value_or(models::SpotOrder{});
}

TEST(KucoinOrderTest, SpotStatusesAndSizes) {
    using S = ent::order::OrderStatus;
    struct Case {
        const char* name;
        std::string type, status, extra;
        S expected;
        double size;
    };
    const Case cases[] = {
        // A market order ends on the match that leaves nothing: its "filled"
        // after it names no price and tells nothing more.
        {"market buy by size, the taker match completing it", "match", "match",
         R"("orderType":"market","size":"0.002","originSize":"0.002","matchSize":"0.002","matchPrice":"30000",)"
         R"("filledSize":"0.002","remainSize":"0","remainFunds":"0","liquidity":"taker")",
         S::Filled, 0.002},
        {"market buy by size, filled", "filled", "done",
         R"("orderType":"market","size":"0.002","originSize":"0.002","filledSize":"0.002","remainSize":"0",)"
         R"("remainFunds":"0")",
         S::UselessStatus, 0.002},
        {"market buy by size, part taken", "match", "match",
         R"("orderType":"market","size":"0.002","matchPrice":"30000","filledSize":"0.0005","remainSize":"0.0015")",
         S::PartiallyFilled, 0.002},
        {"market buy in funds, its completing match", "match", "match",
         R"("orderType":"market","funds":"10","matchPrice":"2","filledSize":"5","remainFunds":"0")", S::Filled, 5},
        {"market buy in funds, part bought", "match", "match",
         R"("orderType":"market","funds":"10","matchPrice":"2","filledSize":"3","remainFunds":"4")",
         S::PartiallyFilled, 5},
        {"market buy in funds, filled", "filled", "done",
         R"("orderType":"market","funds":"10","filledSize":"5","remainFunds":"0")", S::UselessStatus, 5},
        {"market buy in funds, the rest cancelled", "canceled", "done",
         R"("orderType":"market","funds":"10","filledSize":"4","remainFunds":"2")", S::PartiallyFilledCancelled, 4},
        {"market sell cancelled after a part", "canceled", "done",
         R"("orderType":"market","size":"1","filledSize":"0.4","remainSize":"0")", S::PartiallyFilledCancelled, 1},
        {"market buy in funds not yet matched", "open", "open", R"("orderType":"market","funds":"10")", S::Created, 0},
        // A limit order's match that leaves part of it resting is a partial
        // fill; the match that completes it is told by the "filled" after it.
        {"limit match, part left", "match", "match",
         R"("orderType":"limit","size":"1","filledSize":"0.5","remainSize":"0.5")", S::PartiallyFilled, 1},
        {"maker match, part left", "match", "open",
         R"("orderType":"limit","size":"1","filledSize":"0.25","remainSize":"0.75")", S::PartiallyFilled, 1},
        {"limit match completing it", "match", "match",
         R"("orderType":"limit","size":"1","filledSize":"1","remainSize":"0")", S::UselessStatus, 1},
        {"limit filled", "filled", "done", R"("orderType":"limit","size":"1","filledSize":"1","remainSize":"0")",
         S::Filled, 1},
        {"market sell filled", "filled", "done", R"("orderType":"market","size":"1","filledSize":"1","remainSize":"0")",
         S::UselessStatus, 1},
        {"cancelled unfilled", "canceled", "done", R"("orderType":"limit","size":"1","filledSize":"0")", S::Cancelled,
         1},
        {"cancelled part-filled", "Cancelled", "done", R"("orderType":"limit","size":"1","filledSize":"0.4")",
         S::PartiallyFilledCancelled, 1},
        {"received", "received", "new", R"("orderType":"limit","size":"1")", S::UselessStatus, 1},
        {"received, V2's originSize only", "received", "new", R"("orderType":"limit","originSize":"1")",
         S::UselessStatus, 1},
        // An "update" changed the order's size: open, it rests with the new
        // size; done, the rest was cancelled.
        {"update, still open", "update", "open", R"("orderType":"limit","size":"0.6","filledSize":"0","remainSize":"0.6")",
         S::Updated, 0.6},
        {"update, done", "update", "done", R"("orderType":"limit","size":"1","filledSize":"0.4","remainSize":"0")",
         S::PartiallyFilledCancelled, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto update = models::into_unified(spot_order(c.type, c.status, c.extra), ent::Exchange::KucoinSpot, symbols());
        ASSERT_TRUE(update.has_value());
        EXPECT_EQ(update->status, c.expected);
        EXPECT_EQ(update->size, c.size);
    }
    // A market order's end is booked at its match's price.
    auto ended = models::into_unified(
        spot_order("match", "match", R"("orderType":"market","size":"0.002","matchPrice":"30000","filledSize":"0.002",)"
                                     R"("remainSize":"0")"),
        ent::Exchange::KucoinSpot, symbols());
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->price, 30000);
    EXPECT_EQ(ended->filled_size, 0.002);
    // KuCoin writes "canceled"; "Canceled" is no spelling of it.
    EXPECT_FALSE(read<models::SpotOrder>(R"({"symbol":"BTC-USDT","orderType":"limit","side":"buy","orderId":"o",)"
                                         R"("orderTime":1,"type":"Canceled","status":"done","ts":1})"));
    auto missing = models::into_unified(spot_order("open", "open", R"("orderType":"limit")"),
                                        ent::Exchange::KucoinSpot, {});
    EXPECT_EQ(missing.error().message(), "Cannot find symbol info for BTC-USDT in exchange kucoin_spot");
}

TEST(KucoinOrderTest, FuturesSizesAndOrderKinds) {
    const std::string linear =
        R"({"orderId":"o","symbol":"XBTUSDTM","type":"match","status":"match","side":"sell","size":"300",)"
        R"("remainSize":"0","filledSize":"300","canceledSize":"0","orderTime":1545914149935808589,)"
        R"("ts":1545914149935808589)";
    auto maker = read<models::FuturesOrder>(linear + R"(,"liquidity":"maker"})");
    ASSERT_TRUE(maker.has_value()) << maker.error().to_string();
    auto unified = models::into_unified(*maker, ent::Exchange::KucoinLinear, symbols());
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->size, 3.0); // 300 contracts of 0.01
    EXPECT_EQ(unified->order_type, ent::order::OrderType::limit());
    EXPECT_EQ(unified->time_in_force, ent::order::TimeInForce::PostOnly);
    auto upper = read<models::FuturesOrder>(linear + R"(,"orderType":"LIMIT"})");
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(models::into_unified(*upper, ent::Exchange::KucoinLinear, symbols())->order_type,
              ent::order::OrderType::limit());
    auto taker = read<models::FuturesOrder>(linear + R"(,"liquidity":"taker"})");
    ASSERT_TRUE(taker.has_value());
    EXPECT_EQ(models::into_unified(*taker, ent::Exchange::KucoinLinear, symbols())->order_type,
              ent::order::OrderType::market());
    EXPECT_EQ(models::into_unified(*taker, ent::Exchange::KucoinLinear, symbols())->time_in_force,
              ent::order::TimeInForce::IOC);
    // A linear "type" has no "received", and a size is text.
    auto received = linear;
    received.replace(received.find(R"("type":"match")"), 14, R"("type":"received")");
    EXPECT_FALSE(read<models::FuturesOrder>(received + "}"));
    auto number = linear;
    number.replace(number.find(R"("size":"300")"), 12, R"("size":300)");
    EXPECT_FALSE(read<models::FuturesOrder>(number + "}"));

    // A coin-margined order is the same record, its lots one USD contract each.
    auto inverse = read<models::FuturesOrder>(
        R"({"orderId":"o","symbol":"ETHUSDM","type":"match","status":"open","side":"buy","price":"2000",)"
        R"("size":"150","remainSize":"50","filledSize":"100","canceledSize":"0","orderTime":1,"ts":2,)"
        R"("orderType":"limit","liquidity":"maker"})");
    ASSERT_TRUE(inverse.has_value()) << inverse.error().to_string();
    auto inv = models::into_unified(*inverse, ent::Exchange::KucoinInverse, symbols());
    ASSERT_TRUE(inv.has_value());
    EXPECT_EQ(inv->status, ent::order::OrderStatus::PartiallyFilled);
    EXPECT_EQ(inv->size, 150.0);
    EXPECT_EQ(inv->filled_size, 100.0);
    EXPECT_EQ(inv->order_type, ent::order::OrderType::limit());
    // A maker's match that completes the order tells nothing; its "filled" does.
    auto last = read<models::FuturesOrder>(
        R"({"orderId":"o","symbol":"ETHUSDM","type":"match","status":"open","side":"buy","price":"2000",)"
        R"("size":"150","remainSize":"0","filledSize":"150","canceledSize":"0","orderTime":1,"ts":2,)"
        R"("orderType":"limit","liquidity":"maker"})");
    ASSERT_TRUE(last.has_value()) << last.error().to_string();
    EXPECT_EQ(models::into_unified(*last, ent::Exchange::KucoinInverse, symbols())->status,
              ent::order::OrderStatus::UselessStatus);
    // A market order's price is blank: read as none, not refused; its last
    // match (status "match") ends it.
    auto market = read<models::FuturesOrder>(
        R"({"orderId":"o","symbol":"ETHUSDM","type":"match","status":"match","side":"buy","price":"",)"
        R"("size":"150","remainSize":"0","filledSize":"150","canceledSize":"0","orderTime":1,"ts":2,)"
        R"("orderType":"market","liquidity":"taker"})");
    ASSERT_TRUE(market.has_value()) << market.error().to_string();
    EXPECT_FALSE(market->price);
    auto ended = models::into_unified(*market, ent::Exchange::KucoinInverse, symbols());
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status, ent::order::OrderStatus::Filled);
    EXPECT_EQ(ended->filled_size, 150.0);
    // A taker's match that leaves some to match at the next price is a part,
    // not the end of the order.
    auto part = read<models::FuturesOrder>(
        R"({"orderId":"o","symbol":"ETHUSDM","type":"match","status":"match","side":"buy","price":"",)"
        R"("size":"150","remainSize":"90","filledSize":"60","canceledSize":"0","orderTime":1,"ts":2,)"
        R"("orderType":"market","liquidity":"taker","matchPrice":"2000","matchSize":"60"})");
    ASSERT_TRUE(part.has_value()) << part.error().to_string();
    auto partial = models::into_unified(*part, ent::Exchange::KucoinInverse, symbols());
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(partial->status, ent::order::OrderStatus::PartiallyFilled);
    EXPECT_EQ(partial->filled_size, 60.0);
    EXPECT_EQ(partial->size, 150.0);
}

TEST(KucoinWalletTest, BalancePushes) {
    auto full = read<models::WalletInfo>(
        R"({"total":"88","available":"88","availableChange":"88","currency":"KCS","hold":"0","holdChange":"0",)"
        R"("relationEvent":"trade.setted","relationEventId":"5c21e80303aa677bd09d7dff","time":"1545743136994"})");
    ASSERT_TRUE(full.has_value()) << full.error().to_string();
    EXPECT_EQ(full->timestamp, 1545743136994u);
    auto balances = models::into_unified(*full, ent::Exchange::KucoinSpot);
    ASSERT_EQ(balances.size(), 1u);
    EXPECT_EQ(balances[0].coin, "KCS");
    EXPECT_EQ(balances[0].wallet_balance, 88.0);
    EXPECT_EQ(balances[0].initial_margin, 0.0);
    auto bare = read<models::WalletInfo>(R"({"currency":"KCS","available":88,"time":1545743136994})");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(models::into_unified(*bare, ent::Exchange::KucoinSpot)[0].wallet_balance, 0.0);
    EXPECT_FALSE(models::into_unified(*bare, ent::Exchange::KucoinSpot)[0].initial_margin);
    EXPECT_FALSE(read<models::WalletInfo>(R"({"currency":"KCS","total":"1"})"));
}

// Lots read as the market counts: counted on the decimal texts, so that a
// large count of lots carries no binary dust; coin-margined counts stay.
TEST(KucoinPositionTest, LotsReadExactlyInTheBaseAsset) {
    struct Case {
        double lots;
        double multiplier;
        ent::Exchange exchange;
        double quantity;
    };
    for (const Case& c : {Case{1234567, 0.1, ent::Exchange::KucoinLinear, 123456.7},
                          Case{123456789, 0.01, ent::Exchange::KucoinLinear, 1234567.89},
                          Case{987654321, 100, ent::Exchange::KucoinLinear, 98765432100.0},
                          Case{-15, 0.001, ent::Exchange::KucoinLinear, -0.015},
                          Case{3, 1000, ent::Exchange::KucoinLinear, 3000},
                          Case{-20, 1, ent::Exchange::KucoinInverse, -20}}) {
        SCOPED_TRACE(testing::Message() << c.lots << " lots of " << c.multiplier);
        ent::market::UnifiedSymbolInfo contract;
        contract.quanto_multiplier = c.multiplier;
        EXPECT_EQ(models::quantity_of_lots(c.lots, contract, c.exchange), c.quantity);
    }
}

TEST(KucoinPositionTest, PositionChangesInEitherSpelling) {
    std::string position =
        R"({"realisedGrossPnl":0,"cross_mode":true,"liquidationPrice":1000000,"posLoss":0,"avgEntryPrice":7508.22,)"
        R"("unrealisedPnl":-0.00014735,"markPrice":7947.83,"posMargin":0.00266779,"autoDeposit":false,)"
        R"("riskLimit":100000,"unrealisedCost":0.00266375,"posComm":0.00000392,"posMaint":0.00001724,)"
        R"("posCost":0.00266375,"maintMarginReq":0.005,"bankruptPrice":1000000,"realisedCost":0.00000271,)"
        R"("markValue":0.00251640,"posInit":0.00266375,"realisedPnl":-0.00000253,"maintMargin":0.0025,)"
        R"("realLeverage":1.06,"changeReason":"positionChange","currentCost":0.00266375,)"
        R"("openingTimestamp":1558433191000,"currentQty":-20,"delevPercentage":0.52,"currentComm":0.00000271,)"
        R"("realisedGrossCost":0,"isOpen":true,"posCross":1.2e-7,"currentTimestamp":1558506060394,)"
        R"("unrealisedRoePcnt":-0.0553,"unrealisedPnlPcnt":-0.0553,"settleCurrency":"XBT","symbol":"XBTUSDTM"})";
    auto read_position = read<models::PositionData>(position);
    ASSERT_TRUE(read_position.has_value()) << read_position.error().to_string();
    auto unified = models::into_unified(*read_position, ent::Exchange::KucoinLinear, symbols());
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->position_side, ent::position::PositionSide::OneWayShort);
    // KuCoin counts lots: 20 lots of 0.01 are 0.2 of the base asset.
    EXPECT_EQ(unified->quantity, -0.2);
    // A coin-margined market counts contracts.
    auto inverse_position = *read_position;
    inverse_position.symbol = "ETHUSDM";
    auto contracts = models::into_unified(inverse_position, ent::Exchange::KucoinInverse, symbols());
    ASSERT_TRUE(contracts.has_value());
    EXPECT_EQ(contracts->quantity, -20.0);
    EXPECT_EQ(unified->margin, ent::position::PositionMargin::Cross);
    EXPECT_EQ(unified->leverage, 1.06);
    EXPECT_FALSE(read_position->maintain_margin);
    // One field under both of its keys.
    EXPECT_FALSE(read<models::PositionData>(position.substr(0, position.size() - 1) + R"(,"crossMode":true})"));
    // A mark-price push is not a position change.
    EXPECT_FALSE(read<models::PositionData>(
        R"({"markPrice":7947.83,"markValue":0.00251640,"maintMargin":0.0025,"realLeverage":10.06,)"
        R"("unrealisedPnl":-0.00014735,"unrealisedRoePcnt":-0.0553,"unrealisedPnlPcnt":-0.0553,)"
        R"("delevPercentage":0.52,"currentTimestamp":1558087175068,"settleCurrency":"XBT","symbol":"XBTUSDTM",)"
        R"("changeReason":"markPriceChange"})"));
    // A cross-margin position: KuCoin leaves out what it marks isolated-only;
    // the leverage is its "leverage".
    const std::string cross =
        R"({"symbol":"XBTUSDTM","crossMode":true,"delevPercentage":0.1,"openingTimestamp":1731916913097,)"
        R"("currentTimestamp":1731924561514,"currentQty":-3,"currentCost":-91.5,"currentComm":0.09,)"
        R"("unrealisedCost":-91.6,"realisedGrossCost":0,"realisedCost":0.09,"isOpen":true,"markPrice":91839.79,)"
        R"("markValue":-91.8,"posCost":-91.6,"posInit":18.3,"posMargin":18.4,"realisedGrossPnl":0,)"
        R"("realisedPnl":-0.09,"unrealisedPnl":-0.2,"unrealisedPnlPcnt":-0.002,"unrealisedRoePcnt":-0.01,)"
        R"("avgEntryPrice":91694.5,"liquidationPrice":120000,"bankruptPrice":121000,"settleCurrency":"USDT",)"
        R"("marginMode":"CROSS","positionSide":"BOTH","leverage":5})";
    auto cross_read = read<models::PositionData>(cross);
    ASSERT_TRUE(cross_read.has_value()) << cross_read.error().to_string();
    auto cross_unified = models::into_unified(*cross_read, ent::Exchange::KucoinLinear, symbols());
    ASSERT_TRUE(cross_unified.has_value());
    EXPECT_EQ(cross_unified->margin, ent::position::PositionMargin::Cross);
    EXPECT_EQ(cross_unified->leverage, 5.0);
    EXPECT_NEAR(cross_unified->quantity, -0.03, 1e-15);
    EXPECT_EQ(cross_unified->liquidation_price, 120000.0);
    auto other = *read_position;
    other.symbol = "XBTUSDM";
    EXPECT_EQ(models::into_unified(other, ent::Exchange::KucoinLinear, symbols()).error().message(),
              "Symbol XBTUSDM not found");
}

// Position changes arrive under each contract's topic; the settlement,
// risk-limit and mark-price pushes of that topic are not position records
// and are not routed to the position stream.
TEST(KucoinPositionTest, OnlyPositionChangesReachThePositionStream) {
    using vx_exchanges::kucoin::ws::private_detail::position_topic;
    struct Case {
        const char* name;
        const char* frame;
        bool routed;
    };
    const Case cases[] = {
        {"change", R"({"topic":"/contract/position:XBTUSDTM","subject":"position.change","data":{"currentQty":1}})",
         true},
        {"no subject", R"({"topic":"/contract/position:XBTUSDTM","data":{"current_qty":1}})", true},
        // https://www.kucoin.com/docs/websocket/futures-trading/private-channels/position-change-events
        // ("Position Changes Caused by Mark Price", its comments left out).
        {"mark price",
         R"({"userId":"5cd3f1a7b7ebc19ae9558591","topic":"/contract/position:XBTUSDM","subject":"position.change",)"
         R"("data":{"markPrice":7947.83,"markValue":0.00251640,"maintMargin":0.00252044,"realLeverage":10.06,)"
         R"("unrealisedPnl":-0.00014735,"unrealisedRoePcnt":-0.0553,"unrealisedPnlPcnt":-0.0553,)"
         R"("delevPercentage":0.52,"currentTimestamp":1558087175068,"settleCurrency":"XBT"}})",
         false},
        {"settlement", R"({"topic":"/contract/position:XBTUSDTM","subject":"position.settlement","data":{}})", false},
        {"risk limit", R"({"topic":"/contract/position:XBTUSDTM","subject":"position.adjustRiskLimit","data":{}})",
         false},
        {"another topic", R"({"topic":"/contractMarket/tradeOrders","subject":"orderChange","data":{}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(position_topic(c.frame).has_value(), c.routed);
    }
}

} // namespace
