#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "binance/common/models/balance.hpp"
#include "binance/common/models/order_book.hpp"
#include "binance/common/models/position.hpp"
#include "binance/common/models/symbol_info.hpp"
#include "binance/spot/rest/models.hpp"
#include "binance/spotmargin/rest/models.hpp"
#include "kit/json_text.hpp"

// The Binance records: what they accept, what they refuse, what they write
// into the symbol-info cache and into orig, and their unified forms.

namespace {

using namespace vx_exchanges::binance::models;
namespace json = vx_core::json;
namespace ent = vx_core::domain::exchanges::entities;

template <typename T>
std::string read_error(std::string_view text) {
    auto read = json::from_str<T>(text);
    return read ? std::string("<read>") : read.error().message();
}

// --- filters ----------------------------------------------------------------

TEST(BinanceFilters, ReadsBinanceTextsAndWritesThePlainForm) {
    const auto read = json::from_str<SymbolFilters>(
        R"({"minPrice":"0.01000000","maxPrice":"1000000.00000000","tickSize":"0.01000000","filterType":"PRICE_FILTER"})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(std::get<PriceFilter>(*read), (PriceFilter{0.01, 1000000, 0.01}));
    EXPECT_EQ(json::to_string(*read),
              R"({"filterType":"PRICE_FILTER","minPrice":"0.01","maxPrice":"1000000","tickSize":"0.01"})");

    const auto lenient = json::from_str<SymbolFilters>(
        R"({"filterType":"LOT_SIZE","minQty":0.01,"maxQty":"1,000.5","stepSize":"INF","tickSize":"x"})");
    ASSERT_TRUE(lenient.has_value()) << lenient.error();
    EXPECT_EQ(std::get<LotSize>(*lenient).max_qty, 1000.5);
    EXPECT_TRUE(std::isinf(std::get<LotSize>(*lenient).step_size));
    EXPECT_EQ(json::to_string(*lenient), R"({"filterType":"LOT_SIZE","minQty":"0.01","maxQty":"1000.5","stepSize":"inf"})");

    const auto market = json::from_str<SymbolFilters>(R"({"filterType":"MARKET_LOT_SIZE","minQty":"0","maxQty":"5","stepSize":"0"})");
    ASSERT_TRUE(market.has_value());
    EXPECT_TRUE(std::holds_alternative<MarketLotSize>(*market)) << "never read as LotSize";
}

TEST(BinanceFilters, EveryKindWrittenReadsBackEqual) {
    const std::vector<SymbolFilters> all{
        PriceFilter{0.000001, 1000, 0.000001}, PercentPrice{5, 0.2, 5}, PercentPriceBySide{5, 0.2, 4, 0.3, 1},
        LotSize{0.001, 100, 0.001}, MinNotional{10, true, 5}, Notional{5, true, 9000000, false, 5}, IcebergParts{10},
        MarketLotSize{0, 50, 0}, MaxNumOrders{200}, MaxNumAlgoOrders{5}, MaxNumIcebergOrders{5}, MaxPosition{10},
        TrailingDelta{10, 2000, 10, 2000}};
    for (const SymbolFilters& filter : all) {
        const std::string text = json::to_string(filter);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.rfind(R"({"filterType":")", 0), 0u);
        const auto back = json::from_str<SymbolFilters>(text);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, filter);
    }
}

TEST(BinanceFilters, RefusalsNameWhatIsWrong) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases{
        {"{}", "missing field `filterType`"},
        {R"({"filterType":"LOT_SIZE","filterType":"LOT_SIZE"})", "duplicate field `filterType`"},
        {R"({"filterType":1})", "invalid type: integer `1`, expected variant identifier"},
        {R"("PRICE_FILTER")", "invalid type: string \"PRICE_FILTER\", expected internally tagged enum SymbolFilters"},
        {R"({"filterType":"LOT_SIZE","minQty":"1","maxQty":"2"})", "missing field `stepSize`"},
        {R"({"filterType":"LOT_SIZE","minQty":"1","minQty":"1","maxQty":"2","stepSize":"1"})",
         "duplicate field `minQty`"},
        {R"({"filterType":"ICEBERG_PARTS","limit":"10"})", "invalid type: string \"10\", expected u64"},
        {R"({"filterType":"ICEBERG_PARTS","limit":10.5})", "invalid type: floating point `10.5`, expected u64"},
        {R"({"filterType":"MIN_NOTIONAL","minNotional":"1","applyToMarket":"true","avgPriceMins":5})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"filterType":"PRICE_FILTER","minPrice":"","maxPrice":"1","tickSize":"1"})", "error while parsing a float"},
        {R"({"filterType":"PRICE_FILTER","minPrice":true,"maxPrice":"1","tickSize":"1"})",
         "data did not match any variant of untagged enum StringOrFloat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_error<SymbolFilters>(c.text), c.message);
    }
    // A kind the reader does not know (tags are case-sensitive) is kept as it came, never refused.
    const auto other = json::from_str<SymbolFilters>(R"({"filterType":"price_filter","x":[1,{"y":2}]})");
    ASSERT_TRUE(other.has_value()) << other.error();
    EXPECT_EQ(std::get<OtherFilter>(*other).filter_type, "price_filter");
    EXPECT_EQ(json::to_string(*other), R"({"filterType":"price_filter","x":[1,{"y":2}]})");
    // Its own tag names no kind of Binance's either.
    EXPECT_TRUE(std::holds_alternative<OtherFilter>(*json::from_str<SymbolFilters>(R"({"filterType":"OTHER"})")));
    EXPECT_EQ(read_error<SymbolFilters>(
                  R"({"filterType":"TRAILING_DELTA","minTrailingAboveDelta":-1,"maxTrailingAboveDelta":1,)"
                  R"("minTrailingBelowDelta":1,"maxTrailingBelowDelta":1})")
                  .find("invalid value"),
              0u);
}

TEST(BinanceFilters, ThePositionalFormTakesTheTagThenEveryValue) {
    const auto lot = json::from_str<SymbolFilters>(R"(["LOT_SIZE","0.001","100","0.001"])");
    ASSERT_TRUE(lot.has_value()) << lot.error();
    EXPECT_EQ(std::get<LotSize>(*lot), (LotSize{0.001, 100, 0.001}));
    EXPECT_EQ(json::to_string(*lot), R"({"filterType":"LOT_SIZE","minQty":"0.001","maxQty":"100","stepSize":"0.001"})");
    EXPECT_EQ(read_error<SymbolFilters>(R"(["LOT_SIZE","0.001"])"),
              "invalid length 1, expected struct variant SymbolFilters::LotSize with 3 elements");
    EXPECT_EQ(read_error<SymbolFilters>(R"(["MAX_POSITION"])"),
              "invalid length 0, expected struct variant SymbolFilters::MaxPosition with 1 element");
    EXPECT_NE(read_error<SymbolFilters>(R"(["MAX_POSITION","1","2"])"), "<read>");
    EXPECT_EQ(read_error<SymbolFilters>("[]"), "missing field `filterType`");
    EXPECT_EQ(read_error<SymbolFilters>(R"(["ICEBERG_PARTS",10])").find("<read>"), 0u);
    EXPECT_EQ(read_error<SymbolFilters>(R"(["NEW_KIND"])").find("unknown variant `NEW_KIND`"), 0u);
}

// --- exchange information -----------------------------------------------------

std::string symbol_json(std::string_view symbol, std::string_view base, std::string_view quote,
                        std::string_view filters) {
    return std::string(R"({"symbol":")") + std::string(symbol) + R"(","status":"TRADING","baseAsset":")" +
           std::string(base) + R"(","baseAssetPrecision":8,"quoteAsset":")" + std::string(quote) +
           R"(","quotePrecision":8,"quoteAssetPrecision":8,"baseCommissionPrecision":8,"quoteCommissionPrecision":8,)"
           R"("orderTypes":["LIMIT","MARKET"],"icebergAllowed":true,"ocoAllowed":true,)"
           R"("quoteOrderQtyMarketAllowed":true,"allowTrailingStop":false,"cancelReplaceAllowed":true,)"
           R"("isSpotTradingAllowed":true,"isMarginTradingAllowed":false,"filters":[)" +
           std::string(filters) +
           R"(],"permissions":[],"permissionSets":[["SPOT"]],"defaultSelfTradePreventionMode":"NONE",)"
           R"("allowedSelfTradePreventionModes":["NONE"]})";
}

