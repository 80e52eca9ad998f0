#include "binance/common/ws/models.hpp"
#include "binance/common/ws/order_book.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "kit/testing/documented_examples.hpp"
#include "vx_core/utils/time/date_time.hpp"

// The stream records as Binance's documentation shows them, their readers'
// refusals and their unified conversions; and the order-book sequence rules.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = vx_exchanges::binance::ws::models;
using vx_exchanges::binance::ws::BookRule;
using vx_exchanges::binance::ws::BookSync;
using vx_exchanges::kit::testing::read_error;

constexpr models::Conversions kSpot{ent::Exchange::BinanceSpot, "symbol {} not found in symbol info map",
                                    "Could not find symbol info for {}"};
constexpr models::Conversions kLinear{ent::Exchange::BinanceLinear, "Symbol not found",
                                      "Symbol {} not found in symbol info map"};

vx_core::domain::exchanges::SymbolInfoMap btc_usdt_symbols() {
    vx_core::domain::exchanges::SymbolInfoMap map;
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair("BTC", "USDT");
    map.emplace("BTCUSDT", info);
    return map;
}

vx_core::utils::time::UtcDateTime utc_at(std::int64_t millis) {
    return *vx_core::utils::time::get_datetime_from_millis(millis);
}

const std::string kSpotTrade =
    R"({"e":"trade","E":1700000000005,"s":"BTCUSDT","t":12345,"p":"0.0015","q":"2","b":88,"a":50,"T":1700000000000,"m":false,"M":true})";

TEST(BinanceStreamRecords, SpotTradeReadsAndConverts) {
    auto trade = vx_core::json::from_str<models::Trade>(kSpotTrade);
    ASSERT_TRUE(trade.has_value()) << trade.error().to_string();
    auto unified = models::into_unified(*trade, btc_usdt_symbols(), kSpot);
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->id, "12345");
    EXPECT_EQ(unified->price, 0.0015);
    EXPECT_EQ(unified->side, ent::order::OrderSide::Buy);
    EXPECT_EQ(unified->timestamp, utc_at(1700000000000)); // "T", not "E"
    EXPECT_EQ(unified->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_FALSE(unified->order_type);
    trade->symbol = "ETHUSDT";
    EXPECT_EQ(models::into_unified(*trade, btc_usdt_symbols(), kSpot).error().message(),
              "symbol ETHUSDT not found in symbol info map");
    EXPECT_EQ(models::into_unified(*trade, btc_usdt_symbols(), kLinear).error().message(), "Symbol not found");
}

