// Bybit's spot records as Bybit sends them today: the fields it has retired
// for spot left out (cumExecFee and feeCurrency of orders, 2025-09;
// minOrderQty, maxOrderQty, maxOrderAmt and innovation of instruments,
// 2025-09/10), in the shape of Bybit's field lists and examples
// (docs/v5/websocket/private/order, docs/v5/order/open-order,
// docs/v5/market/instrument), and a market buy sized in the quote coin told
// in the base coin on every update.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bybit/common/models/open_orders.hpp"
#include "bybit/common/models/response.hpp"
#include "bybit/common/models/spot_symbol.hpp"
#include "bybit/common/models/ws_private.hpp"
#include "bybit/tests/common/documented_examples.hpp"
#include "vx_core/json/json.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = vx_exchanges::bybit::models;
using vx_core::json::from_str;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

vx_core::domain::exchanges::SymbolInfoMap spot_symbols() {
    vx_core::domain::exchanges::SymbolInfoMap map;
    ent::market::UnifiedSymbolInfo btc;
    btc.symbol = {"BTC", "USDT"};
    btc.quantity_precision = 6; // basePrecision 0.000001
    btc.exchange = ent::Exchange::BybitSpot;
    map.emplace("BTCUSDT", btc);
    return map;
}

// A spot market buy of 300 USDT (0.01 BTC at 30000) as the order topic
// pushes it once filled: the spot fields of Bybit's list, no cumExecFee and
// no feeCurrency, the fee (taken from the BTC bought) in cumFeeDetail.
const std::string kSpotMarketBuy =
    R"({"category":"spot","symbol":"BTCUSDT","orderId":"1321003749386327552","orderLinkId":"spot-buy-1",)"
    R"("isLeverage":"0","blockTradeId":"","price":"0","qty":"300","side":"Buy","positionIdx":0,)"
    R"("orderStatus":"Filled","cancelType":"UNKNOWN","rejectReason":"EC_NoError","avgPrice":"30000",)"
    R"("leavesQty":"0","leavesValue":"0","cumExecQty":"0.01","cumExecValue":"300","closedPnl":"0",)"
    R"("timeInForce":"IOC","orderType":"Market","stopOrderType":"","ocoTriggerBy":"OcoTriggerByUnknown",)"
    R"("orderIv":"","marketUnit":"quoteCoin","slippageToleranceType":"UNKNOWN","slippageTolerance":"0",)"
    R"("triggerPrice":"0","takeProfit":"0","stopLoss":"0","tpLimitPrice":"0","slLimitPrice":"0",)"
    R"("tpTriggerBy":"","slTriggerBy":"","triggerDirection":0,"triggerBy":"","lastPriceOnCreated":"30000",)"
    R"("reduceOnly":false,"closeOnTrigger":false,"placeType":"","smpType":"None","smpGroup":0,"smpOrderId":"",)"
    R"("createdTime":"1672364262444","updatedTime":"1672364262457","cumFeeDetail":{"BTC":"0.00001"},)"
    R"("rpiTakerAccess":false,"rpiMatchedQty":"0"})";

std::string push_of(const std::string& record) {
    return R"({"id":"5923240c6880ab-c59f-420b-9adb-3639adc9dd90","topic":"order","creationTime":1672364262474,"data":[)" +
           record + "]}";
}

