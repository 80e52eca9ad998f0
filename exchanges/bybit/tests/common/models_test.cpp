#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bybit/common/models/balance.hpp"
#include "bybit/common/models/futures_symbol.hpp"
#include "bybit/common/models/kline.hpp"
#include "bybit/common/models/open_orders.hpp"
#include "bybit/common/models/option_symbol.hpp"
#include "bybit/common/models/order_result.hpp"
#include "bybit/common/models/position.hpp"
#include "bybit/common/models/response.hpp"
#include "bybit/common/models/spot_symbol.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace {

using namespace std::chrono_literals;
using namespace vx_exchanges::bybit::models;
namespace json = vx_core::json;
namespace ent = vx_core::domain::exchanges::entities;
using ent::Exchange;

template <typename T>
std::string read_error(std::string_view text) {
    auto read = json::from_str<T>(text);
    return read ? std::string("<read>") : read.error().message();
}

// --- envelope ---------------------------------------------------------------

TEST(BybitResponse, ReadsInAnyOrderAndRefusesWhatIsNotAnEnvelope) {
    const auto read = json::from_str<Response<CreateOrderResult>>(
        R"({"time":17,"retExtInfo":{"a":[1,{"b":null}]},"result":{"orderId":"1","orderLinkId":"a"},)"
        R"("RetCode":5,"extra":[{}],"retMsg":"OK","retCode":-3})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->ret_code, -3);
    EXPECT_EQ(read->time, 17u);
    EXPECT_EQ(read->result.order_id, "1");
    EXPECT_EQ(read->ret_ext_info.at("a").text, R"([1,{"b":null}])");

    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases{
        {"{}", "missing field `retCode`"},
        {R"({"retCode":0,"retMsg":"","result":{"orderId":"1","orderLinkId":""},"retExtInfo":{}})",
         "missing field `time`"},
        {R"({"retCode":0,"retMsg":"","result":{"orderId":"1","orderLinkId":""},"time":1})",
         "missing field `retExtInfo`"},
        {R"({"retCode":0,"retMsg":"","result":{"orderId":"1","orderLinkId":""},"retExtInfo":null,"time":1})",
         "invalid type: null, expected a map"},
        {R"({"retCode":"0"})", "invalid type: string \"0\", expected i32"},
        {R"({"retCode":2147483648})", "invalid value: integer `2147483648`, expected i32"},
        {R"({"retCode":0,"retMsg":null})", "invalid type: null, expected a string"},
        {R"({"retCode":0,"retMsg":"a","retMsg":"b"})", "duplicate field `retMsg`"},
        {R"({"retCode":0,"retMsg":"a","result":null})", "invalid type: null, expected struct CreateOrderResult"},
        {R"({"retCode":0,"retMsg":"","result":{"orderId":"1","orderLinkId":""},"retExtInfo":{},"time":-1})",
         "invalid value: integer `-1`, expected u64"},
        {R"([0,"OK",{"orderId":"1","orderLinkId":""},{}])",
         "invalid length 4, expected struct Response with 5 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_error<Response<CreateOrderResult>>(c.text), c.message);
    }
    EXPECT_EQ(read_error<Response<CreateOrderResult>>(R"([0,"OK",{"orderId":"1","orderLinkId":""},{},5])"),
              "<read>");
    EXPECT_EQ(read_error<Response<CreateOrderResult>>(
                  R"({"retCode":2147483647,"retMsg":"","result":["1",""],"retExtInfo":{},"time":1})"),
              "<read>");
}

// --- order acknowledgements ---------------------------------------------------

TEST(BybitOrderResult, ReadingRules) {
    EXPECT_EQ(read_error<CreateOrderResult>(R"({"orderId":"1","orderLinkId":"a","x":[1]})"), "<read>");
    EXPECT_EQ(read_error<CreateOrderResult>(R"(["1","a"])"), "<read>");
    EXPECT_EQ(read_error<CreateOrderResult>(R"({"orderId":"1"})"), "missing field `orderLinkId`");
    EXPECT_EQ(read_error<CreateOrderResult>("{}"), "missing field `orderId`");
    EXPECT_EQ(read_error<CreateOrderResult>(R"({"orderId":1,"orderLinkId":"a"})"),
              "invalid type: integer `1`, expected a string");
    EXPECT_EQ(read_error<CreateOrderResult>(R"({"orderId":"1","orderId":"2"})"), "duplicate field `orderId`");
    EXPECT_EQ(read_error<CreateOrderResult>(R"(["1"])"),
              "invalid length 1, expected struct CreateOrderResult with 2 elements");
    EXPECT_EQ(read_error<CancelOrderResult>("null"), "invalid type: null, expected struct CancelOrderResult");
    EXPECT_EQ(json::to_string(ReplaceOrderResult{"7", "abc"}), R"({"orderId":"7","orderLinkId":"abc"})");
}

ent::order::OrderRequest limit_buy() {
    ent::order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USDT");
    request.side = ent::order::OrderSide::Buy;
    request.order_type = ent::order::OrderType::limit();
    request.time_in_force = ent::order::TimeInForce::GTC;
    request.quantity = 0.01;
    request.price = 30000;
    return request;
}

TEST(BybitOrderResult, CreateTakesEverythingButTheIdsFromTheRequest) {
    const Response<CreateOrderResult> reply{0, "OK", {"1001", ""}, {}, 1};
    const auto order = into_unified(reply, limit_buy(), Exchange::BybitLinear);
    EXPECT_EQ(order.exchange_order_id.value, "1001");
    EXPECT_EQ(order.client_order_id.value, "");
    EXPECT_EQ(order.symbol, "BTC/USDT");
    EXPECT_EQ(order.side, ent::order::OrderSide::Buy);
    EXPECT_EQ(order.order_type, ent::order::OrderType::limit());
    EXPECT_EQ(order.time_in_force, ent::order::TimeInForce::GTC);
    EXPECT_EQ(order.price, 30000.0);
    EXPECT_EQ(order.quantity, 0.01);
    EXPECT_EQ(order.is_reduce_only, false);
    EXPECT_EQ(order.exchange, Exchange::BybitLinear);
    EXPECT_EQ(order.orig, reply.result);
}

TEST(BybitOrderResult, OptionSymbolsFromTheExtraParameters) {
    // 2023-12-29T00:00:00Z
    const std::string date = "1703808000000";
    struct Case {
        std::optional<ent::order::ExtraParams> params;
        std::string symbol;
    };
    const std::vector<Case> cases{
        {ent::order::ExtraParams{{"option_delivery_date", date}, {"option_price", "40000"}, {"option_type", "Call"}},
         "BTC-29DEC23-40000-C"},
        {ent::order::ExtraParams{{"option_delivery_date", date}, {"option_price", "40000"}, {"option_type", "c"}},
         "BTC-29DEC23-40000-C"},
        {ent::order::ExtraParams{{"option_delivery_date", date}, {"option_price", "40000"}, {"option_type", "PUT"}},
         "BTC-29DEC23-40000-P"},
        {ent::order::ExtraParams{{"option_delivery_date", date}, {"option_price", "40000"}, {"option_type", "x"}},
         "BTC-29DEC23-40000-P"},
        {ent::order::ExtraParams{{"option_delivery_date", date}, {"option_price", "40000"}}, "BTC-29DEC23-40000-"},
        {std::nullopt, "BTC---"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        auto request = limit_buy();
        request.extra_params = c.params;
        const auto order = into_unified(Response<CreateOrderResult>{0, "", {"1", "a"}, {}, 1}, request,
                                        Exchange::BybitOption);
        EXPECT_EQ(order.symbol, c.symbol);
    }
    auto no_quote = limit_buy();
    no_quote.currency_pair = ent::CurrencyPair("BTC", "");
    EXPECT_EQ(into_unified(Response<CreateOrderResult>{}, no_quote, Exchange::BybitInverse).symbol, "BTC");
}

TEST(BybitOrderResult, AmendAndCancelCarryLess) {
    ent::order::ReplaceOrderRequest amend;
    amend.currency_pair = ent::CurrencyPair("ETH", "USDT");
    amend.side = ent::order::OrderSide::Sell;
    amend.quantity = 2;
    amend.price = 1900;
    amend.order_type = ent::order::OrderType::limit();
    amend.time_in_force = ent::order::TimeInForce::IOC;
    const auto amended = into_unified(Response<ReplaceOrderResult>{0, "", {"9", "c"}, {}, 1}, amend,
                                      Exchange::BybitLinear);
    EXPECT_EQ(amended.symbol, "ETH/USDT");
    EXPECT_EQ(amended.side, ent::order::OrderSide::Sell);
    EXPECT_EQ(amended.price, 1900.0);
    EXPECT_EQ(amended.time_in_force, std::nullopt);
    EXPECT_EQ(amended.order_type, std::nullopt);

    const auto cancelled = cancel_into_unified(Response<CancelOrderResult>{0, "", {"9", "c"}, {}, 1},
                                               Exchange::BybitInverse);
    EXPECT_EQ(cancelled.exchange_order_id.value, "9");
    EXPECT_EQ(cancelled.client_order_id.value, "c");
    EXPECT_EQ(cancelled.exchange, Exchange::BybitInverse);
    EXPECT_EQ(cancelled.symbol, std::nullopt);
    EXPECT_EQ(cancelled.side, std::nullopt);
    EXPECT_EQ(cancelled.price, std::nullopt);
    EXPECT_EQ(cancelled.quantity, std::nullopt);
    EXPECT_EQ(cancelled.is_reduce_only, std::nullopt);
    EXPECT_EQ(cancelled.orig, (CancelOrderResult{"9", "c"}));
}

// --- open orders --------------------------------------------------------------

std::string order_record(std::string_view id, std::string_view overrides = {}) {
    std::string text =
        R"({"orderId":")" + std::string(id) +
        R"(","orderLinkId":"link","blockTradeId":"","symbol":"BTCUSDT","price":"30,000.5","qty":0.01,"side":"Buy",)"
        R"("isLeverage":"","positionIdx":0,"orderStatus":"New","cancelType":"UNKNOWN","rejectReason":"EC_NoError",)"
        R"("avgPrice":"","leavesQty":"0.01","leavesValue":"300","cumExecQty":"0","cumExecValue":"0",)"
        R"("cumExecFee":"0","timeInForce":"GTC","orderType":"Limit","stopOrderType":"","orderIv":"",)"
        R"("triggerPrice":"","takeProfit":"","stopLoss":"","tpTriggerBy":"","slTriggerBy":"",)"
        R"("triggerDirection":0,"triggerBy":"","lastPriceOnCreated":"","reduceOnly":false,)"
        R"("closeOnTrigger":false,"smpType":"None","createdTime":"1700000000000","updatedTime":1700000000001)";
    text += overrides;
    text += "}";
    return text;
}

TEST(BybitOpenOrders, PageConvertsInOrderWithTheMarketFromItsCategory) {
    const std::string page = R"({"list":[)" + order_record("a") + "," + order_record("b") +
                             R"(],"category":"linear","nextPageCursor":"next","x":{}})";
    auto read = json::from_str<GetOrderResult>(page);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->list[0].price, 30000.5);
    EXPECT_EQ(read->list[0].avg_price, std::nullopt);
    EXPECT_EQ(read->list[0].order_iv, std::nullopt);
    const auto shared = std::make_shared<const GetOrderResult>(std::move(*read));
    const auto orders = into_unified(shared, {});
    ASSERT_TRUE(orders.has_value()) << orders.error();
    ASSERT_EQ(orders->size(), 2u);
    EXPECT_EQ((*orders)[0].exchange_order_id.value, "a");
    EXPECT_EQ((*orders)[1].exchange_order_id.value, "b");
    EXPECT_EQ((*orders)[0].exchange, Exchange::BybitLinear);
    EXPECT_EQ((*orders)[0].symbol, "BTCUSDT");
    EXPECT_EQ((*orders)[0].quantity, 0.01);
    EXPECT_EQ((*orders)[1].orig->list.size(), 2u);
    EXPECT_EQ((*orders)[1].orig->next_page_cursor, "next");
}