// Each field under its key or its own name; errors name the field.
TEST(BinanceStreamRecords, ReadersRefuseWhatBinanceNeverSends) {
    struct Case {
        std::string text;
        std::string error;
    };
    std::string without_b = kSpotTrade;
    without_b.erase(without_b.find(R"("b":88,)"), 7);
    std::string price_number = kSpotTrade;
    price_number.replace(price_number.find(R"("0.0015")"), 8, "0.0015");
    std::string price_twice = kSpotTrade;
    price_twice.insert(1, R"("price":"1",)");
    // The order ids left Binance's documented payload: their absence reads as 0.
    auto without_ids = vx_core::json::from_str<models::Trade>(without_b);
    ASSERT_TRUE(without_ids.has_value()) << without_ids.error().to_string();
    EXPECT_EQ(without_ids->buyer_order_id, 0u);
    EXPECT_EQ(without_ids->seller_order_id, 50u);
    const Case cases[] = {
        {price_twice, "duplicate field `price`"},
        {price_number, "invalid type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(read_error<models::Trade>(c.text).find(c.error), std::string::npos)
            << read_error<models::Trade>(c.text);
    }
    // The futures trade needs its order-type word and skips the spot ids.
    EXPECT_NE(read_error<models::FuturesTrade>(
                  R"({"e":"trade","E":1,"T":1,"s":"BTCUSDT","t":1,"p":"1","q":"1","m":true,"b":1,"a":2})")
                  .find("missing field `order_type`"),
              std::string::npos);
}

TEST(BinanceStreamRecords, CandleConvertsWithThePayloadsSymbolAndInterval) {
    const std::string text =
        R"({"e":"kline","E":1,"s":"ETHUSDT","k":{"t":1700000000000,"T":1700000059999,"s":"BTCUSDT","i":"1m","f":1,"L":2,"o":"1","c":"2","h":"3","l":"0.5","v":"10","n":7,"x":false,"q":"1","V":"1","Q":"1","B":"0"}})";
    auto candle = vx_core::json::from_str<models::Candle>(text);
    ASSERT_TRUE(candle.has_value()) << candle.error().to_string();
    auto unified = models::into_unified(*candle, btc_usdt_symbols(), kSpot);
    ASSERT_TRUE(unified.has_value()) << unified.error().message();
    EXPECT_EQ(unified->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(unified->interval, ent::market::Interval::OneMinute);
    EXPECT_EQ(unified->trade_count, 7u);
    EXPECT_FALSE(unified->is_closed);
    candle->data.interval = "7x";
    EXPECT_NE(models::into_unified(*candle, btc_usdt_symbols(), kSpot).error().message().find("Invalid interval"),
              std::string::npos);
    candle->data.symbol = "NOPE";
    EXPECT_EQ(models::into_unified(*candle, btc_usdt_symbols(), kSpot).error().message(),
              "Could not find symbol info for NOPE");
    EXPECT_EQ(models::into_unified(*candle, btc_usdt_symbols(), kLinear).error().message(),
              "Symbol NOPE not found in symbol info map");
    // Trade ids are unsigned.
    std::string negative = text;
    negative.replace(negative.find(R"("f":1)"), 5, R"("f":-1)");
    EXPECT_TRUE(vx_core::json::from_str<models::Candle>(text).has_value());
    EXPECT_FALSE(vx_core::json::from_str<models::Candle>(negative).has_value());
}

TEST(BinanceStreamRecords, MarkPriceTakesNumbersOrTexts) {
    auto as_text = vx_core::json::from_str<models::MarkPrice>(
        R"({"e":"markPriceUpdate","E":1,"s":"BTCUSDT","p":"27,000.5","i":"1","P":"1","r":"0.0001","T":1700006400000})");
    auto as_number = vx_core::json::from_str<models::MarkPrice>(
        R"({"e":"markPriceUpdate","E":1,"s":"BTCUSDT","p":27000.5,"i":1,"P":1,"r":0.0001,"T":1700006400000})");
    ASSERT_TRUE(as_text && as_number);
    EXPECT_EQ(as_text->mark_price, 27000.5);
    EXPECT_EQ(as_number->mark_price, 27000.5);
    auto unified = models::into_unified(*as_text, btc_usdt_symbols(), ent::Exchange::BinanceLinear);
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->next_funding_time, utc_at(1700006400000));
    EXPECT_EQ(unified->index_price, 1.0);
    EXPECT_NE(read_error<models::MarkPrice>(
                  R"({"e":"x","E":1,"s":"BTCUSDT","markPrice":"1","i":"1","P":"1","r":"1","T":1})")
                  .find("missing field `p`"),
              std::string::npos);
}

const std::string kReport =
    R"({"e":"executionReport","E":1700000001000,"s":"BTCUSDT","c":"mine","S":"SELL","o":"LIMIT_MAKER","f":"GTC","q":"1.5","p":"0","P":"0","F":"0","g":-1,"C":"theirs","x":"EXPIRED","X":"EXPIRED","r":"NONE","i":42,"l":"0","z":"0.5","L":"0","n":"0","N":null,"T":1,"t":-1,"I":1,"w":false,"m":false,"M":false,"O":1700000000000,"Z":"0","Y":"0","Q":"0","W":1,"V":"NONE"})";

TEST(BinanceStreamRecords, ExecutionReportConverts) {
    auto report = vx_core::json::from_str<models::OrderUpdate>(kReport);
    ASSERT_TRUE(report.has_value()) << report.error().to_string();
    EXPECT_FALSE(report->commission_asset);
    auto unified = models::into_unified(*report, btc_usdt_symbols(), ent::Exchange::BinanceSpotMargin);
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->status, ent::order::OrderStatus::Cancelled);
    EXPECT_EQ(unified->order_type, ent::order::OrderType::limit_maker());
    EXPECT_EQ(unified->client_order_id, "mine");
    EXPECT_EQ(unified->price, 0.0); // no fallback to any other price
    EXPECT_EQ(unified->remain_size, 1.0);
    EXPECT_EQ(unified->exchange, ent::Exchange::BinanceSpotMargin);
    EXPECT_EQ(unified->order_time, utc_at(1700000000000));
    EXPECT_EQ(unified->updated_time, utc_at(1700000001000));
    std::string negative_id = kReport;
    negative_id.replace(negative_id.find(R"("i":42)"), 6, R"("i":-1)");
    EXPECT_FALSE(vx_core::json::from_str<models::OrderUpdate>(negative_id).has_value());
    report->symbol = "NOPE";
    EXPECT_EQ(models::into_unified(*report, btc_usdt_symbols(), ent::Exchange::BinanceSpot).error().message(),
              "Can not find symbol info for symbol NOPE");
}

