#include <gtest/gtest.h>

#include <limits>

#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_funding_rate.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace {

using namespace vx_core::domain::exchanges;
using namespace vx_core::domain::exchanges::entities;
using namespace vx_core::domain::exchanges::entities::market;
namespace json = vx_core::json;
using vx_core::utils::time::parse_rfc3339;

UnifiedSymbolInfo linear_info() {
    UnifiedSymbolInfo info;
    info.symbol = CurrencyPair("BTC", "USDT");
    info.quantity_precision = 3;
    info.price_precision = 1;
    info.exchange = Exchange::BybitLinear;
    info.tick_size = 0.1;
    info.max_qty = 100.0;
    info.min_qty = 0.001;
    info.max_amount = 1e7;
    info.min_amount = 5.0;
    return info;
}

UnifiedSymbolInfo option_info() {
    UnifiedSymbolInfo info = linear_info();
    info.exchange = Exchange::OkxOption;
    info.option_info = UnifiedOptionInfo{60000.0, "BTC", OptionType::Call, *parse_rfc3339("2024-03-29T08:00:00Z")};
    info.quanto_multiplier = 0.01;
    return info;
}

TEST(UnifiedSymbolInfo, WrittenInFieldOrder) {
    EXPECT_EQ(json::to_string(linear_info()),
              R"({"symbol":"BTC/USDT","quantity_precision":3,"price_precision":1,"option_info":null,)"
              R"("exchange":"bybit_linear","tick_size":0.1,"max_qty":100.0,"min_qty":0.001,"max_amount":10000000.0,)"
              R"("min_amount":5.0,"quanto_multiplier":null})");
    EXPECT_EQ(json::to_string(option_info().option_info),
              R"({"price":60000.0,"settle_coin":"BTC","option_type":"Call","delivery_time":"2024-03-29T08:00:00Z"})");
}

TEST(UnifiedSymbolInfo, RoundTrips) {
    const double inf = std::numeric_limits<double>::infinity();
    UnifiedSymbolInfo unbounded = linear_info();
    // Venues state "no limit" as infinity; the cached text must keep it.
    unbounded.max_qty = inf;
    unbounded.max_amount = inf;
    unbounded.min_amount = -inf;
    unbounded.quanto_multiplier = inf;
    UnifiedSymbolInfo largest = linear_info();
    largest.max_qty = std::numeric_limits<double>::max();
    for (const UnifiedSymbolInfo& info : {linear_info(), option_info(), unbounded, largest}) {
        const std::string text = json::to_string(info);
        SCOPED_TRACE(text);
        const auto read = json::from_str<UnifiedSymbolInfo>(text);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, info);
    }
    EXPECT_NE(json::to_string(largest).find("1.7976931348623157e308"), std::string::npos);

    // The cache holds a whole map from the venue's symbol to its rules.
    const SymbolInfoMap map{{"BTCUSDT", unbounded}, {"BTC-29MAR24-60000-C", option_info()}};
    const auto read_map = json::from_str<SymbolInfoMap>(json::to_string(map));
    ASSERT_TRUE(read_map) << read_map.error();
    EXPECT_EQ(*read_map, map);
}

TEST(UnifiedSymbolInfo, Reader) {
    const std::string base =
        R"("symbol":"ETH-USDT","quantity_precision":2,"price_precision":2,"exchange":"OKX_SPOT",)"
        R"("tick_size":"0.01","max_qty":1e3,"min_qty":0.1,"max_amount":1000000)";
    struct Case {
        std::string text;
        std::string_view error; // empty: reads
    };
    const Case cases[] = {
        {"{" + base + R"(,"min_amount":1})", ""},
        {"{" + base + R"(,"min_amount":1,"extra":[1,{"a":2}],"quanto_multiplier":null,"option_info":null})", ""},
        {"{" + base + "}", "missing field `min_amount`"},
        {"{" + base + R"(,"min_amount":1,"min_amount":2})", "duplicate field `min_amount`"},
        {R"({"symbol":"BTC/USDT","quantity_precision":256})", "invalid value: integer `256`, expected u8"},
        {R"(["BTC/USDT",1,1,null,"okx_spot",0.1,1,0.1,1])", "invalid length 9, expected struct UnifiedSymbolInfo with 11 elements"},
        {R"("BTC/USDT")", "invalid type: string \"BTC/USDT\", expected struct UnifiedSymbolInfo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = json::from_str<UnifiedSymbolInfo>(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->symbol, CurrencyPair("ETH", "USDT"));
            EXPECT_EQ(read->exchange, Exchange::OkxSpot);
            EXPECT_EQ(read->tick_size, 0.01);
            EXPECT_EQ(read->max_qty, 1000.0);
            EXPECT_FALSE(read->option_info);
            EXPECT_FALSE(read->quanto_multiplier);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message(), c.error);
        }
    }
    const auto array = json::from_str<UnifiedSymbolInfo>(R"(["BTC/USDT",1,2,null,"okx_spot",0.1,1,0.1,1,0.5,null])");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->price_precision, 2);
}

