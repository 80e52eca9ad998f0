// KuCoin's own example replies and pushes, as its API documentation shows
// them, read through the connector's readers and conversions: what the
// venue documents must become the right unified records, whatever the fake
// exchange sends. Each row names the page (or the official docs
// repository's spec file, Kucoin/kucoin-universal-sdk) it comes from.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "kit/testing/documented_examples.hpp"
#include "kucoin/common/futures_models.hpp"
#include "kucoin/common/level.hpp"
#include "kucoin/common/order_state.hpp"
#include "kucoin/common/spot_rest.hpp"
#include "kucoin/common/ws/models.hpp"
#include "kucoin/spot/rest/models.hpp"
#include "kucoin/spotmargin/rest/models.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace fm = vx_exchanges::kucoin::futures::models;
namespace sm = vx_exchanges::kucoin::spot::rest::models;
namespace mm = vx_exchanges::kucoin::spotmargin::rest::models;
namespace ws = vx_exchanges::kucoin::ws::models;
using vx_core::domain::exchanges::SymbolInfoMap;

using vx_exchanges::kit::testing::DocumentedExample;
using vx_exchanges::kit::testing::read_example;

vx_core::utils::time::UtcDateTime at(std::int64_t millis) {
    return *vx_core::utils::time::get_datetime_from_millis(millis);
}

vx_core::utils::time::UtcDateTime nanos(std::int64_t count) {
    return vx_core::utils::time::UtcDateTime(std::chrono::nanoseconds(count));
}

// The symbols of the examples: BTC-USDT on spot, XBTUSDTM (0.001 BTC a
// contract) on the futures host.
SymbolInfoMap symbols() {
    SymbolInfoMap map;
    ent::market::UnifiedSymbolInfo spot;
    spot.symbol = ent::CurrencyPair("BTC", "USDT");
    map["BTC-USDT"] = spot;
    auto contracts = read_example<fm::Response<std::vector<fm::SymbolInfoResult>>>(R"json({"code":"200000","data":[{"symbol":"XBTUSDTM","rootSymbol":"USDT","type":"FFWCSX","firstOpenDate":1585555200000,"expireDate":null,"settleDate":null,"baseCurrency":"XBT","quoteCurrency":"USDT","settleCurrency":"USDT","maxOrderQty":1000000,"maxPrice":1000000,"lotSize":1,"tickSize":0.1,"indexPriceTickSize":0.01,"multiplier":0.001,"initialMargin":0.008,"maintainMargin":0.004,"maxRiskLimit":100000,"minRiskLimit":100000,"riskStep":50000,"makerFeeRate":0.0002,"takerFeeRate":0.0006,"takerFixFee":0,"makerFixFee":0,"settlementFee":null,"isDeleverage":true,"isQuanto":true,"isInverse":false,"markMethod":"FairPrice","fairMethod":"FundingRate","fundingBaseSymbol":".XBTINT8H","fundingQuoteSymbol":".USDTINT8H","fundingRateSymbol":".XBTUSDTMFPI8H","indexSymbol":".KXBTUSDT","settlementSymbol":"","status":"Open","fundingFeeRate":5.2e-05,"predictedFundingFeeRate":8.3e-05,"fundingRateGranularity":28800000,"openInterest":"6748176","turnoverOf24h":1034643198.3265533,"volumeOf24h":12069.225,"markPrice":86378.69,"indexPrice":86382.64,"lastTradePrice":86364,"nextFundingRateTime":17752926,"maxLeverage":125,"sourceExchanges":["okex","binance","kucoin","bybit","bitmart","gateio"],"premiumsSymbol1M":".XBTUSDTMPI","premiumsSymbol8H":".XBTUSDTMPI8H","fundingBaseSymbol1M":".XBTINT","fundingQuoteSymbol1M":".USDTINT","lowPrice":82205.2,"highPrice":89299.9,"priceChgPct":-0.028,"priceChg":-2495.9,"k":490,"m":300,"f":1.3,"mmrLimit":0.3,"mmrLevConstant":125,"supportCross":true,"buyLimit":90700.7115,"sellLimit":82062.5485}]})json");
    map["XBTUSDTM"] = fm::into_unified(contracts.result.at(0), ent::Exchange::KucoinLinear, fm::SizeRule::BaseAsset);
    return map;
}

// With XBTUSDM, the coin-margined contract of one USD.
SymbolInfoMap with_inverse(SymbolInfoMap map) {
    ent::market::UnifiedSymbolInfo inverse;
    inverse.symbol = ent::CurrencyPair("BTC", "USD");
    inverse.quantity_precision = 0;
    map["XBTUSDM"] = inverse;
    return map;
}

// The examples' XBTUSDM read as a USDT-margined contract of lots of 0.001
// (XBTUSDTM's), as the linear market reads the same pushes.
SymbolInfoMap with_linear(SymbolInfoMap map) {
    map["XBTUSDM"] = map.at("XBTUSDTM");
    return map;
}

// A cancel reply, as the client reads it for an order named by `id`.
auto cancelled_by(std::string_view text, const ent::order::OrderId& id, ent::Exchange exchange) {
    vx_core::client::rest::common::RestResponse reply{200, std::string(text), {}};
    return vx_exchanges::kucoin::rest::cancel_reply(reply, id, exchange);
}