// One execution report of a market order of BTCUSDT: each fill tells only
// its own trade's commission ("n" in "N").
std::string execution(const char* side, std::uint64_t order_id, const char* type, std::int64_t trade, const char* last,
                      const char* filled, const char* status, const char* commission, const char* asset) {
    return fmt::format(
        R"({{"e":"executionReport","E":1700000001000,"s":"BTCUSDT","c":"c{}","S":"{}","o":"MARKET","f":"GTC",)"
        R"("q":"0.01","p":"0","P":"0","F":"0","g":-1,"C":"","x":"{}","X":"{}","r":"NONE","i":{},"l":"{}",)"
        R"("z":"{}","L":"30000","n":"{}","N":{},"T":1,"t":{},"I":1,"w":false,"m":false,"M":false,)"
        R"("O":1700000000000,"Z":"0","Y":"0","Q":"0","W":1,"V":"NONE"}})",
        order_id, side, type, status, order_id, last, filled, commission, asset, trade);
}

// Binance takes a fee in the asset received unless BNB pays it: a buy's in
// the base asset, summed over the order's trades into the update's base fee.
TEST(BinanceStreamRecords, CommissionsInTheBaseAssetAddUpPerOrder) {
    struct Step {
        const char* name;
        std::string report;
        std::optional<double> base_fee;
    };
    const std::vector<Step> steps{
        {"accepted, nothing charged", execution("BUY", 1, "NEW", -1, "0", "0", "NEW", "0", "null"), std::nullopt},
        {"first trade", execution("BUY", 1, "TRADE", 11, "0.004", "0.004", "PARTIALLY_FILLED", "0.000004", R"("BTC")"),
         0.000004},
        {"the same trade told again", execution("BUY", 1, "TRADE", 11, "0.004", "0.004", "PARTIALLY_FILLED", "0.000004",
                                                R"("BTC")"),
         0.000004},
        {"another order's trade", execution("BUY", 2, "TRADE", 21, "0.01", "0.01", "FILLED", "0.00001", R"("BTC")"),
         0.00001},
        // Trade 12 (0.003) went by while the stream was down: counted at trade 13's rate.
        {"a trade after a missed one", execution("BUY", 1, "TRADE", 13, "0.003", "0.01", "FILLED", "0.000003", R"("BTC")"),
         0.00001},
        {"a report after the fills", execution("BUY", 1, "CANCELED", -1, "0", "0.01", "CANCELED", "0", "null"), 0.00001},
        {"a sell pays in the quote", execution("SELL", 3, "TRADE", 31, "0.01", "0.01", "FILLED", "0.3", R"("USDT")"),
         std::nullopt},
        {"BNB pays a buy's fee", execution("BUY", 4, "TRADE", 41, "0.01", "0.01", "FILLED", "0.0005", R"("BNB")"),
         std::nullopt},
    };
    models::OrderCommissions commissions;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        auto report = vx_core::json::from_str<models::OrderUpdate>(step.report);
        ASSERT_TRUE(report.has_value()) << report.error().to_string();
        auto passed = commissions.pass(*report);
        ASSERT_EQ(passed.size(), 1u);
        auto unified = models::into_unified(passed.front(), btc_usdt_symbols(), ent::Exchange::BinanceSpot);
        ASSERT_TRUE(unified.has_value()) << unified.error().message();
        ASSERT_EQ(unified->base_fee.has_value(), step.base_fee.has_value());
        if (step.base_fee) {
            EXPECT_NEAR(*unified->base_fee, *step.base_fee, 1e-15);
        }
        EXPECT_EQ(unified->filled_size, report->cumulative_filled_quantity); // the fill as the venue tells it
    }
    // Without the stream's sums a report knows only its own trade.
    auto alone = vx_core::json::from_str<models::OrderUpdate>(steps[4].report);
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(models::into_unified(*alone, btc_usdt_symbols(), ent::Exchange::BinanceSpot)->base_fee, std::nullopt);
    auto bad = vx_core::json::from_str<models::OrderUpdate>(
        execution("BUY", 5, "TRADE", 51, "0.01", "0.01", "FILLED", "a lot", R"("BTC")"));
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(models::into_unified(commissions.pass(*bad).front(), btc_usdt_symbols(), ent::Exchange::BinanceSpot)
                  .error()
                  .message(),
              R"(n: "a lot" is not a number)");
}