std::string info_json(const std::vector<std::string>& symbols) {
    std::string text = R"({"timezone":"UTC","serverTime":1565246363776,"rateLimits":[{"rateLimitType":"REQUEST_WEIGHT",)"
                       R"("interval":"MINUTE","intervalNum":1,"limit":4294967295}],"exchangeFilters":[],"symbols":[)";
    for (std::size_t i = 0; i < symbols.size(); ++i)
        text += (i ? "," : "") + symbols[i];
    return text + "]}";
}

constexpr std::string_view kLot = R"({"filterType":"LOT_SIZE","minQty":"0.001","maxQty":"100","stepSize":"0.001"})";
constexpr std::string_view kMarketLot = R"({"filterType":"MARKET_LOT_SIZE","minQty":"0","maxQty":"50","stepSize":"0"})";
constexpr std::string_view kPrice = R"({"filterType":"PRICE_FILTER","minPrice":"0.01","maxPrice":"1000","tickSize":"0.005"})";

TEST(BinanceExchangeInfo, ConvertsEverySymbolAndRoundTripsThroughTheCacheForm) {
    const std::string text = info_json({symbol_json("BTCUSDT", "BTC", "USDT",
                                                    std::string(kLot) + "," + std::string(kMarketLot) + "," +
                                                        std::string(kPrice)),
                                        symbol_json("ETHBTC", "ETH", "BTC",
                                                    std::string(kPrice) + "," + std::string(kLot) +
                                                        R"(,{"filterType":"MIN_NOTIONAL","minNotional":"1","applyToMarket":true,"avgPriceMins":5})")});
    const auto read = json::from_str<SymbolInfoResult>(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    const std::string cached = json::to_string(*read);
    EXPECT_NE(cached.find(R"("symbol_filters":[)"), std::string::npos);
    EXPECT_EQ(cached.find(R"("filters")"), std::string::npos);
    const auto back = json::from_str<SymbolInfoResult>(cached);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, *read);
    EXPECT_EQ(json::to_string(*back), cached);

    const auto unified = into_unified(*read, ent::Exchange::BinanceSpotMargin);
    ASSERT_TRUE(unified.has_value()) << unified.error();
    const auto& btc = unified->at("BTCUSDT");
    EXPECT_EQ(btc.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(btc.quantity_precision, 3);
    EXPECT_EQ(btc.price_precision, 2);
    EXPECT_EQ(btc.tick_size, 0.005);
    EXPECT_EQ(btc.min_qty, 0) << "the market lot size wins";
    EXPECT_EQ(btc.max_qty, 50);
    EXPECT_EQ(btc.exchange, ent::Exchange::BinanceSpotMargin);
    const auto& eth = unified->at("ETHBTC");
    EXPECT_EQ(eth.min_amount, 1.0) << "MIN_NOTIONAL does not count";
    EXPECT_EQ(eth.max_amount, std::numeric_limits<double>::max());
    EXPECT_EQ(eth.max_qty, 100);
}

// "All filters are optional": a symbol without LOT_SIZE or PRICE_FILTER
// takes its assets' precisions and fails neither itself nor the others.
TEST(BinanceExchangeInfo, ASymbolWithoutAFilterTakesItsAssetsPrecisions) {
    const auto partial = json::from_str<SymbolInfoResult>(
        info_json({symbol_json("A", "A", "B", kPrice), symbol_json("C", "C", "D", kLot)}));
    ASSERT_TRUE(partial.has_value()) << partial.error();
    const auto unified = into_unified(*partial, ent::Exchange::BinanceSpot);
    ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
    ASSERT_EQ(unified->size(), 2u);
    const auto& no_lot = unified->at("A");
    EXPECT_EQ(no_lot.quantity_precision, partial->symbols[0].base_asset_precision);
    EXPECT_EQ(no_lot.max_qty, std::numeric_limits<double>::max());
    const auto& no_price = unified->at("C");
    EXPECT_EQ(no_price.price_precision, partial->symbols[1].quote_asset_precision);
    EXPECT_DOUBLE_EQ(no_price.tick_size, std::pow(10.0, -no_price.price_precision));
    const auto empty = json::from_str<SymbolInfoResult>(info_json({}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(into_unified(*empty, ent::Exchange::BinanceSpot)->empty());
}

TEST(BinanceExchangeInfo, OneBadSymbolMakesTheReplyUnreadable) {
    std::string symbol = symbol_json("A", "A", "B", kLot);
    const auto erase = [](std::string text, std::string_view key) {
        const auto at = text.find(key);
        return text.erase(at, text.find(',', at) + 1 - at);
    };
    EXPECT_EQ(read_error<SymbolInfoResult>(info_json({erase(symbol, R"("isMarginTradingAllowed":false)")})),
              "missing field `is_margin_trading_allowed`");
    std::string twice = symbol;
    twice.insert(1, R"("base_asset":"X",)");
    EXPECT_EQ(read_error<SymbolInfoResult>(info_json({twice})), "duplicate field `base_asset`");
    std::string big = symbol;
    big.replace(big.find("\"baseAssetPrecision\":8"), 22, "\"baseAssetPrecision\":70000");
    EXPECT_NE(read_error<SymbolInfoResult>(info_json({big})), "<read>");
    std::string unknown = symbol;
    unknown.replace(unknown.find("LOT_SIZE"), 8, "NEW_KIND");
    // A filter kind the reader does not know is kept, never a reason to refuse the reply.
    EXPECT_EQ(read_error<SymbolInfoResult>(info_json({unknown})), "<read>");
    // Exchange filters are objects of Binance's filters section: kept, not a reason to refuse the reply.
    std::string text = info_json({symbol});
    text.replace(text.find(R"("exchangeFilters":[])"), 20, R"("exchangeFilters":[{}])");
    EXPECT_EQ(read_error<SymbolInfoResult>(text), "<read>");
    text.replace(text.find(R"("exchangeFilters":[{}])"), 22, R"("exchangeFilters":[{)");
    EXPECT_NE(read_error<SymbolInfoResult>(text), "<read>");
}

// --- balances, order book -------------------------------------------------------

constexpr std::string_view kNetwork =
    R"({"addressRegex":"","coin":"BTC","depositDesc":null,"depositEnable":true,"isDefault":true,"memoRegex":"",)"
    R"("minConfirm":1,"name":"Bitcoin","network":"BTC","resetAddressStatus":false,"unLockConfirm":2,)"
    R"("withdrawDesc":"","withdrawEnable":true,"withdrawFee":"0.0005","withdrawIntegerMultiple":"0.00000001",)"
    R"("withdrawMax":"9000","withdrawMin":"0.001","sameAddress":false,"estimatedArrivalTime":25,"busy":false,"x":[]})";

std::string coin_json(std::string_view free, std::string_view locked, std::string_view network = kNetwork) {
    return std::string(R"({"coin":"BTC","depositAllEnable":true,"free":)") + std::string(free) +
           R"(,"freeze":"0","ipoable":"0","ipoing":"0","isLegalMoney":false,"locked":)" + std::string(locked) +
           R"(,"name":"Bitcoin","networkList":[)" + std::string(network) + "]}";
}

TEST(BinanceBalances, FreePlusLockedAndEveryCoinOrNothing) {
    const auto read = json::from_str<BalanceResultResponse>("[" + coin_json(R"("1.5")", R"("0.25")") + "]");
    ASSERT_TRUE(read.has_value()) << read.error();
    const auto balances = into_unified(*read, ent::Exchange::BinanceSpot);
    ASSERT_EQ(balances.size(), 1u);
    EXPECT_EQ(balances[0].coin, "BTC");
    EXPECT_EQ(balances[0].wallet_balance, 1.75);
    EXPECT_EQ(balances[0].available_balance, 1.5);
    EXPECT_FALSE(balances[0].initial_margin || balances[0].margin_balance || balances[0].maintenance_margin);
    EXPECT_TRUE(json::from_str<BalanceResultResponse>("[]").has_value());
    EXPECT_NE(read_error<BalanceResultResponse>("[" + coin_json("1.5", R"("0")") + "]"), "<read>");
    EXPECT_NE(read_error<BalanceResultResponse>("[" + coin_json(R"("1.5")", R"("")") + "]"), "<read>");
    std::string negative(kNetwork);
    negative.replace(negative.find("\"minConfirm\":1"), 14, "\"minConfirm\":-1");
    EXPECT_NE(read_error<BalanceResultResponse>("[" + coin_json(R"("1")", R"("0")", negative) + "]"), "<read>");
}

TEST(BinanceOrderBook, SnapshotKeepsLevelsInOrderAndNeedsAKnownSymbol) {
    auto read = json::from_str<OrderBookSnapshot>(
        R"({"lastUpdateId":42,"bids":[["0.1","2"],["0.09","0"]],"asks":[],"E":5})");
    ASSERT_TRUE(read.has_value()) << read.error();
    vx_core::domain::exchanges::SymbolInfoMap symbols;
    symbols["BTCUSDT"].symbol = ent::CurrencyPair("BTC", "USDT");
    EXPECT_EQ(into_unified(*read, symbols, ent::Exchange::BinanceSpot).error().to_string(), "Symbol not found");
    read->symbol = "BTCUSDT";
    const auto book = into_unified(*read, symbols, ent::Exchange::BinanceSpot);
    ASSERT_TRUE(book.has_value()) << book.error();
    EXPECT_EQ(book->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(book->last_update_id, 42u);
    EXPECT_EQ(book->last_update_time.time_since_epoch().count(), 0) << "no transaction time: the epoch";
    ASSERT_EQ(book->bids.size(), 2u);
    EXPECT_EQ(book->bids[0].price, 0.1);
    EXPECT_EQ(book->bids[1].quantity, 0);
    EXPECT_EQ(book->bids[1].action, ent::market::LevelAction::Update);
    EXPECT_TRUE(book->asks.empty());
    EXPECT_NE(read_error<OrderBookSnapshot>(R"({"lastUpdateId":1,"bids":[[0.1,2]],"asks":[]})"), "<read>");
    EXPECT_NE(read_error<OrderBookSnapshot>(R"({"lastUpdateId":1,"bids":[["0.1","2","3"]],"asks":[]})"), "<read>");
    EXPECT_EQ(read_error<OrderBookSnapshot>(R"({"bids":[],"asks":[]})"), "missing field `lastUpdateId`");
}

TEST(BinanceOrderBook, EventsAreDeltasStampedByTheirMarketsRule) {
    vx_core::domain::exchanges::SymbolInfoMap symbols;
    symbols["BTCUSDT"].symbol = ent::CurrencyPair("BTC", "USDT");
    const auto short_keys = json::from_str<OrderBook>(
        R"({"e":"depthUpdate","E":123,"s":"BTCUSDT","U":157,"u":160,"b":[["0.0024","10"]],"a":[["0.0026","100"]]})");
    ASSERT_TRUE(short_keys.has_value()) << short_keys.error();
    EXPECT_EQ(short_keys->trade_time, 0u);
    EXPECT_EQ(short_keys->last_stream_id, 0u);
    EXPECT_FALSE(short_keys->pair.has_value());
    const auto long_keys = json::from_str<OrderBook>(
        R"({"event_type":"depthUpdate","event_time":123,"trade_time":120,"symbol":"BTCUSDT","first_update_id":157,)"
        R"("final_update_id":160,"last_stream_id":156,"bids":[],"asks":[]})");
    ASSERT_TRUE(long_keys.has_value()) << long_keys.error();
    EXPECT_EQ(read_error<OrderBook>(R"({"e":"x","event_type":"x"})"), "duplicate field `event_type`");

    const auto spot = into_unified(*short_keys, symbols, ent::Exchange::BinanceSpot);
    ASSERT_TRUE(spot.has_value());
    EXPECT_EQ(spot->data_type, ent::market::OrderBookDataType::Delta);
    EXPECT_EQ(spot->last_update_id, 160u);
    EXPECT_EQ(spot->last_update_time.time_since_epoch(), std::chrono::milliseconds(123));
    const auto linear = into_unified(*long_keys, symbols, ent::Exchange::BinanceLinear);
    ASSERT_TRUE(linear.has_value());
    EXPECT_EQ(linear->last_update_id, 156u);
    EXPECT_EQ(linear->last_update_time.time_since_epoch(), std::chrono::milliseconds(120));

    auto snapshot = json::from_str<OrderBookSnapshot>(R"({"lastUpdateId":9,"T":77,"symbol":"OTHER","bids":[["1","2"]],"asks":[]})");
    ASSERT_TRUE(snapshot.has_value());
    const OrderBook seeded = OrderBook::from_snapshot(*snapshot, "BTCUSDT");
    EXPECT_EQ(seeded.event_type, "snapshot");
    EXPECT_EQ(seeded.last_stream_id, 9u);
    EXPECT_EQ(seeded.final_update_id, 0u);
    const auto seeded_linear = into_unified(seeded, symbols, ent::Exchange::BinanceLinear);
    ASSERT_TRUE(seeded_linear.has_value());
    EXPECT_EQ(seeded_linear->data_type, ent::market::OrderBookDataType::Snapshot);
    EXPECT_EQ(seeded_linear->last_update_id, 9u);
    EXPECT_EQ(seeded_linear->bids.size(), 1u);
    EXPECT_EQ(into_unified(OrderBook::from_snapshot(*snapshot, "NOPE"), symbols, ent::Exchange::BinanceSpot)
                  .error()
                  .to_string(),
              "Symbol not found");
}

// --- futures positions --------------------------------------------------------

std::string risk_json(std::string_view amount, std::string_view side, std::string_view margin = "isolated",
                      std::string_view leverage = "10") {
    return std::string(R"({"entryPrice":"100","marginType":")") + std::string(margin) +
           R"(","isAutoAddMargin":"false","isolatedMargin":"0","leverage":")" + std::string(leverage) +
           R"(","liquidationPrice":"50","markPrice":"101","positionAmt":")" + std::string(amount) +
           R"(","symbol":"BTCUSDT","unRealizedProfit":"1.5","positionSide":")" + std::string(side) +
           R"(","updateTime":1700000000000})";
}

TEST(BinancePositions, SideMarginAndInitialMargin) {
    vx_core::domain::exchanges::SymbolInfoMap symbols;
    symbols["BTCUSDT"].symbol = ent::CurrencyPair("BTC", "USDT");
    using ent::position::PositionSide;
    struct Case {
        std::string amount;
        std::string side;
        PositionSide expected;
    };
    const std::vector<Case> cases{{"-0.5", "BOTH", PositionSide::OneWayShort}, {"0.5", "BOTH", PositionSide::OneWayLong},
                                  {"0.5", "SHORT", PositionSide::HedgeShort}, {"-0.5", "LONG", PositionSide::HedgeLong},
                                  {"0", "LONG", PositionSide::Closed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount + " " + c.side);
        const auto risk = json::from_str<PositionRisk>(risk_json(c.amount, c.side));
        ASSERT_TRUE(risk.has_value()) << risk.error();
        const auto position = into_unified(*risk, ent::Exchange::BinanceLinear, symbols);
        ASSERT_TRUE(position.has_value()) << position.error();
        EXPECT_EQ(position->position_side, c.expected);
    }
    const auto short_one = into_unified(*json::from_str<PositionRisk>(risk_json("-0.5", "BOTH")),
                                        ent::Exchange::BinanceLinear, symbols);
    EXPECT_EQ(short_one->quantity, 0.5);
    EXPECT_EQ(short_one->value, 50);
    EXPECT_EQ(short_one->initial_margin, 5);
    EXPECT_EQ(short_one->leverage, 10);
    EXPECT_EQ(short_one->margin, ent::position::PositionMargin::Isolated);
    EXPECT_FALSE(short_one->cumulative_realized_pnl.has_value());

    const auto fails = [&](std::string text) {
        auto risk = json::from_str<PositionRisk>(text);
        EXPECT_TRUE(risk.has_value()) << risk.error();
        return into_unified(*risk, ent::Exchange::BinanceLinear, symbols).error().to_string();
    };
    EXPECT_EQ(fails(risk_json("1", "BOTH", "CROSSED")), "Unknown margin type: CROSSED");
    EXPECT_EQ(fails(risk_json("1", "BOTH", "cross", "")), "cannot parse float from empty string");
    EXPECT_EQ(fails(risk_json("NaN", "BOTH", "cross")), "Unable to determine position side");
    std::string other = risk_json("1", "BOTH", "cross", "x");
    other.replace(other.find("BTCUSDT"), 7, "ETHUSDT");
    EXPECT_EQ(fails(other), "Symbol ETHUSDT not found");

    std::string both = risk_json("1", "BOTH");
    both.insert(1, R"("positionAmount":"1",)");
    EXPECT_EQ(read_error<PositionRisk>(both), "duplicate field `positionAmount`");
    EXPECT_NE(read_error<PositionRisk>(risk_json("1", "long")), "<read>");
    std::string number = risk_json("1", "BOTH");
    number.replace(number.find(R"("entryPrice":"100")"), 18, R"("entryPrice":100)");
    EXPECT_NE(read_error<PositionRisk>(number), "<read>");
}

TEST(BinancePositions, AccountUpdatesReadUnderEitherKeys) {
    const auto short_keys = json::from_str<AccountUpdateEvent>(
        R"({"e":"ACCOUNT_UPDATE","E":1564745798939,"T":1564745798938,"a":{"m":"ORDER","B":[{"a":"USDT","wb":"122624.1",)"
        R"("cw":"100.1","bc":"50.1"}],"P":[{"s":"BTCUSDT","pa":"0","ep":"0.0","cr":"200","up":"0","mt":"isolated",)"
        R"("iw":"0.0","ps":"BOTH","bep":"0"}]}})");
    ASSERT_TRUE(short_keys.has_value()) << short_keys.error();
    EXPECT_EQ(short_keys->data.balances.at(0).wallet_balance, 122624.1);
    EXPECT_EQ(short_keys->data.positions.at(0).accumulated_realized, 200);
    const auto long_keys = json::from_str<AccountUpdateEvent>(
        R"({"eventType":"ACCOUNT_UPDATE","eventTime":1,"data":{"reason":"ORDER","balances":[],"positions":[]}})");
    ASSERT_TRUE(long_keys.has_value()) << long_keys.error();
    EXPECT_TRUE(long_keys->data.positions.empty());
    EXPECT_EQ(read_error<AccountUpdateEvent>(R"({"e":"x","E":1,"a":{"m":"ORDER","B":[]}})"), "missing field `positions`");
}

// --- order replies -------------------------------------------------------------

TEST(BinanceOrders, SpotPlacementReplyReadsBinanceKeysAndWritesSnakeCase) {
    namespace spot = vx_exchanges::binance::spot::rest::models;
    const auto read = json::from_str<spot::CreateOrderResult>(
        R"({"symbol":"BTCUSDT","orderId":28,"orderListId":-1,"clientOrderId":"abc","transactTime":1507725176595,)"
        R"("price":"0.00000000","origQty":"10.00000000","executedQty":"10.00000000","cummulativeQuoteQty":"10.0",)"
        R"("status":"FILLED","timeInForce":"GTC","type":"MARKET","side":"SELL","workingTime":1507725176595,)"
        R"("selfTradePreventionMode":"NONE","fills":[]})");
    ASSERT_TRUE(read.has_value()) << read.error();
    const auto order = to_unified_order(*read, ent::Exchange::BinanceSpot, read->client_order_id);
    EXPECT_EQ(order.exchange_order_id.value, "28");
    EXPECT_EQ(order.quantity, 10);
    EXPECT_EQ(order.price, 1) << "a MARKET order's price is cummulativeQuoteQty / executedQty";
    EXPECT_FALSE(order.is_reduce_only.has_value());
    const auto orig = vx_exchanges::kit::to_json_value(order.orig);
    ASSERT_TRUE(orig.has_value());
    EXPECT_EQ(orig->at("price"), "0");
    EXPECT_EQ(orig->at("orig_quantity"), "10");
    EXPECT_EQ(orig->at("order_id"), 28);
    EXPECT_EQ(orig->at("side"), "Sell");
    EXPECT_EQ(read_error<spot::CreateOrderResult>(R"({"symbol":"A","orderId":1,"order_id":1})"),
              "duplicate field `order_id`");
}

TEST(BinanceOrders, MarginCancelTakesTheOrderIdAsTextAndTheOrdersOwnClientId) {
    namespace margin = vx_exchanges::binance::spotmargin::rest::models;
    const auto read = json::from_str<margin::CancelOrderResult>(
        R"({"symbol":"BNBUSDT","isIsolated":false,"orderId":"28","origClientOrderId":"A","clientOrderId":"B",)"
        R"("price":"0.0010","origQty":"1","executedQty":"0","cummulativeQuoteQty":"0","status":"CANCELED",)"
        R"("timeInForce":"GTX","type":"LIMIT_MAKER","side":"BUY"})");
    ASSERT_TRUE(read.has_value()) << read.error();
    const auto order = to_unified_order(*read, ent::Exchange::BinanceSpotMargin, read->orig_client_order_id);
    EXPECT_EQ(order.client_order_id.value, "A");
    EXPECT_EQ(order.time_in_force, ent::order::TimeInForce::PostOnly);
    const auto orig = vx_exchanges::kit::to_json_value(order.orig);
    ASSERT_TRUE(orig.has_value());
    EXPECT_EQ(orig->at("order_id"), "28");
    EXPECT_EQ(orig->at("price"), "0.001");
    EXPECT_NE(read_error<margin::CreateOrderResult>(
                  R"({"symbol":"A","orderId":"1","clientOrderId":"","transactTime":1,"price":"1","origQty":"1",)"
                  R"("executedQty":"0","cummulativeQuoteQty":"0","status":"NEW","timeInForce":"GTC","type":"LIMIT",)"
                  R"("side":"BUY","isIsolated":false,"selfTradePreventionMode":"NONE"})"),
              "<read>")
        << "a placement reply takes the order id as a number only";
}

} // namespace
