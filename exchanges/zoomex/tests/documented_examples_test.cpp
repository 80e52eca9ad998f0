// Zoomex's own example replies, as its V3 API documentation shows them
// (the official docs repository zoomexglobal/docs, docs/v3), read through the
// records and conversions the two Zoomex clients use. Each row names the page
// it comes from.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "bybit/common/models/balance.hpp"
#include "bybit/common/models/position.hpp"
#include "bybit/common/models/ws_private.hpp"
#include "kit/testing/documented_examples.hpp"
#include "zoomex/common/v3.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = vx_exchanges::bybit::models;
using vx_exchanges::kit::testing::DocumentedExample;
using vx_exchanges::kit::testing::read_example;

vx_core::domain::exchanges::SymbolInfoMap btc_usd() {
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair("BTC", "USD");
    return {{"BTCUSD", info}};
}

constexpr const char* kInstrumentsExample = R"json({"retCode":0,"retMsg":"OK","result":{"category":"linear","list":[{"symbol":"BTCUSDT","contractType":"LinearPerpetual","status":"Trading","baseCoin":"BTC","quoteCoin":"USDT","launchTime":"1585526400000","deliveryTime":"0","deliveryFeeRate":"","priceScale":"2","leverageFilter":{"minLeverage":"1","maxLeverage":"100.00","leverageStep":"0.01"},"priceFilter":{"minPrice":"0.50","maxPrice":"999999.00","tickSize":"0.50"},"lotSizeFilter":{"maxOrderQty":"100.000","minOrderQty":"0.001","qtyStep":"0.001","postOnlyMaxOrderQty":"1000.000","maxMktOrderQty":"1000.000"},"unifiedMarginTrade":true,"fundingInterval":480,"settleCoin":"USDT","offlineTime":"0","tags":["new"]}],"nextPageCursor":""},"retExtInfo":{},"time":1672712495660})json";
constexpr const char* kPositionExample = R"json({"retCode":0,"retMsg":"OK","result":{"list":[{"positionIdx":0,"riskId":1,"riskLimitValue":"150","symbol":"BTCUSD","side":"Sell","size":"299","avgPrice":"30004.5006751","positionValue":"0.00996518","tradeMode":0,"positionStatus":"Normal","autoAddMargin":1,"adlRankIndicator":2,"leverage":"10","positionBalance":"0.00100189","markPrice":"26926.00","liqPrice":"999999.00","bustPrice":"999999.00","positionMM":"0.0000015","positionIM":"0.00009965","tpslMode":"Full","takeProfit":"0.00","stopLoss":"0.00","trailingStop":"0.00","unrealisedPnl":"0.00113932","cumRealisedPnl":"-0.00121275","createdTime":"1676538056258","updatedTime":"1684742400015"}],"nextPageCursor":"","category":"inverse"},"retExtInfo":{},"time":1684767531904})json";
constexpr const char* kPositionPushExample = R"json({"id":"59232430b58efe-5fc5-4470-9337-4ce293b68edd","topic":"position","creationTime":1672364174455,"data":[{"positionIdx":0,"tradeMode":0,"riskId":41,"riskLimitValue":"200000","symbol":"XRPUSDT","side":"Buy","size":"75","entryPrice":"0.3615","leverage":"10","positionValue":"27.1125","positionBalance":"0","markPrice":"0.3374","positionIM":"2.72589075","positionMM":"0.28576575","takeProfit":"0","stopLoss":"0","trailingStop":"0","unrealisedPnl":"-1.8075","cumRealisedPnl":"0.64782276","createdTime":"1672121182216","updatedTime":"1672364174449","tpslMode":"Full","liqPrice":"","bustPrice":"","category":"linear","positionStatus":"Normal","adlRankIndicator":2}]})json";