TEST(BinanceStreamRecords, FuturesOrderUpdatePicksItsPrice) {
    struct Case {
        const char* p;
        const char* ap;
        const char* last;
        double price;
    };
    // Filled: what it traded at, never the order's own price.
    const Case cases[] = {{"100", "90", "80", 80.0}, {"0", "90", "0", 90.0}, {"-0", "0", "80", 80.0}};
    for (const auto& c : cases) {
        const std::string text =
            std::string(R"({"e":"ORDER_TRADE_UPDATE","E":1700000001000,"T":1,"o":{"s":"BTCUSDT","c":"x","S":"BUY","o":"MARKET","f":"GTC","q":"2","p":")") +
            c.p + R"(","ap":")" + c.ap + R"(","L":")" + c.last +
            R"(","X":"FILLED","i":7,"z":"2","T":1700000000000,"R":true,"ps":"SHORT","rp":"0"}})";
        auto update = vx_core::json::from_str<models::OrderChangesResp>(text);
        ASSERT_TRUE(update.has_value()) << update.error().to_string();
        auto unified = models::into_unified(*update, btc_usdt_symbols(), ent::Exchange::BinanceLinear);
        ASSERT_TRUE(unified.has_value());
        EXPECT_EQ(unified->price, c.price);
        EXPECT_TRUE(unified->is_reduce_only);
        EXPECT_TRUE(unified->is_hedge_mode);
        EXPECT_EQ(unified->remain_size, 0.0);
    }
}

// The steps of a spot feed after a snapshot with lastUpdateId 100.
TEST(BinanceBookSync, SpotUpdatesContinueTheSnapshotOrResetIt) {
    using Step = BookSync::Step;
    BookSync sync(BookRule::NextId);
    EXPECT_EQ(sync.judge("BTCUSDT", {90, 100, 0}), Step::NeedSnapshot);
    sync.snapshot_taken("BTCUSDT", 100);
    struct Case {
        std::uint64_t first, final;
        Step step;
    };
    const Case cases[] = {
        {90, 100, Step::Drop},     // ends at the snapshot
        {95, 105, Step::Forward},  // spans lastUpdateId + 1
        {106, 110, Step::Forward}, // continues
        {110, 112, Step::Drop},    // overlaps: a gap as well
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const auto step = sync.judge("BTCUSDT", {c.first, c.final, 0});
        EXPECT_EQ(step, c.step);
        if (step == Step::Forward)
            sync.forwarded("BTCUSDT", c.final);
    }
    // After the reset the next update asks for a new snapshot; another symbol never counted.
    EXPECT_EQ(sync.judge("BTCUSDT", {113, 115, 0}), Step::NeedSnapshot);
    EXPECT_EQ(sync.judge("ETHUSDT", {1, 2, 0}), Step::NeedSnapshot);
    // A snapshot older than the stream is dropped and asked for again.
    sync.snapshot_taken("ETHUSDT", 10);
    EXPECT_EQ(sync.judge("ETHUSDT", {20, 25, 0}), Step::Drop);
    EXPECT_EQ(sync.judge("ETHUSDT", {26, 27, 0}), Step::NeedSnapshot);
}