TEST(BybitSpotRecords, AnOrderPushWithoutTheRetiredFeeFieldsIsReadWithItsFee) {
    auto message = from_str<models::OrderMessage>(push_of(kSpotMarketBuy));
    ASSERT_TRUE(message.has_value()) << message.error().to_string();
    ASSERT_EQ(message->data.size(), 1u);
    const models::Order& order = message->data.front();
    EXPECT_FALSE(order.cumulative_executed_fee.has_value());
    EXPECT_EQ(order.fee_currency, "");
    for (const auto exchange : {ent::Exchange::BybitSpot, ent::Exchange::BybitSpotMargin}) {
        SCOPED_TRACE(ent::to_string(exchange));
        auto update = models::into_unified(order, exchange, spot_symbols());
        ASSERT_TRUE(update.has_value()) << update.error().message();
        EXPECT_EQ(update->status, ent::order::OrderStatus::Filled);
        EXPECT_EQ(update->size, 0.01);
        EXPECT_EQ(update->filled_size, 0.01);
        EXPECT_EQ(update->remain_size, 0.0);
        EXPECT_EQ(update->price, 30000.0);
        // A buy pays its fee in the coin bought: the account holds 0.00999 BTC.
        EXPECT_EQ(update->base_fee, 0.00001);
    }
    // A sell's fee is in the quote coin: nothing taken from the base.
    auto sell = from_str<models::Order>(replaced(replaced(kSpotMarketBuy, R"("side":"Buy")", R"("side":"Sell")"),
                                                 R"("cumFeeDetail":{"BTC":"0.00001"})",
                                                 R"("cumFeeDetail":{"USDT":"0.3"})"));
    ASSERT_TRUE(sell.has_value()) << sell.error().to_string();
    EXPECT_EQ(models::into_unified(*sell, ent::Exchange::BybitSpot, spot_symbols())->base_fee, std::nullopt);
}

// Every update of a market buy placed in the quote coin is in the base coin.
TEST(BybitSpotRecords, AMarketBuySizedInTheQuoteIsToldInTheBaseOnEveryUpdate) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> changes;
        double size;
        double filled;
    };
    const std::vector<Row> rows{
        {"New: at the last price when placed",
         {{R"("orderStatus":"Filled")", R"("orderStatus":"New")"},
          {R"("avgPrice":"30000")", R"("avgPrice":"")"},
          {R"("cumExecQty":"0.01")", R"("cumExecQty":"0")"}},
         0.01, 0.0},
        {"New with no price told yet: what it filled",
         {{R"("orderStatus":"Filled")", R"("orderStatus":"New")"},
          {R"("avgPrice":"30000")", R"("avgPrice":"")"},
          {R"("lastPriceOnCreated":"30000")", R"("lastPriceOnCreated":"")"},
          {R"("cumExecQty":"0.01")", R"("cumExecQty":"0")"}},
         0.0, 0.0},
        {"marketUnit left out: a buy's default, the quote",
         {{R"("orderStatus":"Filled")", R"("orderStatus":"New")"},
          {R"("avgPrice":"30000")", R"("avgPrice":"")"},
          {R"("marketUnit":"quoteCoin",)", ""},
          {R"("cumExecQty":"0.01")", R"("cumExecQty":"0")"}},
         0.01, 0.0},
        {"PartiallyFilled: at the average price so far",
         {{R"("orderStatus":"Filled")", R"("orderStatus":"PartiallyFilled")"},
          {R"("avgPrice":"30000")", R"("avgPrice":"25000")"},
          {R"("cumExecQty":"0.01")", R"("cumExecQty":"0.004")"}},
         0.012, 0.004},
        {"Filled: what it bought, not the estimate",
         {{R"("avgPrice":"30000")", R"("avgPrice":"30009.003")"}, {R"("cumExecQty":"0.01")", R"("cumExecQty":"0.009997")"}},
         0.009997, 0.009997},
        {"ended short of its value",
         {{R"("orderStatus":"Filled")", R"("orderStatus":"PartiallyFilledCanceled")"},
          {R"("cumExecQty":"0.01")", R"("cumExecQty":"0.004")"}},
         0.004, 0.004},
        {"placed in the base coin",
         {{R"("orderStatus":"Filled")", R"("orderStatus":"New")"},
          {R"("qty":"300")", R"("qty":"0.01")"},
          {R"("marketUnit":"quoteCoin")", R"("marketUnit":"baseCoin")"},
          {R"("cumExecQty":"0.01")", R"("cumExecQty":"0")"}},
         0.01, 0.0},
        {"a market sell is in the base coin",
         {{R"("orderStatus":"Filled")", R"("orderStatus":"New")"},
          {R"("qty":"300")", R"("qty":"0.02")"},
          {R"("side":"Buy")", R"("side":"Sell")"},
          {R"("marketUnit":"quoteCoin")", R"("marketUnit":"")"},
          {R"("cumExecQty":"0.01")", R"("cumExecQty":"0")"}},
         0.02, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string record = kSpotMarketBuy;
        for (const auto& [from, to] : row.changes)
            record = replaced(record, from, to);
        auto order = from_str<models::Order>(record);
        ASSERT_TRUE(order.has_value()) << order.error().to_string();
        auto update = models::into_unified(*order, ent::Exchange::BybitSpot, spot_symbols());
        ASSERT_TRUE(update.has_value()) << update.error().message();
        EXPECT_DOUBLE_EQ(update->size, row.size);
        EXPECT_EQ(update->filled_size, row.filled);
        EXPECT_DOUBLE_EQ(update->remain_size, row.size - row.filled);
    }
}