TEST(ZoomexDocumentedExamples, EveryRecordTheConnectorReads) {
    // The conversions look the order's pair up by Zoomex's symbol.
    vx_core::domain::exchanges::SymbolInfoMap symbols;
    const DocumentedExample examples[] = {
        {"docs/v3/market/instrument.mdx, Get Instruments Info (linear)", kInstrumentsExample,
         [&](std::string_view text) {
             auto page = read_example<models::Response<models::GetFuturesSymbolResult>>(text).result;
             ASSERT_EQ(page.list.size(), 1u);
             EXPECT_EQ(page.next_page_cursor, "");
             const auto& lot = page.list[0].lot_size_filter;
             EXPECT_EQ(lot.min_order_qty, 0.001);
             EXPECT_EQ(lot.max_order_qty, 100.0);
             auto map = models::into_unified(page);
             ASSERT_TRUE(map.has_value()) << map.error().to_string();
             const auto& info = map->at("BTCUSDT");
             EXPECT_EQ(info.symbol, ent::CurrencyPair("BTC", "USDT"));
             EXPECT_EQ(info.tick_size, 0.5);
             EXPECT_EQ(info.price_precision, 1);
             EXPECT_EQ(info.quantity_precision, 3);
             symbols = *map;
             symbols.emplace("ETHUSDT", info);
             symbols.at("ETHUSDT").symbol = ent::CurrencyPair("ETH", "USDT");
         }},
        {"docs/v3/order/create-order.mdx, Place Order", R"json({"retCode":0,"retMsg":"OK","result":{"orderId":"1321003749386327552","orderLinkId":"test-postonly"},"retExtInfo":{},"time":1672211918471})json",
         [](std::string_view text) {
             const auto ack = read_example<models::Response<models::CreateOrderResult>>(text).result;
             EXPECT_EQ(ack.order_id, "1321003749386327552");
             EXPECT_EQ(ack.order_link_id, "test-postonly");
         }},
        {"docs/v3/order/cancel-order.mdx, Cancel Order", R"json({"retCode":0,"retMsg":"OK","result":{"orderId":"c6f055d9-7f21-4079-913d-e6523a9cfffa","orderLinkId":"linear-004"},"retExtInfo":{},"time":1672217377164})json",
         [](std::string_view text) {
             const auto ack = read_example<models::Response<models::CancelOrderResult>>(text).result;
             EXPECT_EQ(ack.order_id, "c6f055d9-7f21-4079-913d-e6523a9cfffa");
             EXPECT_EQ(ack.order_link_id, "linear-004");
         }},
        // Upper-case keys, no blockTradeId.
        {"docs/v3/order/open-order.mdx, Get Open Orders (real-time)", R"json({"retCode":0,"retMsg":"OK","result":{"list":[{"OrderId":"fd4300ae-7847-404e-b947-b46980a4d140","OrderLinkId":"test-000005","Symbol":"ETHUSDT","Price":"1600.00","Qty":"0.10","Side":"Buy","IsLeverage":"","PositionIdx":1,"OrderStatus":"New","CancelType":"UNKNOWN","RejectReason":"EC_NoError","AvgPrice":"0","LeavesQty":"0.10","LeavesValue":"160","CumExecQty":"0.00","CumExecValue":"0","CumExecFee":"0","TimeInForce":"GTC","OrderType":"Limit","StopOrderType":"UNKNOWN","OrderIv":"","TriggerPrice":"0.00","TakeProfit":"2500.00","StopLoss":"1500.00","TpTriggerBy":"LastPrice","SlTriggerBy":"LastPrice","TriggerDirection":0,"TriggerBy":"UNKNOWN","LastPriceOnCreated":"","ReduceOnly":false,"CloseOnTrigger":false,"TpslMode":"Full","TpLimitPrice":"","SlLimitPrice":"","PlaceType":"","CreatedTime":"1684738540559","UpdatedTime":"1684738540561"}],"nextPageCursor":"page_args%3Dfd4300ae-7847-404e-b947-b46980a4d140%26symbol%3D6%26","category":"linear"},"retExtInfo":{},"time":1684765770483})json",
         [&](std::string_view text) {
             const auto page = read_example<models::Response<models::GetOrderResult>>(text).result;
             ASSERT_EQ(page.list.size(), 1u);
             const auto update = models::into_unified_update(page.list[0], ent::Exchange::ZoomexLinear, symbols);
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->exchange_order_id, "fd4300ae-7847-404e-b947-b46980a4d140");
             EXPECT_EQ(update->client_order_id, "test-000005");
             EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
             EXPECT_EQ(update->size, 0.1);
             EXPECT_EQ(update->remain_size, 0.1);
             EXPECT_EQ(update->price, 1600.0);
             EXPECT_EQ(update->exchange, ent::Exchange::ZoomexLinear);
         }},
        {"docs/v3/order/order-list.mdx, Get Order History", R"json({"retCode":0,"retMsg":"OK","result":{"list":[{"orderId":"14bad3a1-6454-43d8-bcf2-5345896cf74d","orderLinkId":"YLxaWKMiHU","symbol":"BTCUSDT","price":"26864.40","qty":"0.003","side":"Buy","isLeverage":"","positionIdx":1,"orderStatus":"Cancelled","cancelType":"UNKNOWN","rejectReason":"EC_PostOnlyWillTakeLiquidity","avgPrice":"0","leavesQty":"0.000","leavesValue":"0","cumExecQty":"0.000","cumExecValue":"0","cumExecFee":"0","timeInForce":"PostOnly","orderType":"Limit","stopOrderType":"UNKNOWN","orderIv":"","triggerPrice":"0.00","takeProfit":"0.00","stopLoss":"0.00","tpTriggerBy":"UNKNOWN","slTriggerBy":"UNKNOWN","triggerDirection":0,"triggerBy":"UNKNOWN","lastPriceOnCreated":"0.00","reduceOnly":false,"closeOnTrigger":false,"tpslMode":"","tpLimitPrice":"","slLimitPrice":"","placeType":"","createdTime":"1684476068369","updatedTime":"1684476068372"}],"nextPageCursor":"page_token%3D39380%26","category":"linear"},"retExtInfo":{},"time":1684766282976})json",
         [&](std::string_view text) {
             const auto page = read_example<models::Response<models::GetOrderResult>>(text).result;
             ASSERT_EQ(page.list.size(), 1u);
             const auto update = models::into_unified_update(page.list[0], ent::Exchange::ZoomexLinear, symbols);
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->status, ent::order::OrderStatus::Cancelled);
             EXPECT_EQ(update->size, 0.003);
             EXPECT_EQ(update->filled_size, 0.0);
         }},
        {"docs/v3/account/wallet-balance.mdx, Get Wallet Balance", R"json({"retCode":0,"retMsg":"OK","result":{"list":[{"accountType":"CONTRACT","accountIMRate":"","accountMMRate":"","totalEquity":"","totalWalletBalance":"","totalMarginBalance":"","totalAvailableBalance":"","totalPerpUPL":"","totalInitialMargin":"","totalMaintenanceMargin":"","accountLTV":"","coin":[{"coin":"BTC","equity":"0","usdValue":"","walletBalance":"0","borrowAmount":"","availableToBorrow":"","availableToWithdraw":"0","accruedInterest":"","totalOrderIM":"0","totalPositionIM":"0","totalPositionMM":"","unrealisedPnl":"0","cumRealisedPnl":"0.12384551"},{"coin":"ETH","equity":"0.30050274","usdValue":"","walletBalance":"0.30050274","borrowAmount":"","availableToBorrow":"","availableToWithdraw":"0.30050274","accruedInterest":"","totalOrderIM":"0","totalPositionIM":"0","totalPositionMM":"","unrealisedPnl":"0","cumRealisedPnl":"0"},{"coin":"EOS","equity":"900.3811056","usdValue":"","walletBalance":"900.3811056","borrowAmount":"","availableToBorrow":"","availableToWithdraw":"900.3811056","accruedInterest":"","totalOrderIM":"0","totalPositionIM":"0","totalPositionMM":"","unrealisedPnl":"0","cumRealisedPnl":"0"},{"coin":"XRP","equity":"1100.7278334","usdValue":"","walletBalance":"1100.7278334","borrowAmount":"","availableToBorrow":"","availableToWithdraw":"1100.7278334","accruedInterest":"","totalOrderIM":"0","totalPositionIM":"0","totalPositionMM":"","unrealisedPnl":"0","cumRealisedPnl":"0"},{"coin":"USDT","equity":"60028.59717864","usdValue":"","walletBalance":"59991.29717864","borrowAmount":"","availableToBorrow":"","availableToWithdraw":"55992.23760272","accruedInterest":"","totalOrderIM":"0","totalPositionIM":"3999.05957592","totalPositionMM":"","unrealisedPnl":"37.3","cumRealisedPnl":"-59483.31410791"}]}]},"retExtInfo":{},"time":1696667951890})json",
         [](std::string_view text) {
             const auto result = read_example<models::Response<models::GetBalanceResult>>(text).result;
             const auto balances = models::into_unified(result, ent::Exchange::ZoomexLinear);
             ASSERT_TRUE(balances.has_value()) << balances.error().to_string();
             bool eth = false;
             for (const auto& balance : *balances) {
                 EXPECT_EQ(balance.exchange, ent::Exchange::ZoomexLinear);
                 if (balance.coin == "ETH") {
                     eth = true;
                     EXPECT_EQ(balance.wallet_balance, 0.30050274);
                     EXPECT_EQ(balance.available_balance, 0.30050274);
                 }
             }
             EXPECT_TRUE(eth);
         }},
        // Inverse sizes in contracts of one USD, values in the coin.
        {"docs/v3/position/position.mdx, Get Position Info", kPositionExample,
         [](std::string_view text) {
             const auto page = read_example<models::Response<models::GetPositionResult>>(text).result;
             ASSERT_EQ(page.list.size(), 1u);
             const auto position = models::into_unified(page.list[0], ent::Exchange::ZoomexInverse, btc_usd());
             ASSERT_TRUE(position.has_value()) << position.error().to_string();
             EXPECT_EQ(position->symbol, ent::CurrencyPair("BTC", "USD"));
             EXPECT_EQ(position->quantity, 299.0);
             EXPECT_EQ(position->value, 0.00996518);
             EXPECT_EQ(position->entry_price, 30004.5006751);
             EXPECT_EQ(position->position_side, ent::position::PositionSide::OneWayShort);
             EXPECT_EQ(position->exchange, ent::Exchange::ZoomexInverse);
         }},
        // The private channel (/v3/private) pushes Bybit's records, without
        // the SMP fields.
        {"docs/v3/websocket/private/order.mdx, Order", R"json({"id":"5923240c6880ab-c59f-420b-9adb-3639adc9dd90","topic":"order","creationTime":1672364262474,"data":[{"symbol":"ETHUSDT","orderId":"5cf98598-39a7-459e-97bf-76ca765ee020","side":"Sell","orderType":"Market","cancelType":"UNKNOWN","price":"72.5","qty":"1","orderIv":"","timeInForce":"IOC","orderStatus":"Filled","orderLinkId":"","lastPriceOnCreated":"","reduceOnly":false,"leavesQty":"","leavesValue":"","cumExecQty":"1","cumExecValue":"75","avgPrice":"75","blockTradeId":"","positionIdx":0,"cumExecFee":"0.358635","createdTime":"1672364262444","updatedTime":"1672364262457","rejectReason":"EC_NoError","stopOrderType":"","tpslMode":"","triggerPrice":"","takeProfit":"","stopLoss":"","tpTriggerBy":"","slTriggerBy":"","tpLimitPrice":"","slLimitPrice":"","triggerDirection":0,"triggerBy":"","closeOnTrigger":false,"category":"linear","placeType":"price"}]})json",
         [&](std::string_view text) {
             const auto message = read_example<models::OrderMessage>(text);
             ASSERT_EQ(message.data.size(), 1u);
             const auto update = models::into_unified(message.data[0], ent::Exchange::ZoomexLinear, symbols);
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->symbol, ent::CurrencyPair("ETH", "USDT"));
             EXPECT_EQ(update->status, ent::order::OrderStatus::Filled);
             EXPECT_EQ(update->size, 1.0);
             EXPECT_EQ(update->filled_size, 1.0);
             EXPECT_EQ(update->exchange, ent::Exchange::ZoomexLinear);
         }},
        {"docs/v3/websocket/private/position.mdx, Position", kPositionPushExample,
         [&](std::string_view text) {
             const auto message = read_example<models::PositionMessage>(text);
             ASSERT_EQ(message.data.size(), 1u);
             auto known = symbols;
             known.emplace("XRPUSDT", symbols.at("BTCUSDT"));
             known.at("XRPUSDT").symbol = ent::CurrencyPair("XRP", "USDT");
             const auto position = models::into_unified(message.data[0], ent::Exchange::ZoomexLinear, known);
             ASSERT_TRUE(position.has_value()) << position.error().to_string();
             EXPECT_EQ(position->symbol, ent::CurrencyPair("XRP", "USDT"));
             EXPECT_EQ(position->quantity, 75.0);
             EXPECT_EQ(position->entry_price, 0.3615);
             EXPECT_EQ(position->exchange, ent::Exchange::ZoomexLinear);
         }},
        {"docs/v3/websocket/private/wallet.mdx, Wallet", R"json({"topic":"wallet","id":"0df2a9a8-5975-4252-9f4f-2856b51f47f6","creationTime":1696654328771,"data":[{"accountType":"CONTRACT","accountIMRate":"","accountMMRate":"","accountLTV":"","totalEquity":"","totalWalletBalance":"","totalMarginBalance":"","totalAvailableBalance":"","totalPerpUPL":"","totalInitialMargin":"","totalMaintenanceMargin":"","coin":[{"coin":"USDT","equity":"9385500.84045358","usdValue":"","walletBalance":"9385525.87726358","availableToWithdraw":"9380099.99253585","borrowAmount":"","availableToBorrow":"","accruedInterest":"","totalOrderIM":"2326.584104","totalPositionIM":"3099.30062373","totalPositionMM":"","unrealisedPnl":"-25.03681","cumRealisedPnl":"-5983.07783642"}]}]})json",
         [](std::string_view text) {
             const auto message = read_example<models::WalletMessage>(text);
             ASSERT_EQ(message.data.size(), 1u);
             const auto balances = models::into_unified(message.data[0], ent::Exchange::ZoomexLinear);
             ASSERT_TRUE(balances.has_value()) << balances.error().to_string();
             ASSERT_EQ(balances->size(), 1u);
             EXPECT_EQ((*balances)[0].coin, "USDT");
             EXPECT_EQ((*balances)[0].wallet_balance, 9385525.87726358);
         }},
    };
    vx_exchanges::kit::testing::check_examples(examples);
}

} // namespace

