#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "binance/common/models/balance.hpp"
#include "binance/common/models/order.hpp"
#include "binance/common/models/symbol_info.hpp"
#include "binance/common/ws/message_builder.hpp"
#include "binance/common/ws/models.hpp"
#include "binance/common/ws/streams.hpp"
#include "binance/spot/rest/models.hpp"
#include "kit/testing/documented_examples.hpp"
#include "vx_core/json/json.hpp"

// The records of Binance spot and cross margin that changed since the
// connector was first written, each read from Binance's own example as its
// documentation prints it today (comments taken out) by the connector's
// readers: the exchange information with the filter kinds of 2025-08-28 and
// a symbol without filters, the spot account that the Spot Test Network
// serves, the WebSocket API's subscribe answer and its wrapped events, and a
// MARKET order's records, whose "price" is 0.
// https://github.com/binance/binance-spot-api-docs/blob/master/CHANGELOG.md

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = vx_exchanges::binance::models;
namespace bws = vx_exchanges::binance::ws;
namespace spot = vx_exchanges::binance::spot::rest::models;
using vx_exchanges::kit::testing::read_example;

// rest-api.md, "Exchange information": one symbol, "All filters are
// optional"; filters.md gives the kinds, MAX_NUM_ORDER_LISTS and
// MAX_NUM_ORDER_AMENDS among them (enabled 2025-08-28).
std::string exchange_information(const std::string& filters) {
    return R"({"timezone":"UTC","serverTime":1565246363776,"rateLimits":[{"rateLimitType":"REQUEST_WEIGHT",)"
           R"("interval":"MINUTE","intervalNum":1,"limit":6000}],"exchangeFilters":[{"filterType":)"
           R"("EXCHANGE_MAX_NUM_ORDER_LISTS","maxNumOrderLists":20}],"symbols":[{"symbol":"ETHBTC","status":"TRADING",)"
           R"("baseAsset":"ETH","baseAssetPrecision":8,"quoteAsset":"BTC","quotePrecision":8,"quoteAssetPrecision":8,)"
           R"("baseCommissionPrecision":8,"quoteCommissionPrecision":8,"orderTypes":["LIMIT","LIMIT_MAKER","MARKET",)"
           R"("STOP_LOSS","STOP_LOSS_LIMIT","TAKE_PROFIT","TAKE_PROFIT_LIMIT"],"icebergAllowed":true,"ocoAllowed":true,)"
           R"("otoAllowed":true,"opoAllowed":true,"quoteOrderQtyMarketAllowed":true,"allowTrailingStop":false,)"
           R"("cancelReplaceAllowed":false,"amendAllowed":false,"pegInstructionsAllowed":true,)"
           R"("isSpotTradingAllowed":true,"isMarginTradingAllowed":true,"filters":)" +
           filters +
           R"(,"permissions":[],"permissionSets":[["SPOT","MARGIN"]],"defaultSelfTradePreventionMode":"NONE",)"
           R"("allowedSelfTradePreventionModes":["NONE"]}],"sors":[{"baseAsset":"BTC","symbols":["BTCUSDT","BTCUSDC"]}]})";
}

// user-data-stream.md, "Order Update", as the WebSocket API wraps it; "o",
// "p", "x", "X", "l", "z", "L", "Z" and "Y" given per case.
std::string execution_report(const std::string& varying) {
    return R"({"subscriptionId":0,"event":{"e":"executionReport","E":1499405658658,"s":"ETHBTC",)"
           R"("c":"mUvoqJxFIILMdfAW5iGSOW","S":"BUY","f":"GTC","q":"1.00000000","P":"0.00000000",)"
           R"("F":"0.00000000","g":-1,"C":"","r":"NONE","i":4293153,"n":"0","N":null,"T":1499405658657,"t":-1,)"
           R"("v":3,"I":8641984,"w":true,"m":false,"M":false,"O":1499405658657,"Q":"0.00000000",)"
           R"("W":1499405658657,"V":"NONE",)" +
           varying + "}}";
}

vx_core::domain::exchanges::SymbolInfoMap ethbtc_symbols() {
    vx_core::domain::exchanges::SymbolInfoMap map;
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair("ETH", "BTC");
    map.emplace("ETHBTC", info);
    return map;
}

struct TodayExample {
    std::string source;
    std::function<void()> check;
};