// GET /v5/order/realtime of spot, the list that also catches orders up after
// a reconnection: no cumExecFee, no feeCurrency, no lastPriceOnCreated ("Spot
// is not applicable"), basePrice instead.
const std::string kSpotOpenOrders =
    R"({"retCode":0,"retMsg":"OK","result":{"list":[{"orderId":"1321052653536515584","orderLinkId":"spot-sell-1",)"
    R"("blockTradeId":"","symbol":"BTCUSDT","price":"600000","qty":"0.00001","side":"Sell","isLeverage":"0",)"
    R"("positionIdx":0,"orderStatus":"New","cancelType":"UNKNOWN","rejectReason":"EC_NoError","avgPrice":"0",)"
    R"("leavesQty":"0.00001","leavesValue":"6","cumExecQty":"0","cumExecValue":"0","timeInForce":"GTC",)"
    R"("orderType":"Limit","stopOrderType":"","orderIv":"","marketUnit":"","triggerPrice":"0","takeProfit":"0",)"
    R"("stopLoss":"0","tpslMode":"","ocoTriggerBy":"","tpLimitPrice":"","slLimitPrice":"","tpTriggerBy":"",)"
    R"("slTriggerBy":"","triggerDirection":0,"triggerBy":"","basePrice":"30000","reduceOnly":false,)"
    R"("closeOnTrigger":false,"placeType":"","smpType":"None","smpGroup":0,"smpOrderId":"",)"
    R"("createdTime":"1684738540559","updatedTime":"1684738540561","cumFeeDetail":{}},)"
    R"({"orderId":"1321052653536515585","orderLinkId":"spot-buy-1","blockTradeId":"","symbol":"BTCUSDT",)"
    R"("price":"0","qty":"300","side":"Buy","isLeverage":"0","positionIdx":0,"orderStatus":"PartiallyFilled",)"
    R"("cancelType":"UNKNOWN","rejectReason":"EC_NoError","avgPrice":"","leavesQty":"","leavesValue":"150",)"
    R"("cumExecQty":"0.005","cumExecValue":"150","timeInForce":"IOC","orderType":"Market","stopOrderType":"",)"
    R"("orderIv":"","marketUnit":"quoteCoin","triggerPrice":"0","takeProfit":"0","stopLoss":"0","tpslMode":"",)"
    R"("ocoTriggerBy":"","tpLimitPrice":"","slLimitPrice":"","tpTriggerBy":"","slTriggerBy":"",)"
    R"("triggerDirection":0,"triggerBy":"","basePrice":"30000","reduceOnly":false,"closeOnTrigger":false,)"
    R"("placeType":"","smpType":"None","smpGroup":0,"smpOrderId":"","createdTime":"1684738540559",)"
    R"("updatedTime":"1684738540561","cumFeeDetail":{"BTC":"0.000005"}}],)"
    R"("nextPageCursor":"page_args%3D1321052653536515585%26symbol%3D6%26","category":"spot"},)"
    R"("retExtInfo":{},"time":1684765770483})";