TEST(BinanceBookSync, FuturesUpdatesNameTheirPredecessor) {
    using Step = BookSync::Step;
    BookSync sync(BookRule::PreviousId);
    sync.snapshot_taken("BTCUSDT", 100);
    ASSERT_EQ(sync.judge("BTCUSDT", {95, 500, 90}), Step::Forward);
    sync.forwarded("BTCUSDT", 500);
    ASSERT_EQ(sync.judge("BTCUSDT", {520, 530, 500}), Step::Forward); // U does not matter once in step
    sync.forwarded("BTCUSDT", 530);
    EXPECT_EQ(sync.judge("BTCUSDT", {531, 540, 529}), Step::Drop);
    EXPECT_EQ(sync.judge("BTCUSDT", {541, 550, 540}), Step::NeedSnapshot);
}

// A conditional order's ALGO_UPDATE through its life: the algo status, and
// what its order in the matching engine filled once triggered.
TEST(BinanceAlgoUpdate, StatusesThroughTriggeringIntoTheMatchingEngine) {
    struct Case {
        const char* status;
        const char* quantity;
        const char* executed;
        std::optional<ent::order::OrderStatus> expected; // none: refused
        double size;
    };
    using S = ent::order::OrderStatus;
    const Case cases[] = {
        {"NEW", "0.01", "0", S::Untriggered, 0.01},
        {"TRIGGERING", "0.01", "0", S::Triggered, 0.01},
        {"TRIGGERED", "0.01", "0", S::Triggered, 0.01},
        {"TRIGGERED", "0.01", "0.004", S::PartiallyFilled, 0.01},
        {"FINISHED", "0.01", "0.01", S::Filled, 0.01},
        {"FINISHED", "0.01", "0.004", S::PartiallyFilledCancelled, 0.01},
        {"FINISHED", "0.01", "0", S::Cancelled, 0.01},
        {"CANCELED", "0.01", "0", S::Cancelled, 0.01},
        {"EXPIRED", "0.01", "0", S::Cancelled, 0.01},
        {"REJECTED", "0.01", "0", S::Rejected, 0.01},
        // An order that closes the position carries no quantity of its own.
        {"FINISHED", "0", "0.02", S::Filled, 0.02},
        {"PAUSED", "0.01", "0", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.executed);
        const std::string text = std::string(R"({"e":"ALGO_UPDATE","T":1750515742297,"E":1750515742303,"o":{)") +
                                 R"("caid":"c1","aid":7,"at":"CONDITIONAL","o":"STOP_MARKET","s":"BTCUSDT",)" +
                                 R"("S":"SELL","ps":"LONG","f":"GTC","q":")" + c.quantity + R"(","X":")" + c.status +
                                 R"(","ai":"9","ap":"29000","aq":")" + c.executed + R"(","tp":"29500","p":"0"}})";
        auto event = models::read_futures_order_event(text);
        ASSERT_TRUE(event.has_value()) << event.error();
        ASSERT_TRUE(event->algo.has_value());
        auto update = models::into_unified(*event, btc_usdt_symbols(), ent::Exchange::BinanceLinear);
        if (!c.expected) {
            ASSERT_FALSE(update.has_value());
            EXPECT_EQ(update.error().to_string(), "Unknown algo status \"PAUSED\"");
            continue;
        }
        ASSERT_TRUE(update.has_value()) << update.error().to_string();
        EXPECT_EQ(update->status, *c.expected);
        EXPECT_EQ(update->size, c.size);
        EXPECT_EQ(update->exchange_order_id, "7");
        EXPECT_EQ(update->client_order_id, "c1");
        EXPECT_TRUE(update->is_hedge_mode);
        // A sell's stop waits for the price to fall to its trigger; once
        // triggered, it trades as the market order it became.
        const std::string status = c.status;
        const bool triggered = status == "TRIGGERING" || status == "TRIGGERED" || status == "FINISHED";
        EXPECT_EQ(update->order_type, triggered ? ent::order::OrderType::market()
                                                : ent::order::OrderType::stop_market(ent::order::Direction::Down, 29500));
        // The average fill in the matching engine where it names one ("p" is 0 on a stop-market).
        EXPECT_EQ(update->price, 29000.0);
    }
    // The order updates of the same stream still read as before.
    auto plain = models::read_futures_order_event(
        R"({"e":"ORDER_TRADE_UPDATE","E":1,"T":1,"o":{"s":"BTCUSDT","c":"x","S":"BUY","o":"MARKET","f":"GTC",)"
        R"("q":"1","p":"0","ap":"30000","X":"FILLED","i":5,"z":"1","L":"30000","T":1,"R":false,"ps":"BOTH"}})");
    ASSERT_TRUE(plain.has_value()) << plain.error();
    ASSERT_TRUE(plain->order.has_value());
    EXPECT_FALSE(plain->algo.has_value());
}