TEST(BybitOpenOrders, CategoriesAndRefusals) {
    for (const auto& [category, exchange] : std::vector<std::pair<std::string, Exchange>>{
             {"spot", Exchange::BybitSpot}, {"option", Exchange::BybitOption}, {"inverse", Exchange::BybitInverse}}) {
        auto page = std::make_shared<GetOrderResult>();
        page->category = category;
        page->list.push_back(json::from_str<GetOrderData>(order_record("x")).value());
        EXPECT_EQ(into_unified(page, {}).value()[0].exchange, exchange);
    }
    for (const std::string category : {"Linear", ""}) {
        auto page = std::make_shared<GetOrderResult>();
        page->category = category;
        const auto refused = into_unified(page, {});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), "Unknown category: \"" + category + "\"");
    }
    const auto with = [](std::string_view from, std::string_view to) {
        std::string text = order_record("x");
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    EXPECT_EQ(read_error<GetOrderData>(with(R"("avgPrice":"")", R"("avgPrice":1)")),
              "invalid type: integer `1`, expected a string");
    EXPECT_EQ(read_error<GetOrderData>(with(R"("positionIdx":0)", R"("positionIdx":"0")")),
              "invalid type: string \"0\", expected u64");
    EXPECT_EQ(read_error<GetOrderData>(with(R"("side":"Buy")", R"("side":"Hold")")).rfind("unknown variant `Hold`", 0),
              0u);
    EXPECT_EQ(read_error<GetOrderData>(with(R"("closeOnTrigger":false,)", "")), "missing field `closeOnTrigger`");
    // A time in force Bybit added later (RPI, 2025: post-only for the engine)
    // no longer fails every order of the page.
    const auto rpi = json::from_str<GetOrderData>(with(R"("timeInForce":"GTC")", R"("timeInForce":"RPI")"));
    ASSERT_TRUE(rpi.has_value()) << rpi.error();
    EXPECT_EQ(rpi->time_in_force, vx_core::domain::exchanges::entities::order::TimeInForce::PostOnly);
    EXPECT_EQ(read_error<GetOrderData>(order_record("x", R"(,"avgPrice":"1")")), "duplicate field `avgPrice`");
    EXPECT_EQ(read_error<GetOrderResult>(R"({"nextPageCursor":"","category":"linear"})"), "missing field `list`");
    EXPECT_EQ(read_error<GetOrderResult>(R"({"list":[],"category":"linear"})"), "missing field `nextPageCursor`");
}