TEST(KucoinDocumentedExamples, EveryRecordTheConnectorReads) {
    const auto known = symbols();
    const ent::CurrencyPair btc_usdt("BTC", "USDT");
    const DocumentedExample examples[] = {
        // --- REST ---------------------------------------------------------------
        {"https://www.kucoin.com/docs-new/api-3470220 (futures Get All Symbols)", R"json({"code":"200000","data":[{"symbol":"XBTUSDTM","rootSymbol":"USDT","type":"FFWCSX","firstOpenDate":1585555200000,"expireDate":null,"settleDate":null,"baseCurrency":"XBT","quoteCurrency":"USDT","settleCurrency":"USDT","maxOrderQty":1000000,"maxPrice":1000000,"lotSize":1,"tickSize":0.1,"indexPriceTickSize":0.01,"multiplier":0.001,"initialMargin":0.008,"maintainMargin":0.004,"maxRiskLimit":100000,"minRiskLimit":100000,"riskStep":50000,"makerFeeRate":0.0002,"takerFeeRate":0.0006,"takerFixFee":0,"makerFixFee":0,"settlementFee":null,"isDeleverage":true,"isQuanto":true,"isInverse":false,"markMethod":"FairPrice","fairMethod":"FundingRate","fundingBaseSymbol":".XBTINT8H","fundingQuoteSymbol":".USDTINT8H","fundingRateSymbol":".XBTUSDTMFPI8H","indexSymbol":".KXBTUSDT","settlementSymbol":"","status":"Open","fundingFeeRate":5.2e-05,"predictedFundingFeeRate":8.3e-05,"fundingRateGranularity":28800000,"openInterest":"6748176","turnoverOf24h":1034643198.3265533,"volumeOf24h":12069.225,"markPrice":86378.69,"indexPrice":86382.64,"lastTradePrice":86364,"nextFundingRateTime":17752926,"maxLeverage":125,"sourceExchanges":["okex","binance","kucoin","bybit","bitmart","gateio"],"premiumsSymbol1M":".XBTUSDTMPI","premiumsSymbol8H":".XBTUSDTMPI8H","fundingBaseSymbol1M":".XBTINT","fundingQuoteSymbol1M":".USDTINT","lowPrice":82205.2,"highPrice":89299.9,"priceChgPct":-0.028,"priceChg":-2495.9,"k":490,"m":300,"f":1.3,"mmrLimit":0.3,"mmrLevConstant":125,"supportCross":true,"buyLimit":90700.7115,"sellLimit":82062.5485}]})json",
         [&](std::string_view text) {
             auto reply = read_example<fm::Response<std::vector<fm::SymbolInfoResult>>>(text);
             ASSERT_EQ(reply.result.size(), 1u);
             const auto info = fm::into_unified(reply.result[0], ent::Exchange::KucoinLinear, fm::SizeRule::BaseAsset);
             EXPECT_EQ(info.symbol, btc_usdt);
             EXPECT_EQ(info.tick_size, 0.1);
             EXPECT_EQ(info.quanto_multiplier, 0.001);
             EXPECT_EQ(info.min_qty, 0.001);
             // A million lots of 0.001 BTC.
             EXPECT_EQ(info.max_qty, 1000.0);
             auto rate = fm::funding_rate_of(reply.result[0], btc_usdt, ent::Exchange::KucoinLinear, 1'700'000'000,
                                             "test");
             ASSERT_TRUE(rate.has_value());
             EXPECT_EQ(rate->funding_rate, 0.000052);
             EXPECT_EQ(rate->mark_price, 86378.69);
             EXPECT_EQ(rate->index_price, 86382.64);
         }},
        {"https://www.kucoin.com/docs-new/api-3470224 (futures Get Full OrderBook)", R"json({"code":"200000","data":{"sequence":1697895963339,"symbol":"XBTUSDM","bids":[[66968,2],[66964.8,25596]],"asks":[[66968.1,13501],[66968.7,2032]],"ts":1729168101216000000}})json",
         [&](std::string_view text) {
             auto reply = read_example<fm::Response<fm::OrderBookSnapshot>>(text);
             auto book = vx_exchanges::kucoin::models::book_into_unified(reply.result.sequence, reply.result.bids,
                                                                         reply.result.asks,
                                                                         ent::Exchange::KucoinInverse,
                                                                         ent::CurrencyPair("BTC", "USD"));
             EXPECT_EQ(book.last_update_id, 1697895963339u);
             ASSERT_EQ(book.bids.size(), 2u);
             EXPECT_EQ(book.bids[1].price, 66964.8);
             EXPECT_EQ(book.bids[1].quantity, 25596.0);
             ASSERT_EQ(book.asks.size(), 2u);
             EXPECT_EQ(book.asks[0].price, 66968.1);
             EXPECT_EQ(book.asks[0].quantity, 13501.0);
         }},
        {"https://www.kucoin.com/docs-new/api-3470244 (futures Get Order List)", R"json({"code":"200000","data":{"currentPage":1,"pageSize":50,"totalNum":1,"totalPage":1,"items":[{"id":"230181737576050688","symbol":"PEOPLEUSDTM","type":"limit","side":"buy","price":"0.05","size":10,"value":"5","dealValue":"0","dealSize":0,"stp":"","stop":"","stopPriceType":"","stopTriggered":false,"stopPrice":null,"timeInForce":"GTC","postOnly":false,"hidden":false,"iceberg":false,"leverage":"1","forceHold":false,"closeOrder":false,"visibleSize":0,"clientOid":"5a80bd847f1811ef8a7faa665a37b3d7","remark":null,"tags":"","isActive":true,"cancelExist":false,"createdAt":1727692804813,"updatedAt":1727692804813,"endAt":null,"orderTime":1727692804808418000,"settleCurrency":"USDT","marginMode":"ISOLATED","avgDealPrice":"0","filledSize":0,"filledValue":"0","status":"open","reduceOnly":false}]}})json",
         [&](std::string_view text) {
             auto reply = read_example<fm::Response<fm::GetOrderResultData>>(text);
             ASSERT_EQ(reply.result.items.size(), 1u);
             const auto& order = reply.result.items[0];
             EXPECT_EQ(order.id, "230181737576050688");
             EXPECT_EQ(order.symbol, "PEOPLEUSDTM");
             EXPECT_EQ(order.order_type, ent::order::OrderType::limit());
             EXPECT_EQ(order.price, 0.05);
             EXPECT_EQ(order.size, 10.0);
             EXPECT_EQ(order.client_order_id, "5a80bd847f1811ef8a7faa665a37b3d7");
             EXPECT_EQ(order.visible_size, 0.0);
             EXPECT_EQ(order.time_in_force, ent::order::TimeInForce::GTC);
         }},
        {"https://www.kucoin.com/docs-new/api-3470235 (futures Add Order)", R"json({"code":"200000","data":{"orderId":"234125150956625920","clientOid":"5c52e11203aa677f33e493fb"}})json",
         [&](std::string_view text) {
             EXPECT_EQ(read_example<fm::Response<fm::CreateOrderResult>>(text).result.order_id, "234125150956625920");
         }},
        {"https://www.kucoin.com/docs-new/api-3470239 (futures Cancel Order By OrderId)", R"json({"code":"200000","data":{"cancelledOrderIds":["235303670076489728"]}})json",
         [&](std::string_view text) {
             EXPECT_EQ(read_example<fm::Response<fm::CancelOrderResult>>(text).result.cancelled_order_ids,
                       std::vector<std::string>{"235303670076489728"});
         }},
        {"https://www.kucoin.com/docs-new/api-3470240 (futures Cancel Order By ClientOid)", R"json({"code":"200000","data":{"clientOid":"017485b0-2957-4681-8a14-5d46b35aee0d"}})json",
         [&](std::string_view text) {
             EXPECT_EQ(read_example<fm::Response<fm::ClientCancelResult>>(text).result.client_oid,
                       "017485b0-2957-4681-8a14-5d46b35aee0d");
         }},
        {"https://www.kucoin.com/docs-new/api-3470245 (futures Get Order By OrderId)", R"json({"code":"200000","data":{"id":"236655147005071361","symbol":"XBTUSDTM","type":"limit","side":"buy","price":"0.1","size":1,"value":"0.0001","dealValue":"0","dealSize":0,"stp":"","stop":"","stopPriceType":"","stopTriggered":false,"stopPrice":null,"timeInForce":"GTC","postOnly":false,"hidden":false,"iceberg":false,"leverage":"3","forceHold":false,"closeOrder":false,"visibleSize":0,"clientOid":"5c52e11203aa677f33e493fb","remark":null,"tags":"","isActive":true,"cancelExist":false,"createdAt":1729236185949,"updatedAt":1729236185949,"endAt":null,"orderTime":1729236185885647952,"settleCurrency":"USDT","marginMode":"ISOLATED","avgDealPrice":"0","filledSize":0,"filledValue":"0","status":"open","reduceOnly":false}})json",
         [&](std::string_view text) {
             auto reply = read_example<fm::Response<std::optional<fm::GetOrderResult>>>(text);
             ASSERT_TRUE(reply.result.has_value());
             auto state = vx_exchanges::kucoin::rest::futures_order_state(*reply.result, ent::Exchange::KucoinLinear,
                                                                          known);
             ASSERT_TRUE(state.has_value()) << state.error().message();
             EXPECT_EQ(state->symbol, btc_usdt);
             EXPECT_EQ(state->exchange_order_id, "236655147005071361");
             EXPECT_EQ(state->client_order_id, "5c52e11203aa677f33e493fb");
             EXPECT_EQ(state->status, ent::order::OrderStatus::Created);
             EXPECT_EQ(state->price, 0.1);
             EXPECT_DOUBLE_EQ(state->size, 0.001); // one contract
             EXPECT_DOUBLE_EQ(state->remain_size, 0.001);
             EXPECT_EQ(state->filled_size, 0.0);
             EXPECT_EQ(state->order_time, nanos(1729236185885647952));
         }},
        {"https://www.kucoin.com/docs-new/api-3470352 (futures Get Order By ClientOid)", R"json({"code":"200000","data":{"id":"250444645610336256","symbol":"XRPUSDTM","type":"limit","side":"buy","price":"0.1","size":1,"value":"1","dealValue":"0","dealSize":0,"stp":"","stop":"","stopPriceType":"","stopTriggered":false,"stopPrice":null,"timeInForce":"GTC","postOnly":false,"hidden":false,"iceberg":false,"leverage":"3","forceHold":false,"closeOrder":false,"visibleSize":0,"clientOid":"5c52e11203aa677f33e493fb","remark":null,"tags":"","isActive":true,"cancelExist":false,"createdAt":1732523858568,"updatedAt":1732523858568,"endAt":null,"orderTime":1732523858550892322,"settleCurrency":"USDT","marginMode":"ISOLATED","avgDealPrice":"0","filledSize":0,"filledValue":"0","status":"open","reduceOnly":false}})json",
         [&](std::string_view text) {
             auto reply = read_example<fm::Response<std::optional<fm::GetOrderResult>>>(text);
             ASSERT_TRUE(reply.result.has_value());
             EXPECT_EQ(reply.result->id, "250444645610336256");
             EXPECT_EQ(reply.result->symbol, "XRPUSDTM");
             EXPECT_EQ(reply.result->size, 1.0);
             EXPECT_EQ(reply.result->client_order_id, "5c52e11203aa677f33e493fb");
             EXPECT_TRUE(reply.result->is_active);
         }},
        {"https://www.kucoin.com/docs-new/api-3470221 (futures Get Symbol)", R"json({"code":"200000","data":{"symbol":"XBTUSDTM","rootSymbol":"USDT","type":"FFWCSX","firstOpenDate":1585555200000,"expireDate":null,"settleDate":null,"baseCurrency":"XBT","quoteCurrency":"USDT","settleCurrency":"USDT","maxOrderQty":1000000,"maxPrice":1000000.0,"lotSize":1,"tickSize":0.1,"indexPriceTickSize":0.01,"multiplier":0.001,"initialMargin":0.008,"maintainMargin":0.004,"maxRiskLimit":100000,"minRiskLimit":100000,"riskStep":50000,"makerFeeRate":0.0002,"takerFeeRate":0.0006,"takerFixFee":0.0,"makerFixFee":0.0,"settlementFee":null,"isDeleverage":true,"isQuanto":true,"isInverse":false,"markMethod":"FairPrice","fairMethod":"FundingRate","fundingBaseSymbol":".XBTINT8H","fundingQuoteSymbol":".USDTINT8H","fundingRateSymbol":".XBTUSDTMFPI8H","indexSymbol":".KXBTUSDT","settlementSymbol":"","status":"Open","fundingFeeRate":5.2e-05,"predictedFundingFeeRate":8.3e-05,"fundingRateGranularity":28800000,"openInterest":"6748176","turnoverOf24h":1034643198.3265533,"volumeOf24h":12069.225,"markPrice":86378.69,"indexPrice":86382.64,"lastTradePrice":86364,"nextFundingRateTime":17752926,"maxLeverage":125,"sourceExchanges":["okex","binance","kucoin","bybit","bitmart","gateio"],"premiumsSymbol1M":".XBTUSDTMPI","premiumsSymbol8H":".XBTUSDTMPI8H","fundingBaseSymbol1M":".XBTINT","fundingQuoteSymbol1M":".USDTINT","lowPrice":82205.2,"highPrice":89299.9,"priceChgPct":-0.028,"priceChg":-2495.9,"k":490.0,"m":300.0,"f":1.3,"mmrLimit":0.3,"mmrLevConstant":125.0,"supportCross":true,"buyLimit":90700.7115,"sellLimit":82062.5485}})json",
         [&](std::string_view text) {
             // The funding rate's source: one contract, not a list.
             auto reply = read_example<fm::Response<fm::SymbolInfoResult>>(text);
             auto rate = fm::funding_rate_of(reply.result, btc_usdt, ent::Exchange::KucoinLinear, 1'700'000'000, "test");
             ASSERT_TRUE(rate.has_value()) << rate.error().message();
             EXPECT_EQ(rate->symbol, btc_usdt);
             EXPECT_EQ(rate->funding_rate, 0.000052);
             EXPECT_EQ(rate->mark_price, 86378.69);
             EXPECT_EQ(rate->index_price, 86382.64);
         }},
        {"https://www.kucoin.com/docs-new/api-3470129 (futures Get Account)", R"json({"code":"200000","data":{"accountEquity":394.439280806,"unrealisedPNL":20.15278,"marginBalance":371.394298816,"positionMargin":102.20664159,"orderMargin":10.06002012,"frozenFunds":0.0,"availableBalance":290.326799096,"currency":"USDT","riskRatio":0.0065289525,"maxWithdrawAmount":290.326419096}})json",
         [&](std::string_view text) {
             auto reply = read_example<fm::Response<fm::GetBalanceResult>>(text);
             EXPECT_EQ(reply.result.currency, "USDT");
             EXPECT_EQ(reply.result.margin_balance, 371.394298816);
             EXPECT_EQ(reply.result.available_balance, 290.326799096);
         }},
        {"https://www.kucoin.com/docs-new/api-3470253 (futures Get Position List)", R"json({"code":"200000","data":[{"id":"500000000001046430","symbol":"ETHUSDM","crossMode":true,"delevPercentage":0.71,"openingTimestamp":1730635780702,"currentTimestamp":1730636040926,"currentQty":1,"currentCost":-0.0004069805,"currentComm":2.441e-07,"unrealisedCost":-0.0004069805,"realisedGrossCost":0.0,"realisedCost":2.441e-07,"isOpen":true,"markPrice":2454.12,"markValue":-0.000407478,"posCost":-0.0004069805,"posInit":4.06981e-05,"posMargin":4.07478e-05,"realisedGrossPnl":0.0,"realisedPnl":-2.441e-07,"unrealisedPnl":-4.975e-07,"unrealisedPnlPcnt":-0.0012,"unrealisedRoePcnt":-0.0122,"avgEntryPrice":2457.12,"liquidationPrice":1429.96,"bankruptPrice":1414.96,"settleCurrency":"ETH","isInverse":true,"marginMode":"CROSS","positionSide":"BOTH","leverage":10},{"id":"500000000000988255","symbol":"XBTUSDTM","autoDeposit":true,"crossMode":false,"maintMarginReq":0.005,"riskLimit":500000,"realLeverage":2.97,"delevPercentage":0.5,"openingTimestamp":1729155616322,"currentTimestamp":1730636040926,"currentQty":1,"currentCost":67.4309,"currentComm":-0.15936162,"unrealisedCost":67.4309,"realisedGrossCost":0.0,"realisedCost":-0.15936162,"isOpen":true,"markPrice":68323.06,"markValue":68.32306,"posCost":67.4309,"posCross":0.06225152,"posCrossMargin":0,"posInit":22.2769666644,"posComm":0.0539821899,"posCommCommon":0.0539447199,"posLoss":0.26210915,"posMargin":22.1310912243,"posFunding":-0.19982016,"posMaint":0.4046228699,"maintMargin":23.0232512243,"realisedGrossPnl":0.0,"realisedPnl":-0.2402787,"unrealisedPnl":0.89216,"unrealisedPnlPcnt":0.0132,"unrealisedRoePcnt":0.04,"avgEntryPrice":67430.9,"liquidationPrice":45704.44,"bankruptPrice":45353.8,"settleCurrency":"USDT","isInverse":false,"maintainMargin":0.005,"marginMode":"ISOLATED","positionSide":"BOTH","leverage":2.97}]})json",
         [&](std::string_view text) {
             auto reply = read_example<fm::Response<std::vector<ws::PositionData>>>(text);
             ASSERT_EQ(reply.result.size(), 2u);
             // One lot of XBTUSDTM is 0.001 BTC.
             auto linear = ws::into_unified(reply.result[1], ent::Exchange::KucoinLinear, known);
             ASSERT_TRUE(linear.has_value()) << linear.error().message();
             EXPECT_EQ(linear->symbol, btc_usdt);
             EXPECT_EQ(linear->quantity, 0.001);
             EXPECT_EQ(linear->position_side, ent::position::PositionSide::OneWayLong);
             EXPECT_EQ(linear->entry_price, 67430.9);
             EXPECT_EQ(linear->leverage, 2.97);
             EXPECT_EQ(linear->margin, ent::position::PositionMargin::Isolated);
             EXPECT_EQ(linear->updated_time, at(1730636040926));
             // A coin-margined position counts contracts.
             auto coins = known;
             coins["ETHUSDM"].symbol = ent::CurrencyPair("ETH", "USD");
             auto inverse = ws::into_unified(reply.result[0], ent::Exchange::KucoinInverse, coins);
             ASSERT_TRUE(inverse.has_value()) << inverse.error().message();
             EXPECT_EQ(inverse->symbol, ent::CurrencyPair("ETH", "USD"));
             EXPECT_EQ(inverse->quantity, 1.0);
             EXPECT_EQ(inverse->leverage, 10.0);
             EXPECT_EQ(inverse->margin, ent::position::PositionMargin::Cross);
         }},
        {"https://www.kucoin.com/docs-new/api-3470154 (spot Get All Symbols)", R"json({"code":"200000","data":[{"symbol":"BTC-USDT","name":"BTC-USDT","baseCurrency":"BTC","quoteCurrency":"USDT","feeCurrency":"USDT","market":"USDS","baseMinSize":"0.00001","quoteMinSize":"0.1","baseMaxSize":"10000000000","quoteMaxSize":"99999999","baseIncrement":"0.00000001","quoteIncrement":"0.000001","priceIncrement":"0.1","priceLimitRate":"0.1","minFunds":"0.1","isMarginEnabled":true,"enableTrading":true,"feeCategory":1,"makerFeeCoefficient":"1.00","takerFeeCoefficient":"1.00","st":false,"callauctionIsEnabled":false,"callauctionPriceFloor":null,"callauctionPriceCeiling":null,"callauctionFirstStageStartTime":null,"callauctionSecondStageStartTime":null,"callauctionThirdStageStartTime":null,"tradingStartTime":null}]})json",
         [&](std::string_view text) {
             auto reply = read_example<sm::Response<std::vector<sm::SymbolInfoResult>>>(text);
             ASSERT_EQ(reply.result.size(), 1u);
             const auto info = sm::into_unified(reply.result[0], ent::Exchange::KucoinSpot);
             EXPECT_EQ(info.symbol, btc_usdt);
             EXPECT_EQ(info.tick_size, 0.1);
             EXPECT_EQ(info.min_qty, 0.00001);
             EXPECT_EQ(info.quantity_precision, 8);
             EXPECT_EQ(info.price_precision, 1);
         }},
        {"https://www.kucoin.com/docs-new/api-3470164 (spot Get Full OrderBook)", R"json({"code":"200000","data":{"time":1729176273859,"sequence":"14610502970","bids":[["66976.4","0.69109872"],["66976.3","0.14377"]],"asks":[["66976.5","0.05408199"],["66976.8","0.0005"]]}})json",
         [&](std::string_view text) {
             auto reply = read_example<sm::Resp<sm::OrderBookSnapshot>>(text);
             auto book = vx_exchanges::kucoin::models::book_into_unified(
                 reply.result.sequence, reply.result.bids, reply.result.asks, ent::Exchange::KucoinSpot, btc_usdt);
             EXPECT_EQ(book.last_update_id, 14610502970u);
             ASSERT_EQ(book.bids.size(), 2u);
             EXPECT_EQ(book.bids[0].price, 66976.4);
             EXPECT_EQ(book.bids[0].quantity, 0.69109872);
             ASSERT_EQ(book.asks.size(), 2u);
             EXPECT_EQ(book.asks[1].price, 66976.8);
         }},
        {"https://www.kucoin.com/docs-new/api-3470178 (spot high-frequency Get Open Orders)", R"json({"code":"200000","data":[{"id":"67120bbef094e200070976f6","clientOid":"5c52e11203aa677f33e493fb","symbol":"BTC-USDT","opType":"DEAL","type":"limit","side":"buy","price":"50000","size":"0.00001","funds":"0.5","dealSize":"0","dealFunds":"0","fee":"0","feeCurrency":"USDT","stp":null,"timeInForce":"GTC","postOnly":false,"hidden":false,"iceberg":false,"visibleSize":"0","cancelAfter":0,"channel":"API","remark":"order remarks","tags":"order tags","cancelExist":false,"tradeType":"TRADE","inOrderBook":true,"cancelledSize":"0","cancelledFunds":"0","remainSize":"0.00001","remainFunds":"0.5","tax":"0","active":true,"createdAt":1729235902748,"lastUpdatedAt":1729235909862}]})json",
         [&](std::string_view text) {
             auto orders = sm::into_unified(read_example<sm::Response<std::vector<sm::GetOrderResult>>>(text).result,
                                            ent::Exchange::KucoinSpot);
             ASSERT_EQ(orders.size(), 1u);
             EXPECT_EQ(orders[0].exchange_order_id, ent::order::ExchangeOrderId("67120bbef094e200070976f6"));
             EXPECT_EQ(orders[0].client_order_id, ent::order::ClientOrderId("5c52e11203aa677f33e493fb"));
             EXPECT_EQ(orders[0].symbol, "BTC-USDT");
             EXPECT_EQ(orders[0].price, 50000.0);
             EXPECT_EQ(orders[0].quantity, 0.00001);
             EXPECT_EQ(orders[0].side, ent::order::OrderSide::Buy);
             EXPECT_TRUE(orders[0].orig.active);
             EXPECT_TRUE(orders[0].orig.in_order_book);
         }},
        {"https://www.kucoin.com/docs-new/api-3470198 (margin high-frequency Get Open Orders)", R"json({"code":"200000","data":[{"id":"671667306afcdb000723107f","clientOid":"5c52e11203aa677f33e493fb","symbol":"BTC-USDT","opType":"DEAL","type":"limit","side":"buy","price":"50000","size":"0.00001","funds":"0.5","dealSize":"0","dealFunds":"0","remainSize":"0.00001","remainFunds":"0.5","cancelledSize":"0","cancelledFunds":"0","fee":"0","feeCurrency":"USDT","stp":null,"stop":null,"stopTriggered":false,"stopPrice":"0","timeInForce":"GTC","postOnly":false,"hidden":false,"iceberg":false,"visibleSize":"0","cancelAfter":0,"channel":"API","remark":null,"tags":null,"cancelExist":false,"tradeType":"MARGIN_TRADE","inOrderBook":true,"active":true,"tax":"0","createdAt":1729521456248,"lastUpdatedAt":1729521460940}]})json",
         [&](std::string_view text) {
             auto orders = sm::into_unified(read_example<mm::Response<std::vector<mm::GetOrderResult>>>(text).result,
                                            ent::Exchange::KucoinSpotMargin);
             ASSERT_EQ(orders.size(), 1u);
             EXPECT_EQ(orders[0].exchange, ent::Exchange::KucoinSpotMargin);
             EXPECT_EQ(orders[0].quantity, 0.00001);
             EXPECT_EQ(orders[0].orig.trade_type, "MARGIN_TRADE");
         }},
        {"https://www.kucoin.com/docs-new/api-3470177 (spot Get Symbols With Open Order)", R"json({"code":"200000","data":{"symbols":["ETH-USDT","BTC-USDT"]}})json",
         [&](std::string_view text) {
             EXPECT_EQ(read_example<sm::Response<sm::ActiveSymbols>>(text).result.symbols,
                       (std::vector<std::string>{"ETH-USDT", "BTC-USDT"}));
         }},
        {"https://www.kucoin.com/docs-new/api-3470196 (margin Get Symbols With Open Order)", R"json({"code":"200000","data":{"symbolSize":1,"symbols":["BTC-USDT"]}})json",
         [&](std::string_view text) {
             EXPECT_EQ(read_example<mm::Response<mm::ActiveSymbols>>(text).result.symbols,
                       std::vector<std::string>{"BTC-USDT"});
         }},
        // The by-client-id page (api-3470182) shows the same record: a buy
        // filled whole, its fee in USDT, the quote coin.
        {"https://www.kucoin.com/docs-new/api-3470181 (spot high-frequency Get Order By OrderId)", R"json({"code":"200000","data":{"id":"6717422bd51c29000775ea03","clientOid":"5c52e11203aa677f33e493fb","symbol":"BTC-USDT","opType":"DEAL","type":"limit","side":"buy","price":"70000","size":"0.00001","funds":"0.7","dealSize":"0.00001","dealFunds":"0.677176","remainSize":"0","remainFunds":"0.022824","cancelledSize":"0","cancelledFunds":"0","fee":"0.000677176","feeCurrency":"USDT","stp":null,"timeInForce":"GTC","postOnly":false,"hidden":false,"iceberg":false,"visibleSize":"0","cancelAfter":0,"channel":"API","remark":"order remarks","tags":null,"cancelExist":false,"tradeType":"TRADE","inOrderBook":false,"active":false,"tax":"0","createdAt":1729577515444,"lastUpdatedAt":1729577515481}})json",
         [&](std::string_view text) {
             auto reply = read_example<sm::Response<std::optional<sm::GetOrderResult>>>(text);
             ASSERT_TRUE(reply.result.has_value());
             EXPECT_EQ(reply.result->fee_currency, "USDT");
             auto state = vx_exchanges::kucoin::rest::spot_order_state(*reply.result, ent::Exchange::KucoinSpot, known);
             ASSERT_TRUE(state.has_value()) << state.error().message();
             EXPECT_EQ(state->symbol, btc_usdt);
             EXPECT_EQ(state->exchange_order_id, "6717422bd51c29000775ea03");
             EXPECT_EQ(state->client_order_id, "5c52e11203aa677f33e493fb");
             // Done, filled whole, no cancel on record.
             EXPECT_EQ(state->status, ent::order::OrderStatus::Filled);
             EXPECT_EQ(state->price, 70000.0);
             EXPECT_EQ(state->size, 0.00001);
             EXPECT_EQ(state->filled_size, 0.00001);
             EXPECT_EQ(state->remain_size, 0.0);
             EXPECT_FALSE(state->base_fee) << "KuCoin takes the fee in the quote coin";
             EXPECT_EQ(state->order_time, nanos(1729577515444LL * 1'000'000));
         }},
        // KuCoin's example stop order: a limit buy waiting ("NEW") to fall
        // to its stopPrice ("loss").
        {"Kucoin/kucoin-universal-sdk, KuCoin's docs repository (spot Get Stop Order By ClientOid)", R"json({"code":"200000","data":[{"id":"vs8hoo8os561f5np0032vngj","symbol":"KCS-USDT","userId":"60fe4956c43cbc0006562c2c","status":"NEW","type":"limit","side":"buy","price":"0.01000000000000000000","size":"0.01000000000000000000","funds":null,"stp":null,"timeInForce":"GTC","cancelAfter":-1,"postOnly":false,"hidden":false,"iceberg":false,"visibleSize":null,"channel":"API","clientOid":"2b700942b5db41cebe578cff48960e09","remark":null,"tags":null,"orderTime":1629020492834532600,"domainId":"kucoin","tradeSource":"USER","tradeType":"TRADE","feeCurrency":"USDT","takerFeeRate":"0.00200000000000000000","makerFeeRate":"0.00200000000000000000","createdAt":1629020492837,"stop":"loss","stopTriggerTime":null,"stopPrice":"1.00000000000000000000"}]})json",
         [&](std::string_view text) {
             auto reply = read_example<sm::Response<std::vector<sm::StopOrderRecord>>>(text);
             ASSERT_EQ(reply.result.size(), 1u);
             SymbolInfoMap kcs;
             kcs["KCS-USDT"].symbol = ent::CurrencyPair("KCS", "USDT");
             auto state = vx_exchanges::kucoin::rest::stop_order_state(reply.result[0], ent::Exchange::KucoinSpot, kcs);
             ASSERT_TRUE(state.has_value()) << state.error().message();
             EXPECT_EQ(state->symbol, ent::CurrencyPair("KCS", "USDT"));
             EXPECT_EQ(state->exchange_order_id, "vs8hoo8os561f5np0032vngj");
             EXPECT_EQ(state->client_order_id, "2b700942b5db41cebe578cff48960e09");
             EXPECT_EQ(state->status, ent::order::OrderStatus::Untriggered);
             EXPECT_EQ(state->order_type, ent::order::OrderType::stop_limit(ent::order::Direction::Down, 1.0));
             EXPECT_EQ(state->side, ent::order::OrderSide::Buy);
             EXPECT_EQ(state->price, 0.01);
             EXPECT_EQ(state->size, 0.01);
             EXPECT_EQ(state->filled_size, 0.0);
             EXPECT_EQ(state->order_time, at(1629020492837));
         }},
        // The by-client-id page (api-3470203) shows the same record.
        {"https://www.kucoin.com/docs-new/api-3470202 (margin high-frequency Get Order By OrderId)", R"json({"code":"200000","data":{"id":"671667306afcdb000723107f","symbol":"BTC-USDT","opType":"DEAL","type":"limit","side":"buy","price":"50000","size":"0.00001","funds":"0.5","dealSize":"0","dealFunds":"0","fee":"0","feeCurrency":"USDT","stp":null,"stop":null,"stopTriggered":false,"stopPrice":"0","timeInForce":"GTC","postOnly":false,"hidden":false,"iceberg":false,"visibleSize":"0","cancelAfter":0,"channel":"API","clientOid":"5c52e11203aa677f33e493fb","remark":null,"tags":null,"cancelExist":false,"createdAt":1729521456248,"lastUpdatedAt":1729651011877,"tradeType":"MARGIN_TRADE","inOrderBook":true,"cancelledSize":"0","cancelledFunds":"0","remainSize":"0.00001","remainFunds":"0.5","tax":"0","active":true}})json",
         [&](std::string_view text) {
             auto reply = read_example<mm::Response<std::optional<mm::GetOrderResult>>>(text);
             ASSERT_TRUE(reply.result.has_value());
             auto state =
                 vx_exchanges::kucoin::rest::spot_order_state(*reply.result, ent::Exchange::KucoinSpotMargin, known);
             ASSERT_TRUE(state.has_value()) << state.error().message();
             // Active and nothing filled: resting on the book.
             EXPECT_EQ(state->status, ent::order::OrderStatus::Created);
             EXPECT_EQ(state->size, 0.00001);
             EXPECT_EQ(state->remain_size, 0.00001);
             EXPECT_EQ(state->exchange, ent::Exchange::KucoinSpotMargin);
         }},
        {"https://www.kucoin.com/docs-new/api-3470188 (spot high-frequency Add Order)", R"json({"code":"200000","data":{"orderId":"670fd33bf9406e0007ab3945","clientOid":"5c52e11203aa677f33e493fb"}})json",
         [&](std::string_view text) {
             auto placed = read_example<sm::Response<sm::CreateOrderResult>>(text).result;
             EXPECT_EQ(placed.order_id, "670fd33bf9406e0007ab3945");
             EXPECT_EQ(placed.client_oid, "5c52e11203aa677f33e493fb");
             EXPECT_FALSE(placed.borrow_size);
         }},
        {"https://www.kucoin.com/docs-new/api-3470204 (margin high-frequency Add Order)", R"json({"success":true,"code":"200000","data":{"orderId":"671663e02188630007e21c9c","clientOid":"5c52e11203aa677f33e1493fb","borrowSize":"10.2","loanApplyId":"600656d9a33ac90009de4f6f"}})json",
         [&](std::string_view text) {
             auto placed = read_example<mm::Response<mm::CreateOrderResult>>(text).result;
             EXPECT_EQ(placed.order_id, "671663e02188630007e21c9c");
             EXPECT_EQ(placed.client_oid, "5c52e11203aa677f33e1493fb");
             EXPECT_EQ(placed.borrow_size, 10.2);
             EXPECT_EQ(placed.loan_apply_id, "600656d9a33ac90009de4f6f");
         }},
        // Margin's cancel by order id (api-3470195) answers the same shape.
        {"https://www.kucoin.com/docs-new/api-3470174 (spot high-frequency Cancel Order By OrderId)", R"json({"code":"200000","data":{"orderId":"671124f9365ccb00073debd4"}})json",
         [&](std::string_view text) {
             auto cancelled =
                 cancelled_by(text, ent::order::ExchangeOrderId("671124f9365ccb00073debd4"), ent::Exchange::KucoinSpot);
             ASSERT_TRUE(cancelled.has_value()) << cancelled.error().message();
             EXPECT_EQ(cancelled->exchange_order_id, ent::order::ExchangeOrderId("671124f9365ccb00073debd4"));
             EXPECT_TRUE(cancelled->client_order_id.value.empty());
         }},
        // Margin's cancel by client order id (api-3470201) answers the same shape.
        {"https://www.kucoin.com/docs-new/api-3470184 (spot high-frequency Cancel Order By ClientOid)", R"json({"code":"200000","data":{"clientOid":"5c52e11203aa677f33e493fb"}})json",
         [&](std::string_view text) {
             auto cancelled = cancelled_by(text, ent::order::ClientOrderId("5c52e11203aa677f33e493fb"),
                                           ent::Exchange::KucoinSpotMargin);
             ASSERT_TRUE(cancelled.has_value()) << cancelled.error().message();
             EXPECT_EQ(cancelled->client_order_id, ent::order::ClientOrderId("5c52e11203aa677f33e493fb"));
             EXPECT_TRUE(cancelled->exchange_order_id.value.empty());
             EXPECT_EQ(cancelled->exchange, ent::Exchange::KucoinSpotMargin);
         }},
        {"https://www.kucoin.com/docs-new/api-3470125 (Get Account List - Spot)", R"json({"code":"200000","data":[{"id":"548674591753","currency":"USDT","type":"trade","balance":"26.66759503","available":"26.66759503","holds":"0"},{"id":"63355cd156298d0001b66e61","currency":"USDT","type":"main","balance":"0.01","available":"0.01","holds":"0"}]})json",
         [&](std::string_view text) {
             auto balances = sm::into_unified(read_example<sm::Resp<std::vector<sm::GetBalanceResult>>>(text).result,
                                              ent::Exchange::KucoinSpot);
             ASSERT_FALSE(balances.empty());
             EXPECT_EQ(balances[0].coin, "USDT");
             EXPECT_EQ(balances[0].wallet_balance, 26.66759503);
             EXPECT_EQ(balances[0].available_balance, 26.66759503);
         }},
        // --- public pushes ------------------------------------------------------
        {"kucoin-universal-sdk spec/ws/openapi-spot-public.json, /spotMarket/level2Depth5", R"json({"topic":"/spotMarket/level2Depth5:BTC-USDT","type":"message","subject":"level2","data":{"asks":[["67996.7","1.14213262"],["67996.8","0.21748212"],["67996.9","0.1503747"],["67997","0.11446863"],["67997.1","0.14842782"]],"bids":[["67996.6","0.37969491"],["67995.3","0.20779746"],["67994.5","0.00047785"],["67993.4","0.405"],["67993.3","0.13528566"]],"timestamp":1729822226746}})json",
         [&](std::string_view text) {
             auto push = read_example<ws::Response<ws::SpotOrderBook>>(text);
             auto book = ws::into_unified(push.data, ws::topic_symbol(push.topic), known, ent::Exchange::KucoinSpot);
             ASSERT_TRUE(book.has_value()) << book.error().message();
             EXPECT_EQ(book->symbol, btc_usdt);
             ASSERT_EQ(book->asks.size(), 5u);
             EXPECT_EQ(book->asks[0].price, 67996.7);
             EXPECT_EQ(book->asks[0].quantity, 1.14213262);
             ASSERT_EQ(book->bids.size(), 5u);
             EXPECT_EQ(book->bids[4].price, 67993.3);
         }},
        {"kucoin-universal-sdk spec/ws/openapi-spot-public.json, /spotMarket/level2Depth50", R"json({"topic":"/spotMarket/level2Depth50:BTC-USDT","type":"message","subject":"level2","data":{"asks":[["95964.3","0.08168874"],["95967.9","0.00985094"],["95969.9","0.00078081"],["95971.2","0.10016039"],["95971.3","0.12531139"],["95971.7","0.00291"],["95971.9","0.10271829"],["95973.3","0.00021"],["95974.7","0.10271829"],["95976.9","0.03095177"],["95977","0.10271829"],["95978.7","0.00022411"],["95979.1","0.00023017"],["95981","0.00022008"],["95981.2","0.14330324"],["95982.3","0.27922082"],["95982.5","0.02302674"],["95983.8","0.00011035"],["95985","0.00104222"],["95985.1","0.00021808"],["95985.5","0.211127"],["95986.2","0.09690904"],["95986.3","0.31261"],["95986.9","0.09225037"],["95987","0.01042013"],["95990.5","0.12712438"],["95990.6","0.0916115"],["95992.2","0.279"],["95992.7","0.00521084"],["95995.2","0.00033"],["95999.1","0.02973561"],["96001.1","0.083825"],["96002.6","0.01900906"],["96002.7","0.00041665"],["96002.8","0.12531139"],["96002.9","0.279"],["96004.8","0.02081884"],["96006.3","0.00065542"],["96008.5","0.00033166"],["96011","0.08776246"],["96012.5","0.279"],["96013.3","0.00066666"],["96013.9","0.26097183"],["96014","0.01087009"],["96017","0.06248892"],["96017.1","0.20829641"],["96022","0.00107066"],["96022.1","0.279"],["96022.9","0.0006499"],["96024.6","0.00104131"]],"bids":[["95964.2","1.35483359"],["95964.1","0.01117492"],["95962.1","0.0062"],["95961.8","0.03081549"],["95961.7","0.10271829"],["95958.5","0.04681571"],["95958.4","0.05177498"],["95958.2","0.00155911"],["95957.8","0.10271829"],["95954.7","0.16312181"],["95954.6","0.44102109"],["95952.6","0.10271829"],["95951.3","0.0062"],["95951","0.17075141"],["95950.9","0.279"],["95949.5","0.13567811"],["95949.2","0.05177498"],["95948.3","0.10271829"],["95947.2","0.04634798"],["95944.7","0.10271829"],["95944.2","0.05177498"],["95942.3","0.26028569"],["95942.2","0.10271829"],["95940.6","0.12531139"],["95940.2","0.43349327"],["95938.3","0.01041604"],["95937.4","0.04957577"],["95937.2","0.00305"],["95936.3","0.10271829"],["95934","0.05177498"],["95931.9","0.03394093"],["95931.8","0.10271829"],["95930","0.01041814"],["95927.9","0.10271829"],["95927","0.13312774"],["95926.9","0.33077498"],["95924.9","0.10271829"],["95924","0.00180915"],["95923.8","0.00022434"],["95919.6","0.00021854"],["95919.1","0.01471872"],["95919","0.05177498"],["95918.1","0.00001889"],["95917.8","0.1521089"],["95917.5","0.00010962"],["95916.2","0.00021958"],["95915.5","0.12531139"],["95915.3","0.279"],["95913.6","0.01739249"],["95913.5","0.05177498"]],"timestamp":1733124805073}})json",
         [&](std::string_view text) {
             auto push = read_example<ws::Response<ws::SpotOrderBook>>(text);
             auto book = ws::into_unified(push.data, ws::topic_symbol(push.topic), known, ent::Exchange::KucoinSpot);
             ASSERT_TRUE(book.has_value()) << book.error().message();
             EXPECT_EQ(book->symbol, btc_usdt);
             ASSERT_EQ(book->asks.size(), 50u);
             EXPECT_EQ(book->asks[2].price, 95969.9);
             EXPECT_EQ(book->asks[2].quantity, 0.00078081);
             EXPECT_EQ(book->asks[49].price, 96024.6);
             ASSERT_EQ(book->bids.size(), 50u);
             EXPECT_EQ(book->bids[0].price, 95964.2);
             EXPECT_EQ(book->bids[0].quantity, 1.35483359);
         }},
        {"kucoin-universal-sdk spec/ws/openapi-spot-public.json, /market/match", R"json({"topic":"/market/match:BTC-USDT","type":"message","subject":"trade.l3match","data":{"makerOrderId":"671b5007389355000701b1d3","price":"67523","sequence":"11067996711960577","side":"buy","size":"0.003","symbol":"BTC-USDT","takerOrderId":"671b50161777ff00074c168d","time":"1729843222921000000","tradeId":"11067996711960577","type":"match"}})json",
         [&](std::string_view text) {
             auto trade = ws::into_unified(read_example<ws::Response<ws::SpotTrade>>(text).data, known,
                                           ent::Exchange::KucoinSpot);
             ASSERT_TRUE(trade.has_value()) << trade.error().message();
             EXPECT_EQ(trade->symbol, btc_usdt);
             EXPECT_EQ(trade->id, "11067996711960577");
             EXPECT_EQ(trade->price, 67523.0);
             EXPECT_EQ(trade->quantity, 0.003);
             EXPECT_EQ(trade->side, ent::order::OrderSide::Buy);
             EXPECT_EQ(trade->timestamp, nanos(1729843222921000000));
         }},
        {"kucoin-universal-sdk spec/ws/openapi-spot-public.json, /market/candles", R"json({"topic":"/market/candles:BTC-USDT_1hour","type":"message","subject":"trade.candles.update","data":{"symbol":"BTC-USDT","candles":["1729839600","67644.9","67437.6","67724.8","67243.8","44.88321441","3027558.991928447"],"time":1729842192785164840}})json",
         [&](std::string_view text) {
             auto push = read_example<ws::Response<ws::CandleData>>(text);
             auto candle = ws::into_unified(push.data.candles, push.data.symbol, known, push.topic,
                                            ent::Exchange::KucoinSpot);
             ASSERT_TRUE(candle.has_value()) << candle.error().message();
             EXPECT_EQ(candle->interval, ent::market::Interval::OneHour);
             EXPECT_EQ(candle->start_time, nanos(1729839600LL * 1'000'000'000));
             EXPECT_EQ(candle->open, 67644.9);
             EXPECT_EQ(candle->close, 67437.6);
             EXPECT_EQ(candle->high, 67724.8);
             EXPECT_EQ(candle->low, 67243.8);
             EXPECT_EQ(candle->volume, 44.88321441);
         }},
        {"kucoin-universal-sdk spec/ws/openapi-futures-public.json, /contractMarket/level2Depth5", R"json({"topic":"/contractMarket/level2Depth5:XBTUSDTM","type":"message","subject":"level2","sn":1731680019100,"data":{"bids":[["89720.9",513],["89720.8",12],["89718.6",113],["89718.4",19],["89718.3",7]],"sequence":1709294294670,"timestamp":1731680019100,"ts":1731680019100,"asks":[["89721",906],["89721.1",203],["89721.4",113],["89723.2",113],["89725.4",113]]}})json",
         [&](std::string_view text) {
             // Both futures markets read the same push.
             auto linear = read_example<ws::Response<ws::LinearOrderBook>>(text);
             auto inverse = read_example<ws::Response<ws::InverseOrderBook>>(text);
             for (const auto* data : {&linear.data, &inverse.data}) {
                 auto book = ws::into_unified(*data, ws::topic_symbol(linear.topic), known,
                                              ent::Exchange::KucoinLinear);
                 ASSERT_TRUE(book.has_value()) << book.error().message();
                 EXPECT_EQ(book->last_update_time, nanos(1731680019100LL * 1'000'000));
                 ASSERT_EQ(book->bids.size(), 5u);
                 EXPECT_EQ(book->bids[0].price, 89720.9);
                 EXPECT_EQ(book->bids[0].quantity, 513.0);
                 ASSERT_EQ(book->asks.size(), 5u);
                 EXPECT_EQ(book->asks[4].price, 89725.4);
             }
         }},
        {"kucoin-universal-sdk spec/ws/openapi-futures-public.json, /contractMarket/level2Depth50", R"json({"topic":"/contractMarket/level2Depth50:XBTUSDTM","type":"message","subject":"level2","sn":1731680249700,"data":{"bids":[["89778.6",1534],["89778.2",54]],"sequence":1709294490099,"timestamp":1731680249700,"ts":1731680249700,"asks":[["89778.7",854],["89779.2",4]]}})json",
         [&](std::string_view text) {
             auto push = read_example<ws::Response<ws::InverseOrderBook>>(text);
             ASSERT_EQ(push.data.asks.size(), 2u);
             EXPECT_EQ(push.data.asks[1].price, 89779.2);
             EXPECT_EQ(push.data.asks[1].size, 4.0);
         }},
        {"kucoin-universal-sdk spec/ws/openapi-futures-public.json, /contractMarket/execution", R"json({"topic":"/contractMarket/execution:XBTUSDTM","type":"message","subject":"match","sn":1794100537695,"data":{"symbol":"XBTUSDTM","sequence":1794100537695,"side":"buy","size":2,"price":"90503.9","takerOrderId":"247822202957807616","makerOrderId":"247822167163555840","tradeId":"1794100537695","ts":1731898619520000000}})json",
         [&](std::string_view text) {
             auto trade = ws::into_unified(read_example<ws::Response<ws::FuturesTrade>>(text).data, known,
                                           ent::Exchange::KucoinLinear);
             ASSERT_TRUE(trade.has_value()) << trade.error().message();
             EXPECT_EQ(trade->symbol, btc_usdt);
             EXPECT_EQ(trade->id, "1794100537695");
             EXPECT_EQ(trade->price, 90503.9);
             EXPECT_EQ(trade->quantity, 2.0);
             EXPECT_EQ(trade->side, ent::order::OrderSide::Buy);
             EXPECT_EQ(trade->timestamp, nanos(1731898619520000000));
         }},
        {"kucoin-universal-sdk spec/ws/openapi-futures-public.json, /contractMarket/limitCandle", R"json({"topic":"/contractMarket/limitCandle:XBTUSDTM_1min","type":"message","data":{"symbol":"XBTUSDTM","candles":["1731898200","90638.6","90638.6","90638.6","90638.6","21.0","21"],"time":1731898208357},"subject":"candle.stick"})json",
         [&](std::string_view text) {
             auto push = read_example<ws::Response<ws::CandleData>>(text);
             auto candle = ws::into_unified(push.data.candles, push.data.symbol, known, push.topic,
                                            ent::Exchange::KucoinLinear);
             ASSERT_TRUE(candle.has_value()) << candle.error().message();
             EXPECT_EQ(candle->interval, ent::market::Interval::OneMinute);
             EXPECT_EQ(candle->start_time, nanos(1731898200LL * 1'000'000'000));
             EXPECT_EQ(candle->close, 90638.6);
             EXPECT_EQ(candle->volume, 21.0);
         }},
        // --- private pushes -----------------------------------------------------
        {"kucoin-universal-sdk spec/ws/openapi-futures-private.json, /contractMarket/tradeOrders", R"json({"topic":"/contractMarket/tradeOrders:XBTUSDTM","type":"message","subject":"symbolOrderChange","userId":"633559791e1cbc0001f319bc","channelType":"private","data":{"symbol":"XBTUSDTM","side":"buy","canceledSize":"0","orderId":"247899236673269761","liquidity":"maker","marginMode":"ISOLATED","type":"open","orderTime":1731916985768138917,"size":"1","filledSize":"0","price":"91670","remainSize":"1","status":"open","ts":1731916985789000000}})json",
         [&](std::string_view text) {
             auto update = ws::into_unified(read_example<ws::FuturesPrivateResponse<ws::FuturesOrder>>(text).data,
                                            ent::Exchange::KucoinLinear, known);
             ASSERT_TRUE(update.has_value()) << update.error().message();
             EXPECT_EQ(update->exchange_order_id, "247899236673269761");
             EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
             EXPECT_EQ(update->price, 91670.0);
             EXPECT_DOUBLE_EQ(update->size, 0.001); // one contract
             EXPECT_EQ(update->order_type, ent::order::OrderType::limit());
             EXPECT_EQ(update->order_time, nanos(1731916985768138917));
             // The coin-margined market reads the same push, one lot a contract.
             auto inverse = ws::into_unified(read_example<ws::FuturesPrivateResponse<ws::FuturesOrder>>(text).data,
                                             ent::Exchange::KucoinInverse, with_inverse(known));
             ASSERT_TRUE(inverse.has_value()) << inverse.error().message();
             EXPECT_EQ(inverse->status, ent::order::OrderStatus::Created);
             EXPECT_EQ(inverse->size, 1.0);
         }},
        // The page's example (its comments left out) has no "userId", which the
        // newer pages mark deprecated; "update" is one of the message types the
        // page lists ("open", "match", "filled", "canceled", "update").
        {"https://www.kucoin.com/docs/websocket/futures-trading/private-channels/trade-orders", R"json({"type":"message","topic":"/contractMarket/tradeOrders","subject":"orderChange","channelType":"private","data":{"orderId":"5cdfc138b21023a909e5ad55","symbol":"XBTUSDM","type":"match","feeType":"takerFee","status":"open","matchSize":"","matchPrice":"","orderType":"limit","tradeType":"trade","side":"buy","price":"3600","size":"20000","remainSize":"20001","filledSize":"20000","canceledSize":"0","tradeId":"5ce24c16b210233c36eexxxx","clientOid":"5ce24c16b210233c36ee321d","orderTime":1545914149935808589,"oldSize ":"15000","liquidity":"maker","ts":1545914149935808589,"marginMode":"ISOLATED"}})json",
         [&](std::string_view text) {
             auto inverse = read_example<ws::FuturesPrivateResponse<ws::FuturesOrder>>(text);
             EXPECT_FALSE(inverse.user_id);
             auto update = ws::into_unified(inverse.data, ent::Exchange::KucoinInverse, with_inverse(known));
             ASSERT_TRUE(update.has_value()) << update.error().message();
             EXPECT_EQ(update->symbol, ent::CurrencyPair("BTC", "USD"));
             EXPECT_EQ(update->status, ent::order::OrderStatus::PartiallyFilled);
             EXPECT_EQ(update->price, 3600.0);
             // Contracts of one USD, one for one.
             EXPECT_EQ(update->size, 20000.0);
             EXPECT_EQ(update->filled_size, 20000.0);
             EXPECT_EQ(update->remain_size, 20001.0);
             EXPECT_EQ(update->order_type, ent::order::OrderType::limit());
             EXPECT_EQ(update->client_order_id, "5ce24c16b210233c36ee321d");
             auto linear = read_example<ws::FuturesPrivateResponse<ws::FuturesOrder>>(text);
             EXPECT_FALSE(linear.data.match_size);
             EXPECT_FALSE(linear.data.match_price);
             // A maker's match ("open"): a partial fill, in lots.
             auto partial = ws::into_unified(linear.data, ent::Exchange::KucoinLinear, with_linear(known));
             ASSERT_TRUE(partial.has_value()) << partial.error().message();
             EXPECT_EQ(partial->status, ent::order::OrderStatus::PartiallyFilled);
             EXPECT_EQ(partial->filled_size, 20.0);
             EXPECT_EQ(partial->remain_size, 20.001);
         }},
        {"https://www.kucoin.com/docs/websocket/futures-trading/private-channels/trade-orders (type update)", R"json({"type":"message","topic":"/contractMarket/tradeOrders","subject":"orderChange","channelType":"private","data":{"orderId":"5cdfc138b21023a909e5ad55","symbol":"XBTUSDM","type":"update","status":"open","matchSize":"","matchPrice":"","orderType":"limit","side":"buy","price":"3600","size":"15000","remainSize":"15000","filledSize":"0","canceledSize":"5000","clientOid":"5ce24c16b210233c36ee321d","orderTime":1545914149935808589,"oldSize ":"20000","liquidity":"maker","ts":1545914149935808589,"marginMode":"ISOLATED"}})json",
         [&](std::string_view text) {
             auto push = read_example<ws::FuturesPrivateResponse<ws::FuturesOrder>>(text);
             auto update = ws::into_unified(push.data, ent::Exchange::KucoinInverse, with_inverse(known));
             ASSERT_TRUE(update.has_value()) << update.error().message();
             // Still open, now for 15,000 contracts.
             EXPECT_EQ(update->status, ent::order::OrderStatus::Updated);
             EXPECT_EQ(update->size, 15000.0);
             EXPECT_EQ(update->remain_size, 15000.0);
             EXPECT_EQ(update->filled_size, 0.0);
             EXPECT_EQ(update->exchange_order_id, "5cdfc138b21023a909e5ad55");
             auto linear = ws::into_unified(read_example<ws::FuturesPrivateResponse<ws::FuturesOrder>>(text).data,
                                            ent::Exchange::KucoinLinear, with_linear(known));
             ASSERT_TRUE(linear.has_value()) << linear.error().message();
             EXPECT_EQ(linear->status, ent::order::OrderStatus::Updated);
             EXPECT_EQ(linear->size, 15.0);
             EXPECT_EQ(linear->filled_size, 0.0);
         }},
        // "When the status is done and the type is update: partial amounts of the
        // order have been filled and the unfilled part got canceled"
        // (https://www.kucoin.com/docs/websocket/spot-trading/private-channels/private-order-change-v2).
        {"https://www.kucoin.com/docs/websocket/futures-trading/private-channels/trade-orders (type update, status done)", R"json({"type":"message","topic":"/contractMarket/tradeOrders","subject":"orderChange","channelType":"private","data":{"orderId":"5cdfc138b21023a909e5ad55","symbol":"XBTUSDM","type":"update","status":"done","matchSize":"","matchPrice":"","orderType":"limit","side":"buy","price":"3600","size":"20000","remainSize":"0","filledSize":"5000","canceledSize":"15000","clientOid":"5ce24c16b210233c36ee321d","orderTime":1545914149935808589,"oldSize ":"20000","liquidity":"maker","ts":1545914149935808589,"marginMode":"ISOLATED"}})json",
         [&](std::string_view text) {
             auto push = read_example<ws::FuturesPrivateResponse<ws::FuturesOrder>>(text);
             auto update = ws::into_unified(push.data, ent::Exchange::KucoinInverse, with_inverse(known));
             ASSERT_TRUE(update.has_value()) << update.error().message();
             EXPECT_EQ(update->status, ent::order::OrderStatus::PartiallyFilledCancelled);
             EXPECT_EQ(update->filled_size, 5000.0);
         }},
        {"kucoin-universal-sdk spec/ws/openapi-futures-private.json, /contract/positionAll", R"json({"topic":"/contract/position:XBTUSDTM","type":"message","data":{"symbol":"XBTUSDTM","maintMarginReq":0.005,"riskLimit":500000,"realLeverage":4.9685590767,"crossMode":false,"delevPercentage":0.1,"openingTimestamp":1731916913097,"autoDeposit":true,"currentTimestamp":1731924561514,"currentQty":1,"currentCost":91.5306,"currentComm":0.09179284,"unrealisedCost":91.6945,"realisedCost":-0.07210716,"isOpen":true,"markPrice":91839.79,"markValue":91.83979,"posCost":91.6945,"posCross":0,"posInit":18.3389,"posComm":0.06602004,"posLoss":0,"posMargin":18.40492004,"posFunding":0,"posMaint":0.5634627025,"maintMargin":18.55021004,"avgEntryPrice":91694.5,"liquidationPrice":73853.0426625,"bankruptPrice":73355.6,"settleCurrency":"USDT","changeReason":"positionChange","riskLimitLevel":2,"realisedGrossCost":-0.1639,"realisedGrossPnl":0.1639,"realisedPnl":0.07210716,"unrealisedPnl":0.14529,"unrealisedPnlPcnt":0.0016,"unrealisedRoePcnt":0.0079,"leverage":4.9685590767,"marginMode":"ISOLATED","positionSide":"BOTH"},"subject":"position.change","userId":"633559791e1cbc0001f319bc","channelType":"private"})json",
         [&](std::string_view text) {
             auto position = ws::into_unified(read_example<ws::FuturesPrivateResponse<ws::PositionData>>(text).data,
                                              ent::Exchange::KucoinLinear, known);
             ASSERT_TRUE(position.has_value()) << position.error().message();
             EXPECT_EQ(position->symbol, btc_usdt);
             // One lot of XBTUSDTM (multiplier 0.001); its value, 91.53 USDT, says as much.
             EXPECT_EQ(position->quantity, 0.001);
             EXPECT_EQ(position->position_side, ent::position::PositionSide::OneWayLong);
             EXPECT_EQ(position->entry_price, 91694.5);
             EXPECT_EQ(position->liquidation_price, 73853.0426625);
             EXPECT_EQ(position->leverage, 4.9685590767);
             EXPECT_EQ(position->initial_margin, 18.40492004);
             EXPECT_EQ(position->unrealized_pnl, 0.14529);
             EXPECT_EQ(position->margin, ent::position::PositionMargin::Isolated);
             EXPECT_EQ(position->updated_time, at(1731924561514)); // "currentTimestamp", not the opening
         }},
        {"kucoin-universal-sdk spec/ws/openapi-spot-private.json, /spotMarket/tradeOrdersV2", R"json({"topic":"/spotMarket/tradeOrdersV2","type":"message","subject":"orderChange","userId":"633559791e1cbc0001f319bc","channelType":"private","data":{"clientOid":"5c52e11203aa677f33e493fc","orderId":"6720da3fa30a360007f5f832","orderTime":1730206271588,"orderType":"market","originSize":"0.00001","side":"buy","status":"new","symbol":"BTC-USDT","ts":1730206271616000000,"type":"received"}})json",
         [&](std::string_view text) {
             auto update = ws::into_unified(read_example<ws::SpotPrivateResponse<ws::SpotOrder>>(text).data,
                                            ent::Exchange::KucoinSpot, known);
             ASSERT_TRUE(update.has_value()) << update.error().message();
             EXPECT_EQ(update->exchange_order_id, "6720da3fa30a360007f5f832");
             EXPECT_EQ(update->client_order_id, "5c52e11203aa677f33e493fc");
             EXPECT_EQ(update->order_type, ent::order::OrderType::market());
             EXPECT_EQ(update->status, ent::order::OrderStatus::UselessStatus); // "received"
         }},
        {"kucoin-universal-sdk spec/ws/openapi-spot-private.json, /spotMarket/tradeOrders", R"json({"topic":"/spotMarket/tradeOrdersV2","type":"message","subject":"orderChange","userId":"633559791e1cbc0001f319bc","channelType":"private","data":{"canceledSize":"0","clientOid":"5c52e11203aa677f33e493fb","filledSize":"0","orderId":"6720ecd9ec71f4000747731a","orderTime":1730211033305,"orderType":"limit","originSize":"0.00001","price":"50000","remainSize":"0.00001","side":"buy","size":"0.00001","status":"open","symbol":"BTC-USDT","ts":1730211033335000000,"type":"open"}})json",
         [&](std::string_view text) {
             auto update = ws::into_unified(read_example<ws::SpotPrivateResponse<ws::SpotOrder>>(text).data,
                                            ent::Exchange::KucoinSpot, known);
             ASSERT_TRUE(update.has_value()) << update.error().message();
             EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
             EXPECT_EQ(update->price, 50000.0);
             EXPECT_EQ(update->size, 0.00001);
             EXPECT_EQ(update->remain_size, 0.00001);
             EXPECT_EQ(update->order_time, nanos(1730211033305LL * 1'000'000));
         }},
        // The page's example with its comments left out; its order time is in nanoseconds.
        {"https://www.kucoin.com/docs/websocket/spot-trading/private-channels/private-order-change-v2 (filled)", R"json({"type":"message","topic":"/spotMarket/tradeOrdersV2","subject":"orderChange","channelType":"private","data":{"symbol":"BTC-USDT","orderType":"limit","side":"sell","orderId":"5efab07953bdea00089965fa","type":"filled","orderTime":1593487482038606180,"size":"0.1","filledSize":"0.1","price":"0.938","clientOid":"1593487481000313","remainSize":"0","status":"done","canceledSize":"0.1","canceledFunds":"0.1","originSize":"0.1","originFunds":"0.1","ts":1593487482038606180}})json",
         [&](std::string_view text) {
             auto update = ws::into_unified(read_example<ws::SpotPrivateResponse<ws::SpotOrder>>(text).data,
                                            ent::Exchange::KucoinSpot, known);
             ASSERT_TRUE(update.has_value()) << update.error().message();
             EXPECT_EQ(update->status, ent::order::OrderStatus::Filled);
             EXPECT_EQ(update->order_time, nanos(1593487482038606180));
             EXPECT_EQ(update->filled_size, 0.1);
         }},
        // The pushes of "/spotMarket/tradeOrders" (the topic the spot streams
        // take), one per message type; times in milliseconds, no "userId".
        {"https://www.kucoin.com/docs/websocket/spot-trading/private-channels/private-order-change (match)", R"json({"type":"message","topic":"/spotMarket/tradeOrders","subject":"orderChange","channelType":"private","data":{"symbol":"BTC-USDT","orderType":"limit","side":"sell","orderId":"5efab07953bdea00089965fa","liquidity":"taker","type":"match","orderTime":1670329987026,"size":"0.1","filledSize":"0.1","price":"0.938","matchPrice":"0.96738","matchSize":"0.1","tradeId":"5efab07a4ee4c7000a82d6d9","clientOid":"1593487481000313","remainSize":"0","status":"match","ts":1670329987311000000}})json",
         [&](std::string_view text) {
             auto push = read_example<ws::SpotPrivateResponse<ws::SpotOrder>>(text);
             EXPECT_EQ(push.data.match_price, 0.96738);
             EXPECT_EQ(push.data.match_size, 0.1);
             auto update = ws::into_unified(push.data, ent::Exchange::KucoinSpot, known);
             ASSERT_TRUE(update.has_value()) << update.error().message();
             EXPECT_EQ(update->side, ent::order::OrderSide::Sell);
             EXPECT_EQ(update->filled_size, 0.1);
             EXPECT_EQ(update->remain_size, 0.0);
             EXPECT_EQ(update->order_time, nanos(1670329987026LL * 1'000'000));
             EXPECT_EQ(update->updated_time, nanos(1670329987311000000));
             // A limit order's match is followed by its "filled" push, which tells the state.
             EXPECT_EQ(update->status, ent::order::OrderStatus::UselessStatus);
         }},
        {"https://www.kucoin.com/docs/websocket/spot-trading/private-channels/private-order-change (filled)", R"json({"type":"message","topic":"/spotMarket/tradeOrders","subject":"orderChange","channelType":"private","data":{"symbol":"BTC-USDT","orderType":"limit","side":"sell","orderId":"5efab07953bdea00089965fa","type":"filled","orderTime":1670329987026,"size":"0.1","filledSize":"0.1","price":"0.938","clientOid":"1593487481000313","remainSize":"0","status":"done","ts":1670329987311000000}})json",
         [&](std::string_view text) {
             auto update = ws::into_unified(read_example<ws::SpotPrivateResponse<ws::SpotOrder>>(text).data,
                                            ent::Exchange::KucoinSpot, known);
             ASSERT_TRUE(update.has_value()) << update.error().message();
             EXPECT_EQ(update->status, ent::order::OrderStatus::Filled);
             EXPECT_EQ(update->client_order_id, "1593487481000313");
             EXPECT_EQ(update->price, 0.938);
             EXPECT_EQ(update->size, 0.1);
             EXPECT_EQ(update->filled_size, 0.1);
         }},
        {"https://www.kucoin.com/docs/websocket/spot-trading/private-channels/private-order-change (canceled)", R"json({"type":"message","topic":"/spotMarket/tradeOrders","subject":"orderChange","channelType":"private","data":{"symbol":"BTC-USDT","orderType":"limit","side":"buy","orderId":"5efab07953bdea00089965d2","type":"canceled","orderTime":1670329987026,"size":"0.1","filledSize":"0","price":"0.937","clientOid":"1593487481000906","remainSize":"0","status":"done","ts":1670329987311000000}})json",
         [&](std::string_view text) {
             auto update = ws::into_unified(read_example<ws::SpotPrivateResponse<ws::SpotOrder>>(text).data,
                                            ent::Exchange::KucoinSpot, known);
             ASSERT_TRUE(update.has_value()) << update.error().message();
             EXPECT_EQ(update->status, ent::order::OrderStatus::Cancelled);
             EXPECT_EQ(update->exchange_order_id, "5efab07953bdea00089965d2");
             EXPECT_EQ(update->filled_size, 0.0);
         }},
        {"https://www.kucoin.com/docs/websocket/spot-trading/private-channels/private-order-change (update)", R"json({"type":"message","topic":"/spotMarket/tradeOrders","subject":"orderChange","channelType":"private","data":{"symbol":"BTC-USDT","orderType":"limit","side":"buy","orderId":"5efab13f53bdea00089971df","type":"update","oldSize":"0.1","orderTime":1670329987026,"size":"0.06","filledSize":"0","price":"0.937","clientOid":"1593487679000249","remainSize":"0.06","status":"open","ts":1670329987311000000}})json",
         [&](std::string_view text) {
             auto update = ws::into_unified(read_example<ws::SpotPrivateResponse<ws::SpotOrder>>(text).data,
                                            ent::Exchange::KucoinSpot, known);
             ASSERT_TRUE(update.has_value()) << update.error().message();
             EXPECT_EQ(update->size, 0.06);
             EXPECT_EQ(update->remain_size, 0.06);
             EXPECT_EQ(update->filled_size, 0.0);
         }},
        // The page's example with its comments left out; "0E-8" is a JSON number.
        {"https://www.kucoin.com/docs/websocket/futures-trading/private-channels/position-change-events", R"json({"type":"message","userId":"5c32d69203aa676ce4b543c7","channelType":"private","topic":"/contract/position:XBTUSDM","subject":"position.change","data":{"realisedGrossPnl":0E-8,"symbol":"XBTUSDM","crossMode":false,"liquidationPrice":1000000.0,"posLoss":0E-8,"avgEntryPrice":7508.22,"unrealisedPnl":-0.00014735,"markPrice":7947.83,"posMargin":0.00266779,"autoDeposit":false,"riskLimit":100000,"unrealisedCost":0.00266375,"posComm":0.00000392,"posMaint":0.00001724,"posCost":0.00266375,"maintMarginReq":0.005,"bankruptPrice":1000000.0,"realisedCost":0.00000271,"markValue":0.00251640,"posInit":0.00266375,"realisedPnl":-0.00000253,"maintMargin":0.00252044,"realLeverage":1.06,"changeReason":"positionChange","currentCost":0.00266375,"openingTimestamp":1558433191000,"currentQty":-20,"delevPercentage":0.52,"currentComm":0.00000271,"realisedGrossCost":0E-8,"isOpen":true,"posCross":1.2E-7,"currentTimestamp":1558506060394,"unrealisedRoePcnt":-0.0553,"unrealisedPnlPcnt":-0.0553,"settleCurrency":"XBT"}})json",
         [&](std::string_view text) {
             auto position = ws::into_unified(read_example<ws::FuturesPrivateResponse<ws::PositionData>>(text).data,
                                              ent::Exchange::KucoinInverse, with_inverse(known));
             ASSERT_TRUE(position.has_value()) << position.error().message();
             EXPECT_EQ(position->symbol, ent::CurrencyPair("BTC", "USD"));
             EXPECT_EQ(position->quantity, -20.0); // signed, as KuCoin gives it
             EXPECT_EQ(position->position_side, ent::position::PositionSide::OneWayShort);
             EXPECT_EQ(position->entry_price, 7508.22);
             EXPECT_EQ(position->liquidation_price, 1000000.0);
             EXPECT_EQ(position->leverage, 1.06); // no "leverage": the real one
             EXPECT_EQ(position->unrealized_pnl, -0.00014735);
             EXPECT_EQ(position->margin, ent::position::PositionMargin::Isolated);
         }},
        // The page's example with its comments left out: no "accountId", "id" nor "userId".
        {"https://www.kucoin.com/docs/websocket/spot-trading/private-channels/account-balance-change", R"json({"type":"message","topic":"/account/balance","subject":"account.balance","channelType":"private","data":{"total":"88","available":"88","availableChange":"88","currency":"KCS","hold":"0","holdChange":"0","relationEvent":"trade.setted","relationEventId":"5c21e80303aa677bd09d7dff","relationContext":{"symbol":"BTC-USDT","tradeId":"5e6a5dca9e16882a7d83b7a4","orderId":"5ea10479415e2f0009949d54"},"time":"1545743136994"}})json",
         [&](std::string_view text) {
             auto push = read_example<ws::SpotPrivateResponse<ws::WalletInfo>>(text);
             EXPECT_EQ(push.data.timestamp, 1545743136994u);
             EXPECT_TRUE(ws::of_trade_account(push.data));
             auto balances = ws::into_unified(push.data, ent::Exchange::KucoinSpotMargin);
             ASSERT_EQ(balances.size(), 1u);
             EXPECT_EQ(balances[0].coin, "KCS");
             EXPECT_EQ(balances[0].wallet_balance, 88.0);
             EXPECT_EQ(balances[0].available_balance, 88.0);
             EXPECT_EQ(balances[0].initial_margin, 0.0);
             EXPECT_EQ(balances[0].exchange, ent::Exchange::KucoinSpotMargin);
         }},
        {"kucoin-universal-sdk spec/ws/openapi-spot-private.json, /account/balance", R"json({"topic":"/account/balance","type":"message","subject":"account.balance","id":"354689988084000","userId":"633559791e1cbc0001f319bc","channelType":"private","data":{"accountId":"548674591753","currency":"USDT","total":"21.133773386762","available":"20.132773386762","hold":"1.001","availableChange":"-0.5005","holdChange":"0.5005","relationContext":{"symbol":"BTC-USDT","orderId":"6721d0632db25b0007071fdc"},"relationEvent":"trade.hold","relationEventId":"354689988084000","time":"1730269283892"}})json",
         [&](std::string_view text) {
             const auto push = read_example<ws::SpotPrivateResponse<ws::WalletInfo>>(text);
             EXPECT_TRUE(ws::of_trade_account(push.data));
             auto balances = ws::into_unified(push.data, ent::Exchange::KucoinSpot);
             ASSERT_EQ(balances.size(), 1u);
             EXPECT_EQ(balances[0].coin, "USDT");
             EXPECT_EQ(balances[0].wallet_balance, 21.133773386762);
             EXPECT_EQ(balances[0].available_balance, 20.132773386762);
             EXPECT_EQ(balances[0].initial_margin, 1.001);
         }},
    };
    vx_exchanges::kit::testing::check_examples(examples);
}

// KuCoin marks takerFixFee, makerFixFee and isQuanto of a contract "Deprecated
// param" and sends expireDate, settleDate and settlementFee, fairMethod and the
// funding symbols only for some contracts: the Get All Symbols example reads
// the same without them.
// A stop order's status KuCoin does not document is refused, naming it,
// rather than told as waiting.
TEST(KucoinDocumentedExamples, AStopOrderInAnUndocumentedStatus) {
    SymbolInfoMap kcs;
    kcs["KCS-USDT"].symbol = ent::CurrencyPair("KCS", "USDT");
    const auto record = read_example<sm::StopOrderRecord>(
        R"json({"id":"x1","symbol":"KCS-USDT","status":"PAUSED","type":"limit","side":"buy","price":"1","size":"1","clientOid":"c","createdAt":1629020492837,"stop":"loss","stopPrice":"1"})json");
    auto state = vx_exchanges::kucoin::rest::stop_order_state(record, ent::Exchange::KucoinSpot, kcs);
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error().message(), "KuCoin reports stop order x1 in a status it does not document: \"PAUSED\"");
}

TEST(KucoinDocumentedExamples, AContractWithoutTheFieldsKuCoinRetired) {
    boost::json::value reply = boost::json::parse(std::string_view(
        R"json({"code":"200000","data":[{"symbol":"XBTUSDTM","rootSymbol":"USDT","type":"FFWCSX","firstOpenDate":1585555200000,"expireDate":null,"settleDate":null,"baseCurrency":"XBT","quoteCurrency":"USDT","settleCurrency":"USDT","maxOrderQty":1000000,"maxPrice":1000000,"lotSize":1,"tickSize":0.1,"indexPriceTickSize":0.01,"multiplier":0.001,"initialMargin":0.008,"maintainMargin":0.004,"maxRiskLimit":100000,"minRiskLimit":100000,"riskStep":50000,"makerFeeRate":0.0002,"takerFeeRate":0.0006,"takerFixFee":0,"makerFixFee":0,"settlementFee":null,"isDeleverage":true,"isQuanto":true,"isInverse":false,"markMethod":"FairPrice","fairMethod":"FundingRate","fundingBaseSymbol":".XBTINT8H","fundingQuoteSymbol":".USDTINT8H","fundingRateSymbol":".XBTUSDTMFPI8H","indexSymbol":".KXBTUSDT","settlementSymbol":"","status":"Open","fundingFeeRate":5.2e-05,"predictedFundingFeeRate":8.3e-05,"fundingRateGranularity":28800000,"openInterest":"6748176","turnoverOf24h":1034643198.3265533,"volumeOf24h":12069.225,"markPrice":86378.69,"indexPrice":86382.64,"lastTradePrice":86364,"nextFundingRateTime":17752926,"maxLeverage":125,"sourceExchanges":["okex","binance","kucoin","bybit","bitmart","gateio"],"premiumsSymbol1M":".XBTUSDTMPI","premiumsSymbol8H":".XBTUSDTMPI8H","fundingBaseSymbol1M":".XBTINT","fundingQuoteSymbol1M":".USDTINT","lowPrice":82205.2,"highPrice":89299.9,"priceChgPct":-0.028,"priceChg":-2495.9,"k":490,"m":300,"f":1.3,"mmrLimit":0.3,"mmrLevConstant":125,"supportCross":true,"buyLimit":90700.7115,"sellLimit":82062.5485}]})json"));
    auto& contract = reply.at("data").as_array().at(0).as_object();
    for (const char* key : {"takerFixFee", "makerFixFee", "isQuanto", "expireDate", "settleDate", "settlementFee",
                            "fairMethod", "fundingBaseSymbol", "fundingQuoteSymbol", "fundingRateSymbol"})
        ASSERT_EQ(contract.erase(key), 1u) << key;
    const auto read =
        read_example<fm::Response<std::vector<fm::SymbolInfoResult>>>(boost::json::serialize(reply));
    ASSERT_EQ(read.result.size(), 1u);
    const auto info = fm::into_unified(read.result[0], ent::Exchange::KucoinLinear, fm::SizeRule::BaseAsset);
    EXPECT_EQ(info.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(info.quanto_multiplier, 0.001);
    EXPECT_FALSE(read.result[0].settlement_fee.has_value());
    EXPECT_FALSE(read.result[0].expire_date.has_value());
}

} // namespace