// A stop-limit ("STOP", "TAKE_PROFIT") trades as a limit order once triggered.
TEST(BinanceAlgoUpdate, ATriggeredStopLimitIsALimitOrder) {
    auto event = models::read_futures_order_event(
        R"({"e":"ALGO_UPDATE","T":1,"E":2,"o":{"caid":"c1","aid":7,"o":"TAKE_PROFIT","s":"BTCUSDT","S":"SELL",)"
        R"("q":"0.01","X":"TRIGGERED","ai":"9","ap":"0","aq":"0","tp":"31000","p":"30990"}})");
    ASSERT_TRUE(event.has_value()) << event.error();
    auto update = models::into_unified(*event, btc_usdt_symbols(), ent::Exchange::BinanceLinear);
    ASSERT_TRUE(update.has_value()) << update.error().to_string();
    EXPECT_EQ(update->order_type, ent::order::OrderType::limit());
    EXPECT_EQ(update->status, ent::order::OrderStatus::Triggered);
    EXPECT_EQ(update->price, 30990.0);
}

models::FuturesOrderEvent usdm_event(const std::string& text) {
    auto event = models::read_futures_order_event(text);
    EXPECT_TRUE(event.has_value()) << event.error();
    return event ? *event : models::FuturesOrderEvent{};
}

std::string algo_event(const char* status, const char* actual) {
    return std::string(R"({"e":"ALGO_UPDATE","T":1,"E":2,"o":{"caid":"stop-1","aid":7,"o":"STOP_MARKET",)") +
           R"("s":"BTCUSDT","S":"SELL","q":"0.01","X":")" + status + R"(","ai":")" + actual +
           R"(","ap":"0","aq":"0","tp":"29000","p":"0"}})";
}

std::string order_event(std::uint64_t id, const char* client, const char* status, const char* filled,
                        const char* last) {
    return std::string(R"({"e":"ORDER_TRADE_UPDATE","E":3,"T":3,"o":{"s":"BTCUSDT","c":")") + client +
           R"(","S":"SELL","o":"MARKET","f":"GTC","q":"0.01","p":"0","ap":")" + last + R"(","X":")" + status +
           R"(","i":)" + std::to_string(id) + R"(,"z":")" + filled + R"(","L":")" + last +
           R"(","T":3,"R":true,"ps":"BOTH"}})";
}