// --- futures instruments --------------------------------------------------------

const std::string kBtcUsdt =
    R"({"symbol":"BTCUSDT","contractType":"LinearPerpetual","status":"Trading","baseCoin":"BTC",)"
    R"("quoteCoin":"USDT","launchTime":1584230400000,"deliveryTime":"0","deliveryFeeRate":"","priceScale":"2",)"
    R"("leverageFilter":{"minLeverage":"1","maxLeverage":"100.00","leverageStep":"0.01"},)"
    R"("priceFilter":{"minPrice":"0.10","maxPrice":"199999.80","tickSize":"0.10"},)"
    R"("lotSizeFilter":{"minOrderQty":"0.001","qtyStep":"0.001","postOnlyMaxOrderQty":"1,000.5",)"
    R"("maxOrderQty":"100","maxMktOrderQty":"100"},)"
    R"("unifiedMarginTrade":true,"fundingInterval":480,"settleCoin":"USDT","copyTrading":"both"})";

TEST(BybitFuturesSymbol, CachedTextReadsBackToTheSameList) {
    auto read = json::from_str<GetFuturesSymbolResult>(R"({"category":"linear","list":[)" + kBtcUsdt +
                                                        R"(],"nextPageCursor":"c"})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->next_page_cursor, "c");
    // What the cache keeps is every page joined, without a cursor.
    read->next_page_cursor.reset();
    const std::string text = json::to_string(*read);
    EXPECT_EQ(text,
              R"({"category":"linear","list":[{"symbol":"BTCUSDT","contractType":"LinearPerpetual",)"
              R"("status":"Trading","baseCoin":"BTC","quoteCoin":"USDT","launchTime":"1584230400000",)"
              R"("deliveryTime":"0","deliveryFeeRate":"","priceScale":"2","leverageFilter":{"minLeverage":"1",)"
              R"("maxLeverage":"100","leverageStep":"0.01"},"priceFilter":{"minPrice":"0.1",)"
              R"("maxPrice":"199999.8","tickSize":"0.1"},"lotSizeFilter":{"maxOrderQty":"100",)"
              R"("minOrderQty":"0.001","qtyStep":"0.001","postOnlyMaxOrderQty":"1000.5"},)"
              R"("unifiedMarginTrade":true,"fundingInterval":480,"settleCoin":"USDT"}]})");
    const auto again = json::from_str<GetFuturesSymbolResult>(text);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *read);

    // Limits that are not finite survive the cache too.
    GetFuturesSymbolResult odd = *read;
    odd.list[0].lot_size_filter.max_order_qty = std::numeric_limits<double>::infinity();
    odd.list[0].delivery_time = 1e-7;
    odd.list[0].launch_time = 1234567890123;
    const auto odd_again = json::from_str<GetFuturesSymbolResult>(json::to_string(odd));
    ASSERT_TRUE(odd_again.has_value()) << odd_again.error();
    EXPECT_EQ(*odd_again, odd);
}