TEST(BybitSpotRecords, AnOrderListWithoutTheRetiredFieldsIsReadWhole) {
    auto read = from_str<models::Response<models::GetOrderResult>>(kSpotOpenOrders);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    const models::GetOrderResult& page = read->result;
    ASSERT_EQ(page.list.size(), 2u);
    auto orders = models::into_unified(std::make_shared<const models::GetOrderResult>(page), spot_symbols());
    ASSERT_TRUE(orders.has_value()) << orders.error().message();
    EXPECT_EQ(orders->at(0).quantity, 0.00001);
    EXPECT_EQ(orders->at(0).exchange, ent::Exchange::BybitSpot);
    // The market buy of 300 USDT is listed in BTC, as the stream tells it.
    EXPECT_EQ(orders->at(1).quantity, 0.01);

    // As the catch-up after a reconnection tells them.
    auto resting = models::into_unified_update(page.list[0], ent::Exchange::BybitSpot, spot_symbols());
    ASSERT_TRUE(resting.has_value()) << resting.error().message();
    EXPECT_EQ(resting->size, 0.00001);
    EXPECT_EQ(resting->price, 600000.0);
    EXPECT_EQ(resting->base_fee, std::nullopt);
    auto buying = models::into_unified_update(page.list[1], ent::Exchange::BybitSpot, spot_symbols());
    ASSERT_TRUE(buying.has_value()) << buying.error().message();
    EXPECT_EQ(buying->status, ent::order::OrderStatus::PartiallyFilled);
    EXPECT_EQ(buying->size, 0.01); // 300 USDT at the basePrice 30000
    EXPECT_EQ(buying->filled_size, 0.005);
    EXPECT_EQ(buying->base_fee, 0.000005);
}

// GET /v5/order/realtime lists a spot market buy with its qty in the unit it
// was placed in (marketUnit, quoteCoin unless it named baseCoin): each open
// order's quantity is in the base coin, as every push of it is, converted at
// the average price so far or else at basePrice.
TEST(BybitSpotRecords, OpenOrdersTellAMarketBuyInTheBaseCoin) {
    const std::string buy = R"("qty":"300","side":"Buy")";
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> changes; // on the documented list's market buy
        double quantity;
    };
    const std::vector<Row> rows{
        {"quoteCoin, at basePrice: never less than filled", {}, 0.01},
        {"at the average price so far", {{R"("avgPrice":"")", R"("avgPrice":"24000")"}}, 0.0125},
        {"a blank marketUnit is a buy's quoteCoin", {{R"("marketUnit":"quoteCoin")", R"("marketUnit":"")"}}, 0.01},
        {"no price told: what it filled", {{R"("basePrice":"30000")", R"("basePrice":"")"}}, 0.005},
        {"placed in the base coin", {{R"("marketUnit":"quoteCoin")", R"("marketUnit":"baseCoin")"}, {buy, R"("qty":"0.02","side":"Buy")"}},
         0.02},
        {"a market sell is in the base coin", {{R"("marketUnit":"quoteCoin")", R"("marketUnit":"baseCoin")"}, {buy, R"("qty":"0.03","side":"Sell")"}},
         0.03},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Changed in the market buy, the list's second record.
        const std::size_t at = kSpotOpenOrders.find(R"("orderLinkId":"spot-buy-1")");
        std::string buy_record = kSpotOpenOrders.substr(at);
        for (const auto& [from, to] : row.changes)
            buy_record = replaced(buy_record, from, to);
        auto read = from_str<models::Response<models::GetOrderResult>>(kSpotOpenOrders.substr(0, at) + buy_record);
        ASSERT_TRUE(read.has_value()) << read.error().to_string();
        auto orders = models::into_unified(std::make_shared<const models::GetOrderResult>(read->result),
                                           spot_symbols());
        ASSERT_TRUE(orders.has_value()) << orders.error().message();
        EXPECT_EQ(orders->at(0).quantity, 0.00001) << "the limit sell as listed";
        EXPECT_DOUBLE_EQ(orders->at(1).quantity.value_or(-1), row.quantity);
        // The push of the same record tells the same size.
        auto pushed = models::into_unified_update(read->result.list[1], ent::Exchange::BybitSpot, spot_symbols());
        ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
        EXPECT_DOUBLE_EQ(pushed->size, row.quantity);
    }
    // A quote-sized buy of a pair without its rules cannot be converted; the list says which.
    auto read = from_str<models::Response<models::GetOrderResult>>(kSpotOpenOrders);
    ASSERT_TRUE(read.has_value());
    auto unknown = models::into_unified(std::make_shared<const models::GetOrderResult>(read->result), {});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().message(), "Cannot find symbol info for BTCUSDT in exchange bybit_spot");
}