// The order a triggered conditional order becomes in the matching engine
// ("ai") tells its fills under its own ids; they reach the listener under
// the conditional order's ids, as a market order. Its NEW, which tells no
// more than TRIGGERED, is left out; other orders pass as they are.
TEST(BinanceTriggeredAlgoOrders, TheMatchingEngineOrderIsToldUnderTheConditionalOrdersIds) {
    models::TriggeredAlgoOrders links;
    const auto ids = [](const std::vector<models::FuturesOrderEvent>& told) {
        std::vector<std::string> out;
        for (const auto& event : told) {
            auto update = models::into_unified(event, btc_usdt_symbols(), ent::Exchange::BinanceLinear);
            EXPECT_TRUE(update.has_value());
            if (update)
                out.push_back(update->client_order_id + "/" + update->exchange_order_id + "/" +
                              std::string(ent::order::debug_string(update->status)));
        }
        return out;
    };
    using V = std::vector<std::string>;
    // Before the trigger names it, the order is nobody's stop.
    EXPECT_EQ(ids(links.pass(usdm_event(order_event(9, "auto9", "NEW", "0", "0")))), V{"auto9/9/Created"});
    EXPECT_EQ(ids(links.pass(usdm_event(algo_event("TRIGGERED", "9")))), V{"stop-1/7/Triggered"});
    EXPECT_EQ(ids(links.pass(usdm_event(order_event(9, "auto9", "NEW", "0", "0")))), V{});
    auto partial = links.pass(usdm_event(order_event(9, "auto9", "PARTIALLY_FILLED", "0.004", "29990")));
    EXPECT_EQ(ids(partial), V{"stop-1/7/PartiallyFilled"});
    auto unified = models::into_unified(partial.at(0), btc_usdt_symbols(), ent::Exchange::BinanceLinear);
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->order_type, ent::order::OrderType::market());
    EXPECT_EQ(unified->price, 29990.0);
    EXPECT_EQ(unified->filled_size, 0.004);
    // Another order of the account passes as it came.
    EXPECT_EQ(ids(links.pass(usdm_event(order_event(10, "mine", "NEW", "0", "0")))), V{"mine/10/Created"});
    EXPECT_EQ(ids(links.pass(usdm_event(order_event(9, "auto9", "FILLED", "0.01", "29980")))), V{"stop-1/7/Filled"});
    // Ended, the order is forgotten.
    EXPECT_EQ(ids(links.pass(usdm_event(order_event(9, "auto9", "FILLED", "0.01", "29980")))), V{"auto9/9/Filled"});
    // An ALGO_UPDATE that names no order in the matching engine links nothing.
    EXPECT_EQ(ids(links.pass(usdm_event(algo_event("NEW", "")))), V{"stop-1/7/Untriggered"});
    EXPECT_EQ(ids(links.pass(usdm_event(algo_event("TRIGGERED", "x")))), V{"stop-1/7/Triggered"});
}

// Only so many links are kept: the oldest go first.
TEST(BinanceTriggeredAlgoOrders, TheOldestLinksGoPastTheBound) {
    models::TriggeredAlgoOrders links;
    for (std::size_t i = 1; i <= models::TriggeredAlgoOrders::kKept + 1; ++i)
        links.pass(usdm_event(algo_event("TRIGGERED", std::to_string(1000 + i).c_str())));
    const auto client_of = [&](std::uint64_t id) {
        auto told = links.pass(usdm_event(order_event(id, "own", "FILLED", "0.01", "1")));
        return told.empty() ? std::string() : told[0].order->payload.client_order_id;
    };
    EXPECT_EQ(client_of(1001), "own");
    EXPECT_EQ(client_of(1002), "stop-1");
}