TEST(BybitFuturesSymbol, StrictFields) {
    const auto with = [](std::string_view from, std::string_view to) {
        std::string text = kBtcUsdt;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    EXPECT_EQ(read_error<GetFuturesSymbolData>(with(R"("fundingInterval":480)", R"("fundingInterval":"480")")),
              "invalid type: string \"480\", expected u64");
    EXPECT_EQ(read_error<GetFuturesSymbolData>(with(R"("fundingInterval":480)", R"("fundingInterval":480.5)")),
              "invalid type: floating point `480.5`, expected u64");
    EXPECT_EQ(read_error<GetFuturesSymbolData>(with(R"("unifiedMarginTrade":true)", R"("unifiedMarginTrade":"true")")),
              "invalid type: string \"true\", expected a boolean");
    EXPECT_EQ(read_error<GetFuturesSymbolData>(with(R"("qtyStep":"0.001",)", "")), "missing field `qtyStep`");
    EXPECT_EQ(read_error<GetFuturesSymbolData>(with(R"("minOrderQty":"0.001",)", "")), "missing field `minOrderQty`");
    EXPECT_EQ(read_error<GetFuturesSymbolData>(with(R"("tickSize":"0.10")", R"("tickSize":"")")),
              "error while parsing a float");
}

// postOnlyMaxOrderQty is deprecated (Bybit's change log 2024-02-21, Zoomex's
// instrument page: "use maxOrderQty"); Zoomex's instrument table lists no
// deliveryTime, deliveryFeeRate or unifiedMarginTrade. A record without any
// of them reads.
TEST(BybitFuturesSymbol, DeprecatedAndUnlistedFieldsMayBeAbsent) {
    for (const std::string_view field : {R"(,"postOnlyMaxOrderQty":"1,000.5")", R"("deliveryTime":"0",)",
                                         R"("deliveryFeeRate":"",)", R"("unifiedMarginTrade":true,)"}) {
        SCOPED_TRACE(field);
        std::string text = kBtcUsdt;
        const auto at = text.find(field);
        ASSERT_NE(at, std::string::npos);
        text.erase(at, field.size());
        const auto read = json::from_str<GetFuturesSymbolData>(text);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(read->lot_size_filter.qty_step, 0.001);
        EXPECT_EQ(read->lot_size_filter.max_order_qty, 100.0);
    }
}

TEST(BybitFuturesSymbol, ConvertsByCategory) {
    auto linear = json::from_str<GetFuturesSymbolResult>(R"({"category":"linear","list":[)" + kBtcUsdt + "]}").value();
    const auto map = into_unified(linear).value();
    ASSERT_EQ(map.size(), 1u);
    const auto& info = map.at("BTCUSDT");
    EXPECT_EQ(info.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(info.price_precision, 1);
    EXPECT_EQ(info.quantity_precision, 3);
    EXPECT_EQ(info.tick_size, 0.1);
    EXPECT_EQ(info.min_qty, 0.001);
    EXPECT_EQ(info.max_qty, 100.0);
    EXPECT_EQ(info.max_amount, std::numeric_limits<double>::max());
    EXPECT_EQ(info.min_amount, 1.0);
    EXPECT_EQ(info.exchange, Exchange::BybitLinear);
    EXPECT_EQ(info.option_info, std::nullopt);

    // The step, not the minimum, gives the decimals (a minimum of 1 in steps
    // of 0.1 takes 10.5); the later record wins.
    GetFuturesSymbolResult inverse = linear;
    inverse.category = "inverse";
    inverse.list.push_back(inverse.list[0]);
    inverse.list[1].lot_size_filter.min_order_qty = 1;
    inverse.list[1].lot_size_filter.qty_step = 0.1;
    const auto inverse_map = into_unified(inverse).value();
    EXPECT_EQ(inverse_map.size(), 1u);
    EXPECT_EQ(inverse_map.at("BTCUSDT").quantity_precision, 1);
    EXPECT_EQ(inverse_map.at("BTCUSDT").min_qty, 1.0);
    EXPECT_EQ(inverse_map.at("BTCUSDT").exchange, Exchange::BybitInverse);

    for (const std::string category : {"Linear", "spot", "option"}) {
        const auto refused = into_unified(GetFuturesSymbolResult{category, {}});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), "Unknown category: " + category);
    }
    EXPECT_TRUE(into_unified(GetFuturesSymbolResult{"linear", {}}).value().empty());
}