const std::vector<TodayExample>& today_examples() {
    static const std::vector<TodayExample> table{
        // https://developers.binance.com/docs/binance-spot-api-docs/filters (every symbol filter kind, and one
        // Binance may add later)
        {"exchange information with today's filter kinds",
         [] {
             const auto info = read_example<models::SymbolInfoResult>(exchange_information(
                 R"([{"filterType":"PRICE_FILTER","minPrice":"0.00000100","maxPrice":"100000.00000000",)"
                 R"("tickSize":"0.00000100"},{"filterType":"LOT_SIZE","minQty":"0.00100000",)"
                 R"("maxQty":"100000.00000000","stepSize":"0.00100000"},{"filterType":"MAX_NUM_ORDER_AMENDS",)"
                 R"("maxNumOrderAmends":10},{"filterType":"MAX_NUM_ORDER_LISTS","maxNumOrderLists":20},)"
                 R"({"filterType":"NOTIONAL","minNotional":"10.00000000","applyMinToMarket":false,)"
                 R"("maxNotional":"10000.00000000","applyMaxToMarket":false,"avgPriceMins":5},)"
                 R"({"filterType":"SOME_FUTURE_KIND","limit":3}])"));
             ASSERT_EQ(info.symbols.size(), 1u);
             const auto& filters = info.symbols[0].symbol_filters;
             ASSERT_EQ(filters.size(), 6u);
             const auto* amends = std::get_if<models::OtherFilter>(&filters[2]);
             ASSERT_NE(amends, nullptr);
             EXPECT_EQ(amends->filter_type, "MAX_NUM_ORDER_AMENDS");
             EXPECT_EQ(std::get<models::OtherFilter>(filters[5]).filter_type, "SOME_FUTURE_KIND");
             auto unified = models::into_unified(info, ent::Exchange::BinanceSpot);
             ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
             const auto& ethbtc = unified->at("ETHBTC");
             EXPECT_EQ(ethbtc.quantity_precision, 3);
             EXPECT_EQ(ethbtc.price_precision, 6);
             EXPECT_EQ(ethbtc.min_amount, 10.0);
             // Written to the symbol cache and read back, the kinds it does not know stay as they came.
             const auto again = read_example<models::SymbolInfoResult>(vx_core::json::to_string(info));
             EXPECT_EQ(again, info);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/general-endpoints (the example's
        // "filters": [] — "All filters are optional")
        {"exchange information of a symbol without filters",
         [] {
             const auto info = read_example<models::SymbolInfoResult>(exchange_information("[]"));
             auto unified = models::into_unified(info, ent::Exchange::BinanceSpot);
             ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
             const auto& ethbtc = unified->at("ETHBTC");
             EXPECT_EQ(ethbtc.symbol, ent::CurrencyPair("ETH", "BTC"));
             // The assets' precisions stand in for the filters.
             EXPECT_EQ(ethbtc.quantity_precision, 8);
             EXPECT_EQ(ethbtc.price_precision, 8);
             EXPECT_DOUBLE_EQ(ethbtc.tick_size, 1e-8);
             EXPECT_DOUBLE_EQ(ethbtc.min_qty, 1e-8);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/account-endpoints (Account
        // information; served on the Spot Test Network, unlike /sapi/v1/capital/config/getall)
        {"spot account",
         [] {
             auto account = read_example<models::SpotAccount>(
                 R"({"makerCommission":15,"takerCommission":15,"buyerCommission":0,"sellerCommission":0,)"
                 R"("commissionRates":{"maker":"0.00150000","taker":"0.00150000","buyer":"0.00000000",)"
                 R"("seller":"0.00000000"},"canTrade":true,"canWithdraw":true,"canDeposit":true,"brokered":false,)"
                 R"("requireSelfTradePrevention":false,"preventSor":false,"updateTime":123456789,)"
                 R"("accountType":"SPOT","balances":[{"asset":"BTC","free":"4723846.89208129",)"
                 R"("locked":"0.00000000"},{"asset":"LTC","free":"4763368.68006011","locked":"1.50000000"}],)"
                 R"("permissions":["SPOT"],"uid":354937868})");
             const auto balances = models::into_unified(std::move(account), ent::Exchange::BinanceSpot);
             ASSERT_EQ(balances.size(), 2u);
             EXPECT_EQ(balances[0].coin, "BTC");
             EXPECT_DOUBLE_EQ(balances[0].wallet_balance, 4723846.89208129);
             EXPECT_EQ(balances[1].coin, "LTC");
             EXPECT_DOUBLE_EQ(balances[1].wallet_balance, 4763368.68006011 + 1.5);
             EXPECT_DOUBLE_EQ(balances[1].available_balance, 4763368.68006011);
             EXPECT_EQ(balances[1].exchange, ent::Exchange::BinanceSpot);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/websocket-api/user-data-stream-requests
        // (userDataStream.subscribe.signature's response; a failed one as the "Response format" prints it)
        {"WebSocket API subscribe answers",
         [] {
             using Kind = bws::Acknowledgement::Kind;
             const std::string id = std::to_string(bws::kSubscribeId);
             EXPECT_EQ(bws::match_subscribe_answer(bws::Frame::text(R"({"id":)" + id +
                                                                    R"(,"status":200,"result":{"subscriptionId":0}})"))
                           .kind,
                       Kind::Confirms);
             const auto refused = bws::match_subscribe_answer(
                 bws::Frame::text(R"({"id":)" + id +
                                  R"(,"status":400,"error":{"code":-2010,"msg":"Account has insufficient balance for )"
                                  R"(requested action."},"rateLimits":[{"rateLimitType":"ORDERS","interval":"SECOND",)"
                                  R"("intervalNum":10,"limit":50,"count":13}]})"));
             EXPECT_EQ(refused.kind, Kind::Refuses);
             EXPECT_EQ(refused.message, "Account has insufficient balance for requested action.");
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/user-data-stream (Order Update, the
        // WebSocket API's {"subscriptionId", "event"})
        {"execution report on the WebSocket API",
         [] {
             auto report = bws::read_event<bws::models::OrderUpdate>(execution_report(
                 R"("o":"LIMIT","p":"0.10264410","x":"NEW","X":"NEW","l":"0.00000000","z":"0.00000000",)"
                 R"("L":"0.00000000","Z":"0.00000000","Y":"0.00000000")"));
             ASSERT_TRUE(report.has_value()) << report.error();
             auto unified = bws::models::into_unified(*report, ethbtc_symbols(), ent::Exchange::BinanceSpot);
             ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
             EXPECT_EQ(unified->exchange_order_id, "4293153");
             EXPECT_EQ(unified->status, ent::order::OrderStatus::Created);
             EXPECT_DOUBLE_EQ(unified->price, 0.10264410);
         }},
        // The same report of a MARKET order's fill: "p" is the order's price, 0; "L" the fill's ("Average
        // price can be found by doing Z divided by z").
        {"execution report of a MARKET order's fill",
         [] {
             auto report = bws::read_event<bws::models::OrderUpdate>(execution_report(
                 R"("o":"MARKET","p":"0.00000000","x":"TRADE","X":"FILLED","l":"0.40000000","z":"1.00000000",)"
                 R"("L":"0.10300000","Z":"0.10240000","Y":"0.04120000")"));
             ASSERT_TRUE(report.has_value()) << report.error();
             auto fill = bws::models::into_unified(*report, ethbtc_symbols(), ent::Exchange::BinanceSpot);
             ASSERT_TRUE(fill.has_value()) << fill.error().to_string();
             EXPECT_DOUBLE_EQ(fill->price, 0.103);
             // An update of the order without a fill of its own (say a later cancel) gives the average.
             auto after = bws::read_event<bws::models::OrderUpdate>(execution_report(
                 R"("o":"MARKET","p":"0.00000000","x":"EXPIRED","X":"EXPIRED","l":"0.00000000","z":"1.00000000",)"
                 R"("L":"0.00000000","Z":"0.10240000","Y":"0.00000000")"));
             ASSERT_TRUE(after.has_value()) << after.error();
             auto average = bws::models::into_unified(*after, ethbtc_symbols(), ent::Exchange::BinanceSpot);
             ASSERT_TRUE(average.has_value()) << average.error().to_string();
             EXPECT_DOUBLE_EQ(average->price, 0.1024);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints (New order,
        // RESULT: a MARKET sell, "price" 0)
        {"spot MARKET order record",
         [] {
             auto record = read_example<spot::CreateOrderResult>(
                 R"({"symbol":"BTCUSDT","orderId":28,"orderListId":-1,"clientOrderId":"6gCrw2kRUAF9CvJDGP16IP",)"
                 R"("transactTime":1507725176595,"price":"0.00000000","origQty":"10.00000000",)"
                 R"("executedQty":"10.00000000","origQuoteOrderQty":"0.000000","cummulativeQuoteQty":"10.00000000",)"
                 R"("status":"FILLED","timeInForce":"GTC","type":"MARKET","side":"SELL","workingTime":1507725176595,)"
                 R"("selfTradePreventionMode":"NONE"})");
             auto order = models::to_unified_order(std::move(record), ent::Exchange::BinanceSpot, "c");
             EXPECT_DOUBLE_EQ(order.price.value_or(0), 1.0); // cummulativeQuoteQty / executedQty
         }},
    };
    return table;
}

TEST(BinanceSpotDocumentedToday, EveryExampleReadsIntoItsUnifiedRecord) {
    for (const TodayExample& example : today_examples()) {
        SCOPED_TRACE(example.source);
        example.check();
    }
}

// A record whose data Binance does not have ("For some historical orders
// cummulativeQuoteQty will be < 0") keeps its price of 0.
TEST(BinanceSpotDocumentedToday, AnAverageWithoutDataIsNone) {
    EXPECT_FALSE(models::spot_average_price("-1.00000000", "1.00000000").has_value());
    EXPECT_FALSE(models::spot_average_price("0.00000000", "0.00000000").has_value());
    EXPECT_DOUBLE_EQ(models::spot_average_price("150", "3").value_or(0), 50.0);
}

} // namespace