TEST(UnifiedOptionInfo, Reader) {
    const auto missing = json::from_str<UnifiedOptionInfo>(R"({"price":1,"settle_coin":"BTC","delivery_time":"2024-03-29T08:00:00Z"})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "missing field `option_type`");

    const auto offset = json::from_str<UnifiedOptionInfo>(R"([1.5,"USDC","p","2024-03-29T10:00:00+02:00"])");
    ASSERT_TRUE(offset) << offset.error();
    EXPECT_EQ(offset->option_type, OptionType::Put);
    EXPECT_EQ(offset->delivery_time, *parse_rfc3339("2024-03-29T08:00:00Z"));
}

TEST(MarketEnums, OptionTypeAndLevelActionSpellings) {
    struct Case {
        std::string_view text;
        bool ok;
    };
    EXPECT_EQ(json::from_str<OptionType>("\"p\""), OptionType::Put);
    EXPECT_EQ(json::from_str<OptionType>("\"C\""), OptionType::Call);
    EXPECT_EQ(json::from_str<OptionType>(R"({"Call":null})"), OptionType::Call);
    const auto puT = json::from_str<OptionType>("\"PuT\"");
    ASSERT_FALSE(puT);
    EXPECT_EQ(puT.error().message(), "unknown variant `PuT`, expected `Put` or `Call`");

    EXPECT_EQ(json::from_str<LevelAction>("\"ADD\""), LevelAction::Add);
    EXPECT_EQ(json::from_str<LevelAction>("\"REMOVE\""), LevelAction::Remove);
    const auto add = json::from_str<LevelAction>("\"add\"");
    ASSERT_FALSE(add);
    EXPECT_EQ(add.error().message(), "unknown variant `add`, expected one of `Add`, `Remove`, `Update`");
    EXPECT_EQ(Level{}.action, LevelAction::Update);
}

TEST(UnifiedFundingRate, Reader) {
    const auto bare = json::from_str<UnifiedFundingRate>(
        R"({"symbol":"BTC-USDT","exchange":"kucoin_linear","funding_rate":0.0001,"next_funding_time":"2024-03-29T08:00:00.5Z","other":1})");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_FALSE(bare->mark_price);
    EXPECT_FALSE(bare->index_price);
    EXPECT_EQ(bare->exchange, Exchange::KucoinLinear);
    EXPECT_EQ(vx_core::utils::time::to_rfc3339(bare->next_funding_time), "2024-03-29T08:00:00.500Z");

    const auto no_rate = json::from_str<UnifiedFundingRate>(
        R"({"symbol":"BTC-USDT","exchange":"kucoin_linear","next_funding_time":"2024-03-29T08:00:00Z"})");
    ASSERT_FALSE(no_rate);
    EXPECT_EQ(no_rate.error().message(), "missing field `funding_rate`");

    UnifiedFundingRate rate{CurrencyPair("ETH", "USDT"), Exchange::GateIoLinear, 3000.5, std::nullopt, -0.0002,
                            *parse_rfc3339("2024-01-01T00:00:00Z")};
    EXPECT_EQ(json::from_str<UnifiedFundingRate>(json::to_string(rate)), rate);
}

TEST(MarketRecords, DiagnosticTexts) {
    UnifiedOrderBook book;
    book.symbol = CurrencyPair("BTC", "USDT");
    book.data_type = OrderBookDataType::Delta;
    book.last_update_time = *parse_rfc3339("2024-03-29T08:00:00Z");
    book.bids = {Level{100.0, 1.5, LevelAction::Add}};
    book.exchange = Exchange::BinanceLinear;
    EXPECT_EQ(debug_string(book),
              "UnifiedOrderBook { symbol: CurrencyPair { base: \"BTC\", quote: \"USDT\" }, data_type: Delta, "
              "last_update_time: 2024-03-29T08:00:00Z, last_update_id: None, bids: [Level { price: 100.0, "
              "quantity: 1.5, action: Add }], asks: [], exchange: BinanceLinear }");
    EXPECT_NE(debug_string(option_info()).find("option_info: Some(UnifiedOptionInfo { price: 60000.0, settle_coin: "
                                               "\"BTC\", option_type: Call, delivery_time: 2024-03-29T08:00:00Z })"),
              std::string::npos);
}

// A venue record that converts into a unified candle, with the symbol's rules as context.
struct VenueKline {
    std::string symbol;
    double close = 0.0;

    std::expected<UnifiedCandle, vx_core::utils::Error> into_unified(std::type_identity<UnifiedCandle>,
                                                                     const SymbolInfoMap& symbols) const {
        const auto it = symbols.find(symbol);
        if (it == symbols.end())
            return std::unexpected(vx_core::utils::Error("unknown symbol " + symbol));
        UnifiedCandle candle;
        candle.symbol = it->second.symbol;
        candle.close = close;
        return candle;
    }
};

static_assert(Unified<VenueKline, UnifiedCandle>);
static_assert(!Unified<VenueKline, UnifiedOrderBook>);

TEST(Unified, ConversionUsesTheSymbolMap) {
    const SymbolInfoMap symbols{{"BTCUSDT", linear_info()}};
    const auto candle = into_unified<UnifiedCandle>(VenueKline{"BTCUSDT", 5.0}, symbols);
    ASSERT_TRUE(candle);
    EXPECT_EQ(candle->symbol, CurrencyPair("BTC", "USDT"));
    EXPECT_FALSE(into_unified<UnifiedCandle>(VenueKline{"ETHUSDT", 5.0}, symbols));
}

} // namespace