// --- positions ------------------------------------------------------------------

// One position; `fields` replace or add keys (later keys win nothing: the
// record refuses duplicates, so callers replace by building anew).
std::string position_json(std::string_view index, std::string_view trade_mode, std::string_view side,
                          std::string_view leverage = R"("10")", std::string_view extra = {}) {
    return R"({"positionIdx":)" + std::string(index) + R"(,"tradeMode":)" + std::string(trade_mode) +
           R"(,"riskId":1,"riskLimitValue":"150","symbol":"BTCUSDT","side":")" + std::string(side) +
           R"(","size":"0.5","markPrice":"","avgPrice":"20000","leverage":)" + std::string(leverage) +
           R"(,"positionValue":"10000","positionIM":"","positionMM":"","takeProfit":"","stopLoss":"",)"
           R"("trailingStop":"","unrealisedPnl":"","cumRealisedPnl":"","createdTime":"",)"
           R"("updatedTime":"1700000000000","tpslMode":"Full","liqPrice":"","bustPrice":"")" +
           std::string(extra) + "}";
}

vx_core::domain::exchanges::SymbolInfoMap btc_symbols() {
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair("BTC", "USDT");
    return {{"BTCUSDT", info}};
}

TEST(BybitPosition, SideMarginAndInitialMargin) {
    namespace pos = ent::position;
    const auto convert = [](std::string_view index, std::string_view side, std::string_view trade_mode = "0") {
        const auto record = json::from_str<PositionInfo>(position_json(index, trade_mode, side)).value();
        return into_unified(record, Exchange::BybitLinear, btc_symbols());
    };
    EXPECT_EQ(convert("0", "Buy")->position_side, pos::PositionSide::OneWayLong);
    EXPECT_EQ(convert("0", "Sell")->position_side, pos::PositionSide::OneWayShort);
    EXPECT_EQ(convert("1", "Buy")->position_side, pos::PositionSide::HedgeLong);
    EXPECT_EQ(convert("2", "Sell")->position_side, pos::PositionSide::HedgeShort);
    EXPECT_EQ(convert("2", "Buy")->position_side, pos::PositionSide::HedgeLong);
    EXPECT_EQ(convert("7", "None")->position_side, pos::PositionSide::Closed);
    EXPECT_EQ(convert("7", "")->position_side, pos::PositionSide::Closed);
    EXPECT_EQ(convert("3", "Buy").error().message(), "invalid position index: 3");
    EXPECT_EQ(convert("0", "buy").error().message(), "invalid position index: 0");
    EXPECT_EQ(convert("0", "Buy", "1")->margin, pos::PositionMargin::Isolated);
    EXPECT_EQ(convert("0", "Buy", "2").error().message(), "invalid trade mode: 2");
    EXPECT_EQ(convert("5", "Sell", "2").error().message(), "invalid position index: 5");

    const auto position = convert("0", "Buy").value();
    EXPECT_EQ(position.quantity, 0.5);
    EXPECT_EQ(position.entry_price, 20000.0);
    EXPECT_EQ(position.leverage, 10.0);
    EXPECT_EQ(position.initial_margin, 1000.0);
    EXPECT_EQ(position.value, 10000.0);
    EXPECT_EQ(position.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(position.cumulative_realized_pnl, std::nullopt);
    EXPECT_EQ(position.unrealized_pnl, 0.0);
    EXPECT_EQ(position.liquidation_price, 0.0);
    EXPECT_EQ(position.margin, pos::PositionMargin::Cross);
    EXPECT_EQ(position.exchange, Exchange::BybitLinear);
}

TEST(BybitPosition, BlankNumbersAndMissingSymbols) {
    auto record = json::from_str<PositionInfo>(position_json("0", "0", "Buy", R"("")")).value();
    EXPECT_EQ(record.leverage, std::nullopt);
    EXPECT_EQ(into_unified(record, Exchange::BybitLinear, btc_symbols())->initial_margin, 10000.0);
    record.average_entry_price.reset();
    EXPECT_EQ(into_unified(record, Exchange::BybitLinear, btc_symbols())->initial_margin, 0.0);
    EXPECT_EQ(into_unified(record, Exchange::BybitLinear, {}).error().message(),
              "cannot find symbol info for symbol: BTCUSDT");
    const auto updated = updated_time(record);
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(vx_core::utils::time::to_rfc3339(*updated), "2023-11-14T22:13:20Z");

    EXPECT_EQ(read_error<PositionInfo>(position_json("0", "0", "Buy", R"("10")", R"(,"averageEntryPrice":"1")")),
              "duplicate field `averageEntryPrice`");
    EXPECT_EQ(read_error<PositionInfo>(position_json("0", "0", "Buy", R"("10")", R"(,"positionIndex":0)")),
              "duplicate field `positionIndex`");
    EXPECT_EQ(read_error<PositionInfo>(
                  position_json("0", "0", "Buy", R"("10")", R"(,"autoAddMargin":null,"positionStatus":null)")),
              "<read>");
    EXPECT_EQ(read_error<PositionInfo>(position_json("\"0\"", "0", "Buy")),
              "invalid type: string \"0\", expected u8");
    EXPECT_EQ(read_error<PositionInfo>(position_json("0", "0", "Buy", "10")),
              "invalid type: integer `10`, expected a string");
    // Deprecated (tradeMode always 0, tpslMode "Full", bustPrice ""): a
    // position without them still reads; a field still in use is required.
    for (const std::string_view field : {R"("tradeMode":0,)", R"("tpslMode":"Full",)", R"(,"bustPrice":"")"}) {
        SCOPED_TRACE(field);
        std::string without = position_json("0", "0", "Buy");
        without.erase(without.find(field), field.size());
        const auto read = json::from_str<PositionInfo>(without);
        ASSERT_TRUE(read.has_value()) << read.error();
        const auto position = into_unified(*read, Exchange::BybitInverse, btc_symbols());
        ASSERT_TRUE(position.has_value()) << position.error().message();
        EXPECT_EQ(position->margin, ent::position::PositionMargin::Cross);
        EXPECT_EQ(position->quantity, 0.5);
    }
    std::string no_size = position_json("0", "0", "Buy");
    no_size.erase(no_size.find(R"("size":"0.5",)"), 13);
    EXPECT_EQ(read_error<PositionInfo>(no_size), "missing field `size`");
    std::string empty_size = position_json("0", "0", "Buy");
    empty_size.replace(empty_size.find(R"("size":"0.5")"), 12, R"("size":"")");
    EXPECT_EQ(read_error<PositionInfo>(empty_size), "cannot parse float from empty string");
}

// --- wallet balance --------------------------------------------------------------

TEST(BybitBalance, OneBalancePerCoinWithTheAccountTotals) {
    const std::string coin_btc =
        R"({"coin":"BTC","equity":"1","usdValue":"1,012.5","walletBalance":"12.5","borrowAmount":null,)"
        R"("availableToBorrow":"UNKNOWN","availableToWithdraw":"","accruedInterest":"0","totalOrderIM":"0",)"
        R"("totalPositionIM":"0","totalPositionMM":"0","unrealisedPnl":"0","cumRealisedPnl":"0","x":[1]})";
    const std::string coin_usdt =
        R"({"coin":"USDT","equity":1012.5,"usdValue":"1","walletBalance":"INF","borrowAmount":"0",)"
        R"("availableToBorrow":"0","availableToWithdraw":"3","accruedInterest":"0","totalOrderIM":"0",)"
        R"("totalPositionIM":"0","totalPositionMM":"0","unrealisedPnl":"0","cumRealisedPnl":"0","bonus":null})";
    const std::string account = R"({"accountType":"UNIFIED","accountIMRate":"0","accountMMRate":"0",)"
                                R"("totalEquity":"1","totalWalletBalance":"1","totalMarginBalance":"1500.25",)"
                                R"("totalAvailableBalance":"1","totalPerpUPL":"0","totalInitialMargin":"",)"
                                R"("totalMaintenanceMargin":"7","coin":[)" +
                                coin_btc + "," + coin_usdt + "]}";
    const auto result =
        json::from_str<GetBalanceResult>(R"({"list":[)" + account + "," + account + "]}");
    ASSERT_TRUE(result.has_value()) << result.error();
    const auto balances = into_unified(*result, Exchange::BybitInverse).value();
    ASSERT_EQ(balances.size(), 4u);
    EXPECT_EQ(balances[0].coin, "BTC");
    EXPECT_EQ(balances[0].wallet_balance, 12.5);
    // A unified account: the wallet less what positions and orders hold.
    EXPECT_EQ(balances[0].available_balance, 12.5);
    EXPECT_EQ(balances[0].initial_margin, std::nullopt);
    EXPECT_EQ(balances[0].margin_balance, 1500.25);
    EXPECT_EQ(balances[0].maintenance_margin, 7.0);
    EXPECT_EQ(balances[1].coin, "USDT");
    EXPECT_TRUE(std::isinf(balances[1].wallet_balance));
    EXPECT_TRUE(std::isinf(balances[1].available_balance));
    EXPECT_EQ(balances[3].exchange, Exchange::BybitInverse);

    EXPECT_EQ(read_error<GetBalanceData>(R"({"coin":"BTC","equity":true})"),
              "data did not match any variant of untagged enum StringOrFloatOpt");
    std::string no_usd = coin_btc;
    no_usd.erase(no_usd.find(R"("usdValue":"1,012.5",)"), 21);
    EXPECT_EQ(read_error<GetBalanceData>(no_usd), "missing field `usdValue`");
    std::string bonus_number = coin_usdt;
    bonus_number.replace(bonus_number.find(R"("bonus":null)"), 12, R"("bonus":0)");
    EXPECT_EQ(read_error<GetBalanceData>(bonus_number), "invalid type: integer `0`, expected a string");
    EXPECT_TRUE(into_unified(GetBalanceResult{}, Exchange::BybitLinear).value().empty());
}

// The available balance as Bybit documents it for each account type; a
// blank is never taken for 0.
TEST(BybitBalance, AvailableBalancePerAccountType) {
    struct Row {
        const char* name;
        const char* type;
        const char* coin; // the coin entry's members after "coin"
        double available; // or NaN where the conversion fails
        const char* failure;
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Row> rows{
        {"unified: wallet less margins, locked and bonus", "UNIFIED",
         R"("walletBalance":"1000","availableToWithdraw":"","totalOrderIM":"100","totalPositionIM":"200",)"
         R"("locked":"50","bonus":"25")",
         625.0, ""},
        {"unified: a deprecated availableToWithdraw is not read", "UNIFIED",
         R"("walletBalance":"1000","availableToWithdraw":"3","totalOrderIM":"0","totalPositionIM":"0")", 1000.0, ""},
        {"unified portfolio margin: blank margins, USD available for a stablecoin", "UNIFIED",
         R"("walletBalance":"1000","availableToWithdraw":"","totalOrderIM":"","totalPositionIM":"")", 800.0, ""},
        {"unified portfolio margin: no USD answer for another coin", "UNIFIED",
         R"("walletBalance":"1","availableToWithdraw":"","totalOrderIM":"","totalPositionIM":"")", none,
         "Bybit gives no available balance for BTC in its UNIFIED account"},
        {"a blank wallet balance fails", "UNIFIED",
         R"("walletBalance":"","availableToWithdraw":"10","totalOrderIM":"0","totalPositionIM":"0")", none,
         "Bybit gives no walletBalance for USDT in its UNIFIED account"},
        {"classic contract: availableToWithdraw", "CONTRACT",
         R"("walletBalance":"1000","availableToWithdraw":"900","totalOrderIM":"0","totalPositionIM":"0")", 900.0,
         ""},
        {"classic contract: a blank availableToWithdraw is computed", "CONTRACT",
         R"("walletBalance":"1000","availableToWithdraw":"","totalOrderIM":"10","totalPositionIM":"20")", 970.0, ""},
        {"classic spot: free", "SPOT", R"("walletBalance":"1000","free":"990","locked":"10")", 990.0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string coin = std::string_view(row.name).find("another coin") != std::string_view::npos ? "BTC"
                                                                                                          : "USDT";
        const std::string text = std::string(R"({"list":[{"accountType":")") + row.type +
                                 R"(","accountIMRate":"0","accountMMRate":"0","totalEquity":"1000",)"
                                 R"("totalWalletBalance":"1000","totalPerpUPL":"0","totalInitialMargin":"0",)"
                                 R"("totalMaintenanceMargin":"0",)"
                                 R"("totalAvailableBalance":"800","totalMarginBalance":"1000","coin":[{"coin":")" +
                                 coin + R"(","equity":"1","usdValue":"1",)" + row.coin + "}]}]}";
        const auto result = json::from_str<GetBalanceResult>(text);
        ASSERT_TRUE(result.has_value()) << result.error();
        const auto balances = into_unified(*result, Exchange::BybitLinear);
        if (*row.failure != '\0') {
            ASSERT_FALSE(balances.has_value());
            EXPECT_EQ(balances.error().message(), row.failure);
            continue;
        }
        ASSERT_TRUE(balances.has_value()) << balances.error().message();
        ASSERT_EQ(balances->size(), 1u);
        EXPECT_EQ(balances->front().available_balance, row.available);
    }
}