// A fill is booked at what it traded at: the last fill's price ("L"), else
// the average ("ap"); the order's own price ("p") only before anything
// filled. A market order's own price is 0; a limit may fill better.
TEST(BinanceStreamRecords, FuturesOrderUpdatesTellWhatTheFillTradedAt) {
    struct Case {
        const char* type;
        const char* status;
        const char* price;
        const char* average;
        const char* last;
        const char* filled;
        double expected;
    };
    const Case cases[] = {
        {"MARKET", "FILLED", "0", "30010.5", "30010.5", "0.01", 30010.5},
        {"MARKET", "FILLED", "0", "30010.5", "0", "0.01", 30010.5},
        {"LIMIT", "FILLED", "30100", "30000", "30000", "0.01", 30000},
        {"LIMIT", "PARTIALLY_FILLED", "30100", "30005", "30010", "0.004", 30010},
        {"LIMIT", "NEW", "29900", "0", "0", "0", 29900},
        {"LIMIT", "CANCELED", "29900", "0", "0", "0", 29900},
        // Only zero means "not told": a senseless price stays for the
        // stream's checks to refuse, never masked by another.
        {"LIMIT", "PARTIALLY_FILLED", "30100", "30005", "-30010", "0.004", -30010},
        {"LIMIT", "PARTIALLY_FILLED", "30100", "NaN", "0", "0.004", std::nan("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.status);
        const std::string text =
            std::string(R"({"e":"ORDER_TRADE_UPDATE","E":2,"T":1,"o":{"s":"BTCUSDT","c":"x","S":"BUY","o":")") +
            c.type + R"(","f":"GTC","q":"0.01","p":")" + c.price + R"(","ap":")" + c.average + R"(","X":")" +
            c.status + R"(","i":5,"z":")" + c.filled + R"(","L":")" + c.last + R"(","T":1,"R":false,"ps":"BOTH"}})";
        auto event = models::read_futures_order_event(text);
        ASSERT_TRUE(event.has_value()) << event.error();
        auto update = models::into_unified(*event, btc_usdt_symbols(), ent::Exchange::BinanceInverse);
        ASSERT_TRUE(update.has_value()) << update.error().to_string();
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(update->price)) << update->price;
        else
            EXPECT_EQ(update->price, c.expected);
    }
}

// Words Binance's futures order pushes carry besides the common ones: an
// order expired by self-trade prevention, the exchange's liquidation order,
// a retail-price-improvement order, and a time in force added later, which
// must not lose the update.
TEST(BinanceStreamRecords, FuturesOrderUpdatesReadTheVenuesOtherWords) {
    struct Case {
        const char* type;
        const char* time_in_force;
        const char* status;
        ent::order::OrderType expected_type;
        ent::order::TimeInForce expected_time_in_force;
        ent::order::OrderStatus expected_status;
    };
    using S = ent::order::OrderStatus;
    using TIF = ent::order::TimeInForce;
    const Case cases[] = {
        {"LIMIT", "GTC", "EXPIRED_IN_MATCH", ent::order::OrderType::limit(), TIF::GTC, S::Cancelled},
        {"LIQUIDATION", "IOC", "FILLED", ent::order::OrderType::market(), TIF::IOC, S::Filled},
        {"LIMIT", "RPI", "NEW", ent::order::OrderType::limit(), TIF::PostOnly, S::Created},
        {"LIMIT", "GTX", "NEW", ent::order::OrderType::limit(), TIF::PostOnly, S::Created},
        {"LIMIT", "SOMETHING_NEW", "NEW", ent::order::OrderType::limit(), TIF::UNKNOWN, S::Created},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.time_in_force + " " + c.status);
        const std::string text =
            std::string(R"({"e":"ORDER_TRADE_UPDATE","E":2,"T":1,"o":{"s":"BTCUSDT","c":"x","S":"BUY","o":")") +
            c.type + R"(","f":")" + c.time_in_force + R"(","q":"0.01","p":"30000","ap":"0","X":")" + c.status +
            R"(","i":5,"z":"0","L":"0","T":1,"R":false,"ps":"BOTH","er":"0"}})";
        auto event = models::read_futures_order_event(text);
        ASSERT_TRUE(event.has_value()) << event.error();
        auto update = models::into_unified(*event, btc_usdt_symbols(), ent::Exchange::BinanceLinear);
        ASSERT_TRUE(update.has_value()) << update.error().to_string();
        EXPECT_EQ(update->order_type, c.expected_type);
        EXPECT_EQ(update->time_in_force, c.expected_time_in_force);
        EXPECT_EQ(update->status, c.expected_status);
    }
    // A status nobody knows still fails the update, naming it.
    auto unknown = models::read_futures_order_event(
        R"({"e":"ORDER_TRADE_UPDATE","E":2,"T":1,"o":{"s":"BTCUSDT","c":"x","S":"BUY","o":"LIMIT","f":"GTC",)"
        R"("q":"0.01","p":"30000","ap":"0","X":"PAUSED","i":5,"z":"0","L":"0","T":1,"R":false,"ps":"BOTH"}})");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_NE(unknown.error().find("Unknown order status \"PAUSED\""), std::string::npos) << unknown.error();
}

} // namespace