namespace {

// The documented example with `keys` taken out of each record under `path`
// (object keys, then the list).
std::string without(std::string_view text, std::initializer_list<std::string_view> path,
                    std::initializer_list<std::string_view> keys) {
    boost::json::value value = boost::json::parse(text);
    boost::json::value* at = &value;
    for (const auto key : path)
        at = &at->as_object().at(key);
    for (auto& row : at->as_array())
        for (const auto key : keys)
            EXPECT_EQ(row.as_object().erase(key), 1u) << key;
    return boost::json::serialize(value);
}

// Zoomex marks postOnlyMaxOrderQty "Depreciated, please use maxOrderQty" and
// lists no deliveryTime, deliveryFeeRate or unifiedMarginTrade in its
// instrument table; a position's tradeMode is "deprecated, always 0" in the
// trading account and the push's tpslMode "Depreciated, meaningless here".
// Records without them read.
TEST(ZoomexDocumentedExamples, DeprecatedFieldsMayBeAbsent) {
    boost::json::value instruments = boost::json::parse(kInstrumentsExample);
    for (auto& row : instruments.at("result").at("list").as_array()) {
        auto& record = row.as_object();
        EXPECT_EQ(record.at("lotSizeFilter").as_object().erase("postOnlyMaxOrderQty"), 1u);
        for (const auto key : {"deliveryTime", "deliveryFeeRate", "unifiedMarginTrade"})
            EXPECT_EQ(record.erase(key), 1u) << key;
    }
    const auto page = read_example<models::Response<models::GetFuturesSymbolResult>>(
                          boost::json::serialize(instruments))
                          .result;
    ASSERT_EQ(page.list.size(), 1u);
    EXPECT_EQ(page.list[0].lot_size_filter.qty_step, 0.001);
    EXPECT_EQ(models::into_unified(page).value().at("BTCUSDT").quantity_precision, 3);

    const auto positions = read_example<models::Response<models::GetPositionResult>>(
                               without(kPositionExample, {"result", "list"}, {"tradeMode", "tpslMode", "bustPrice"}))
                               .result;
    ASSERT_EQ(positions.list.size(), 1u);
    const auto position = models::into_unified(positions.list[0], ent::Exchange::ZoomexInverse, btc_usd());
    ASSERT_TRUE(position.has_value()) << position.error().to_string();
    EXPECT_EQ(position->quantity, 299.0);
    EXPECT_EQ(position->margin, ent::position::PositionMargin::Cross);

    const auto message =
        read_example<models::PositionMessage>(without(kPositionPushExample, {"data"}, {"tradeMode", "tpslMode"}));
    ASSERT_EQ(message.data.size(), 1u);
    EXPECT_EQ(message.data[0].size, 75.0);
}

} // namespace