// --- candles -----------------------------------------------------------------------

TEST(BybitKline, RowsBecomeClosedCandles) {
    const auto result = json::from_str<GetKlineResult>(
        R"({"category":"linear","symbol":"BTCUSDT","list":[)"
        R"(["1700000000000","37000.5","37100","36900","37050","12.5","462000"],)"
        R"(["+1699999940000","1","2","0.5","1.5","3","not a number"]]})");
    ASSERT_TRUE(result.has_value()) << result.error();
    const auto symbols = btc_symbols();
    const auto candles =
        into_unified(*result, {symbols, Exchange::BybitLinear, ent::market::Interval::OneMinute}).value();
    ASSERT_EQ(candles.size(), 2u);
    EXPECT_EQ(vx_core::utils::time::to_rfc3339(candles[0].start_time), "2023-11-14T22:13:20Z");
    EXPECT_EQ(vx_core::utils::time::to_rfc3339(candles[0].end_time), "2023-11-14T22:14:20Z");
    EXPECT_EQ(candles[0].open, 37000.5);
    EXPECT_EQ(candles[0].high, 37100.0);
    EXPECT_EQ(candles[0].low, 36900.0);
    EXPECT_EQ(candles[0].close, 37050.0);
    EXPECT_EQ(candles[0].volume, 12.5);
    EXPECT_EQ(candles[0].trade_count, std::nullopt);
    EXPECT_TRUE(candles[0].is_closed);
    EXPECT_EQ(candles[0].symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(candles[1].start_time, candles[0].start_time - 1min);

    const auto month = into_unified(*result, {symbols, Exchange::BybitLinear, ent::market::Interval::OneMonth});
    EXPECT_EQ(month.value()[0].end_time - month.value()[0].start_time, std::chrono::hours(24 * 28));

    const auto unknown = into_unified(GetKlineResult{"ETHUSDT", "linear", {}},
                                      {symbols, Exchange::BybitLinear, ent::market::Interval::OneMinute});
    EXPECT_EQ(unknown.error().message(), "Cannot find symbol info for ETHUSDT in exchange bybit_linear");

    const auto bad = [&](KlineRow row) {
        return into_unified(GetKlineResult{"BTCUSDT", "linear", {row}},
                            {symbols, Exchange::BybitLinear, ent::market::Interval::OneMinute})
            .error()
            .message();
    };
    EXPECT_EQ(bad({{"1700000000000.0", "1", "1", "1", "1", "1", ""}}), "invalid digit found in string");
    EXPECT_EQ(bad({{"1700000000000", "", "1", "1", "1", "1", ""}}), "cannot parse float from empty string");
    EXPECT_EQ(bad({{"1700000000000", "1", "1", "1", "1", "abc", ""}}), "invalid float literal");
    EXPECT_EQ(bad({{"x", "", "1", "1", "1", "1", ""}}), "invalid digit found in string");

    EXPECT_EQ(read_error<KlineRow>(R"(["1","2","3","4","5","6"])"), "invalid length 6, expected a tuple of size 7");
    EXPECT_EQ(read_error<KlineRow>(R"(["1","2","3","4","5","6","7","8"])"), "trailing characters");
    EXPECT_EQ(read_error<KlineRow>(R"(["1",37000.5,"3","4","5","6","7"])"),
              "invalid type: floating point `37000.5`, expected a string");
    EXPECT_EQ(read_error<GetKlineResult>(R"({"symbol":"BTCUSDT","list":[]})"), "missing field `category`");
    EXPECT_EQ(read_error<GetKlineResult>("{}"), "missing field `symbol`");
}

// --- spot and option instruments -----------------------------------------------------

TEST(BybitSpotSymbol, RoundTripAndConversion) {
    const auto read = json::from_str<GetSpotSymbolResult>(
        R"({"category":"spot","list":[{"symbol":"BTCUSDT","baseCoin":"BTC","quoteCoin":"USDT","innovation":"0",)"
        R"("status":"Trading","marginTrading":"both","lotSizeFilter":{"basePrecision":0.000001,)"
        R"("quotePrecision":"0.00000001","minOrderQty":"0.000048","maxOrderQty":"71.73956243","minOrderAmt":"1",)"
        R"("maxOrderAmt":"2000000"},"priceFilter":{"tickSize":"0.01"}}]})");
    ASSERT_TRUE(read.has_value()) << read.error();
    const std::string text = json::to_string(*read);
    EXPECT_NE(text.find(R"("basePrecision":"0.000001")"), std::string::npos) << text;
    EXPECT_EQ(json::from_str<GetSpotSymbolResult>(text).value(), *read);
    const auto info = into_unified(*read).value().at("BTCUSDT");
    EXPECT_EQ(info.quantity_precision, 6);
    EXPECT_EQ(info.price_precision, 2);
    EXPECT_EQ(info.min_amount, 1.0);
    // Listed before maxLimitOrderQty: the retired maxOrderQty bounds it; the
    // retired maxOrderAmt and minOrderQty bound nothing.
    EXPECT_EQ(info.max_qty, 71.73956243);
    EXPECT_EQ(info.max_amount, std::numeric_limits<double>::max());
    EXPECT_EQ(info.min_qty, 0.000001);
    EXPECT_EQ(info.exchange, Exchange::BybitSpot);
    EXPECT_EQ(read_error<GetSpotPriceFilter>(R"({"tickSize":""})"), "error while parsing a float");
    EXPECT_EQ(read_error<GetSpotPriceFilter>(R"([])"), "invalid length 0, expected struct GetSpotPriceFilter with "
                                                       "1 elements");
}

TEST(BybitOptionSymbol, StrikeTypeAndDeliveryFromTheRecord) {
    const std::string record =
        R"({"symbol":"BTC-29DEC23-40000-C","optionsType":"CALL","status":"Trading","baseCoin":"BTC",)"
        R"("quoteCoin":"USD","launchTime":"1688630400000","deliveryTime":1704441600000.9,"deliveryFeeRate":"0.00015",)"
        R"("priceFilter":{"minPrice":"5","maxPrice":"1,000.5","tickSize":"5"},)"
        R"("lotSizeFilter":{"qtyStep":"0.01","maxOrderQty":"500","minOrderQty":"0.01"},"settleCoin":"USDC"})";
    const auto read = json::from_str<GetOptionSymbolResult>(R"({"category":"option","list":[)" + record + "]}");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(json::from_str<GetOptionSymbolResult>(json::to_string(*read)).value(), *read);
    const auto info = into_unified(*read).value().at("BTC-29DEC23-40000-C");
    ASSERT_TRUE(info.option_info.has_value());
    EXPECT_EQ(info.option_info->price, 40000.0);
    EXPECT_EQ(info.option_info->option_type, ent::market::OptionType::Call);
    EXPECT_EQ(info.option_info->settle_coin, "USDC");
    EXPECT_EQ(vx_core::utils::time::to_rfc3339(info.option_info->delivery_time), "2024-01-05T08:00:00Z");
    EXPECT_EQ(info.price_precision, 0);
    EXPECT_EQ(info.quantity_precision, 2);
    EXPECT_EQ(info.exchange, Exchange::BybitOption);

    GetOptionSymbolData data = read->list[0];
    data.options_type = "Put";
    EXPECT_EQ(into_unified(data)->option_info->option_type, ent::market::OptionType::Put);
    data.symbol = "BTC-29DEC23-40000";
    EXPECT_EQ(into_unified(data).error().message(), "Failed to extract option info from symbol BTC-29DEC23-40000");
    data.symbol = "BTC-29DEC23-abc-C";
    EXPECT_EQ(into_unified(data).error().message(), "invalid float literal");
    data.symbol = "BTC-29DEC23--C";
    EXPECT_EQ(into_unified(data).error().message(), "cannot parse float from empty string");
    data.symbol = "BTC-29DEC23-40000-C-X";
    EXPECT_TRUE(into_unified(data).has_value());
}

} // namespace