// docs/v5/market/instrument (spot): the example as Bybit shows it, and an
// instrument once Bybit leaves the retired fields out.
TEST(BybitSpotRecords, InstrumentsAreHeldToWhatBybitChecksToday) {
    auto documented = from_str<models::Response<models::GetSpotSymbolResult>>(
        bybit_test::documented::kSpotInstrumentsReply);
    ASSERT_TRUE(documented.has_value()) << documented.error().to_string();
    const models::GetSpotLotSizeFilter& lot = documented->result.list.at(0).lot_size_filter;
    EXPECT_EQ(models::max_limit_qty(lot, false), 83.0);
    EXPECT_EQ(models::max_limit_qty(lot, true), 415.0); // "5x maxLimitOrderQty"
    EXPECT_EQ(models::max_market_qty(lot), 41.5);
    const auto info = models::into_unified(documented->result).value().at("BTCUSDT");
    EXPECT_EQ(info.min_qty, 0.000001); // one step: minOrderQty 0.000011 is no longer checked
    EXPECT_EQ(info.max_qty, 83.0);
    EXPECT_EQ(info.min_amount, 5.0);
    EXPECT_EQ(info.max_amount, std::numeric_limits<double>::max()); // maxOrderAmt neither
    EXPECT_EQ(info.quantity_precision, 6);

    struct Row {
        const char* name;
        std::string lot;
        double max_limit;
        double max_market;
    };
    const std::vector<Row> rows{
        {"retired fields left out",
         R"({"basePrecision":"0.000001","quotePrecision":"0.0000001","minOrderAmt":"5","maxLimitOrderQty":"83",)"
         R"("maxMarketOrderQty":"41.5","postOnlyMaxLimitOrderSize":"60000"})",
         83.0, 41.5},
        {"listed before the new maxima",
         R"({"basePrecision":"0.000001","quotePrecision":"0.0000001","minOrderQty":"0.000048",)"
         R"("maxOrderQty":"71.73956243","minOrderAmt":"1","maxOrderAmt":"2000000"})",
         71.73956243, 71.73956243},
        {"no maximum at all", R"({"basePrecision":"0.000001","quotePrecision":"0.0000001","minOrderAmt":"5"})",
         std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = R"({"category":"spot","list":[{"symbol":"ETHUSDT","baseCoin":"ETH",)"
                                 R"("quoteCoin":"USDT","status":"Trading","marginTrading":"utaOnly",)"
                                 R"("lotSizeFilter":)" +
                                 row.lot + R"(,"priceFilter":{"tickSize":"0.01"},"symbolType":""}]})";
        auto list = from_str<models::GetSpotSymbolResult>(text);
        ASSERT_TRUE(list.has_value()) << list.error().to_string();
        const auto& read = list->list.at(0).lot_size_filter;
        EXPECT_EQ(models::max_limit_qty(read, false), row.max_limit);
        EXPECT_EQ(models::max_market_qty(read), row.max_market);
        // What the symbol cache keeps reads back the same.
        const std::string cached = vx_core::json::to_string(*list);
        EXPECT_EQ(from_str<models::GetSpotSymbolResult>(cached).value(), *list) << cached;
        EXPECT_EQ(models::into_unified(*list).value().at("ETHUSDT").min_amount, read.min_order_amt);
    }
}

} // namespace
