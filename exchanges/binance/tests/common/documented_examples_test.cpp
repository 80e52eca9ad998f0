#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "binance/common/models/account_trade.hpp"
#include "binance/common/models/balance.hpp"
#include "binance/common/rest.hpp"
#include "binance/common/models/order_book.hpp"
#include "binance/common/models/order_state.hpp"
#include "binance/inverse/rest/client.hpp"
#include "binance/inverse/rest/models.hpp"
#include "binance/common/models/position.hpp"
#include "binance/common/models/symbol_info.hpp"
#include "binance/common/ws/models.hpp"
#include "binance/linear/rest/client.hpp"
#include "binance/linear/rest/models.hpp"
#include "binance/option/rest/client.hpp"
#include "binance/option/rest/models.hpp"
#include "binance/option/ws/private/models.hpp"
#include "binance/option/ws/public/models.hpp"
#include "binance/spot/rest/models.hpp"
#include "binance/spotmargin/rest/models.hpp"
#include "kit/testing/documented_examples.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/time/date_time.hpp"

// Binance's own example replies and pushes, as its documentation prints them
// (comments taken out; where an example is not valid JSON, the commas are
// mended and nothing else), read by the connector's readers and converted
// into the unified records. A fake written by the same hands as the client
// would share its mistakes; these cannot.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = vx_exchanges::binance::models;
namespace ws = vx_exchanges::binance::ws::models;
namespace spot = vx_exchanges::binance::spot::rest::models;
namespace margin = vx_exchanges::binance::spotmargin::rest::models;
namespace linear = vx_exchanges::binance::linear::rest::models;
namespace inverse = vx_exchanges::binance::inverse::rest::models;
namespace option = vx_exchanges::binance::option::rest::models;
namespace option_ws = vx_exchanges::binance::option::ws::private_::models;
namespace option_public = vx_exchanges::binance::option::ws::public_::models;
using ent::order::Direction;
using ent::order::OrderSide;
using ent::order::OrderType;

vx_core::domain::exchanges::SymbolInfoMap symbols() {
    vx_core::domain::exchanges::SymbolInfoMap map;
    for (const auto& [venue, base, quote] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"BNBBTC", "BNB", "BTC"}, {"ETHBTC", "ETH", "BTC"}, {"BTCUSDT", "BTC", "USDT"},
             {"BTC-200730-9000-C", "BTC", "USDT"}}) {
        ent::market::UnifiedSymbolInfo info;
        info.symbol = ent::CurrencyPair(base, quote);
        map.emplace(venue, info);
    }
    return map;
}

template <typename T>
T read(const std::string& text) {
    return vx_exchanges::kit::testing::read_example<T>(text);
}

vx_core::utils::time::UtcDateTime at(std::int64_t millis) {
    return *vx_core::utils::time::get_datetime_from_millis(millis);
}

struct Example {
    std::string source; // the documentation page
    std::function<void()> check;
};

const std::vector<Example>& examples() {
    static const std::vector<Example> table{
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints (New order, RESULT)
        {"spot new order RESULT",
         [] {
             auto record = read<spot::CreateOrderResult>(
                 R"({"symbol":"BTCUSDT","orderId":28,"orderListId":-1,"clientOrderId":"6gCrw2kRUAF9CvJDGP16IP",)"
                 R"("transactTime":1507725176595,"price":"0.00000000","origQty":"10.00000000",)"
                 R"("executedQty":"10.00000000","origQuoteOrderQty":"0.000000","cummulativeQuoteQty":"10.00000000",)"
                 R"("status":"FILLED","timeInForce":"GTC","type":"MARKET","side":"SELL","workingTime":1507725176595,)"
                 R"("selfTradePreventionMode":"NONE"})");
             const std::string client = record.client_order_id;
             auto order = models::to_unified_order(std::move(record), ent::Exchange::BinanceSpot, client);
             EXPECT_EQ(order.exchange_order_id.value, "28");
             EXPECT_EQ(order.client_order_id.value, "6gCrw2kRUAF9CvJDGP16IP");
             EXPECT_EQ(order.order_type, OrderType::market());
             EXPECT_EQ(order.side, OrderSide::Sell);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 10);
             EXPECT_EQ(order.orig.status, "FILLED");
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints (New order, FULL:
        // the reply of LIMIT and MARKET orders unless another is asked for; the fills are not read)
        {"spot new order FULL",
         [] {
             auto record = read<spot::CreateOrderResult>(
                 R"({"symbol":"BTCUSDT","orderId":28,"orderListId":-1,"clientOrderId":"6gCrw2kRUAF9CvJDGP16IP",)"
                 R"("transactTime":1507725176595,"price":"0.00000000","origQty":"10.00000000",)"
                 R"("executedQty":"10.00000000","origQuoteOrderQty":"0.000000","cummulativeQuoteQty":"10.00000000",)"
                 R"("status":"FILLED","timeInForce":"GTC","type":"MARKET","side":"SELL","workingTime":1507725176595,)"
                 R"("selfTradePreventionMode":"NONE","fills":[{"price":"4000.00000000","qty":"1.00000000",)"
                 R"("commission":"4.00000000","commissionAsset":"USDT","tradeId":56},{"price":"3999.00000000",)"
                 R"("qty":"5.00000000","commission":"19.99500000","commissionAsset":"USDT","tradeId":57}]})");
             const std::string client = record.client_order_id;
             auto order = models::to_unified_order(std::move(record), ent::Exchange::BinanceSpot, client);
             EXPECT_EQ(order.exchange_order_id.value, "28");
             EXPECT_EQ(order.order_type, OrderType::market());
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 10);
             EXPECT_EQ(order.orig.executed_quantity, "10.00000000");
             EXPECT_EQ(order.orig.status, "FILLED");
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints (New order, ACK:
        // the default of the other types, or asked for): completed with what the request sent, as the client does
        {"spot new order ACK",
         [] {
             const std::string ack = R"({"symbol":"BTCUSDT","orderId":28,"orderListId":-1,)"
                                     R"("clientOrderId":"6gCrw2kRUAF9CvJDGP16IP","transactTime":1507725176595})";
             EXPECT_FALSE(vx_core::json::from_str<spot::CreateOrderResult>(ack).has_value());
             const vx_exchanges::kit::Query sent{{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", "STOP_LOSS_LIMIT"},
                                                 {"quantity", "10"}, {"price", "3990"}, {"stopPrice", "4000"},
                                                 {"timeInForce", "GTC"}, {"newOrderRespType", "ACK"}};
             const auto completed = vx_exchanges::binance::rest::completed_acknowledgement(
                 ack, vx_exchanges::binance::rest::acknowledged_order(sent));
             ASSERT_TRUE(completed.has_value());
             auto record = read<spot::CreateOrderResult>(*completed);
             const std::string client = record.client_order_id;
             auto order = models::to_unified_order(std::move(record), ent::Exchange::BinanceSpot, client);
             EXPECT_EQ(order.exchange_order_id.value, "28");
             EXPECT_EQ(order.client_order_id.value, "6gCrw2kRUAF9CvJDGP16IP");
             EXPECT_EQ(order.orig.transact_time, 1507725176595u);
             EXPECT_EQ(order.orig.status, "NEW");
             EXPECT_EQ(order.side, OrderSide::Sell);
             // A sell's stop-loss waits for the price to fall.
             EXPECT_EQ(order.order_type, OrderType::stop_limit(Direction::Down, 4000));
             EXPECT_DOUBLE_EQ(order.price.value_or(-1), 3990);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 10);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints (New OCO, an order
        // report of a waiting stop: "workingTime" -1)
        {"spot stop order report",
         [] {
             auto record = read<spot::CreateOrderResult>(
                 R"({"symbol":"LTCBTC","orderId":2,"orderListId":0,"clientOrderId":"Kk7sqHb9J6mJWTMDVW7Vos",)"
                 R"("transactTime":1563417480525,"price":"0.000000","origQty":"0.624363","executedQty":"0.000000",)"
                 R"("origQuoteOrderQty":"0.000000","cummulativeQuoteQty":"0.000000","status":"NEW",)"
                 R"("timeInForce":"GTC","type":"STOP_LOSS","side":"BUY","stopPrice":"0.960664","workingTime":-1,)"
                 R"("selfTradePreventionMode":"NONE"})");
             EXPECT_EQ(record.working_time, -1);
             auto order = models::to_unified_order(std::move(record), ent::Exchange::BinanceSpot, "k");
             // A buy's stop-loss waits for the price to rise.
             EXPECT_EQ(order.order_type, OrderType::stop_market(Direction::Up, 0.960664));
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 0.624363);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints (Cancel order)
        {"spot cancel",
         [] {
             auto record = read<spot::CancelOrderResult>(
                 R"({"symbol":"LTCBTC","origClientOrderId":"myOrder1","orderId":4,"orderListId":-1,)"
                 R"("clientOrderId":"cancelMyOrder1","transactTime":1684804350068,"price":"2.00000000",)"
                 R"("origQty":"1.00000000","executedQty":"0.00000000","origQuoteOrderQty":"0.000000",)"
                 R"("cummulativeQuoteQty":"0.00000000","status":"CANCELED","timeInForce":"GTC","type":"LIMIT",)"
                 R"("side":"BUY","selfTradePreventionMode":"NONE"})");
             const std::string client = record.orig_client_order_id;
             auto order = models::to_unified_order(std::move(record), ent::Exchange::BinanceSpot, client);
             EXPECT_EQ(order.exchange_order_id.value, "4");
             EXPECT_EQ(order.client_order_id.value, "myOrder1");
             EXPECT_DOUBLE_EQ(order.price.value_or(-1), 2);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 1);
             EXPECT_EQ(order.order_type, OrderType::limit());
             EXPECT_EQ(order.orig.status, "CANCELED");
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/account-endpoints (Current open orders)
        {"spot open orders",
         [] {
             auto records = read<std::vector<spot::GetOrderResult>>(
                 R"([{"symbol":"LTCBTC","orderId":1,"orderListId":-1,"clientOrderId":"myOrder1","price":"0.1",)"
                 R"("origQty":"1.0","executedQty":"0.0","cummulativeQuoteQty":"0.0","status":"NEW",)"
                 R"("timeInForce":"GTC","type":"LIMIT","side":"BUY","stopPrice":"0.0","icebergQty":"0.0",)"
                 R"("time":1499827319559,"updateTime":1499827319559,"isWorking":true,)"
                 R"("origQuoteOrderQty":"0.000000","workingTime":1499827319559,"selfTradePreventionMode":"NONE"}])");
             ASSERT_EQ(records.size(), 1u);
             const std::string client = records[0].client_order_id;
             auto order = models::to_unified_order(std::move(records[0]), ent::Exchange::BinanceSpot, client);
             EXPECT_EQ(order.exchange_order_id.value, "1");
             EXPECT_DOUBLE_EQ(order.price.value_or(-1), 0.1);
             EXPECT_EQ(order.side, OrderSide::Buy);
             EXPECT_EQ(order.time_in_force, ent::order::TimeInForce::GTC);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/market-data-endpoints (Order book)
        {"spot depth snapshot",
         [] {
             auto snapshot = read<models::OrderBookSnapshot>(
                 R"({"lastUpdateId":1027024,"bids":[["4.00000000","431.00000000"]],"asks":[["4.00000200","12.00000000"]]})");
             snapshot.symbol = "BNBBTC";
             auto book = models::into_unified(snapshot, symbols(), ent::Exchange::BinanceSpot);
             ASSERT_TRUE(book.has_value()) << book.error().to_string();
             EXPECT_EQ(book->symbol, ent::CurrencyPair("BNB", "BTC"));
             ASSERT_EQ(book->bids.size(), 1u);
             EXPECT_DOUBLE_EQ(book->bids[0].price, 4);
             EXPECT_DOUBLE_EQ(book->bids[0].quantity, 431);
             EXPECT_DOUBLE_EQ(book->asks[0].price, 4.000002);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams (Trade Streams); the
        // payload no longer carries the buyer's and seller's order ids
        {"spot trade push",
         [] {
             auto trade = read<ws::Trade>(R"({"e":"trade","E":1672515782136,"s":"BNBBTC","t":12345,"p":"0.001",)"
                                          R"("q":"100","T":1672515782136,"m":true,"M":true})");
             auto unified = ws::into_unified(trade, symbols(), {ent::Exchange::BinanceSpot, "{}", "{}"});
             ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
             EXPECT_EQ(unified->id, "12345");
             EXPECT_DOUBLE_EQ(unified->price, 0.001);
             EXPECT_DOUBLE_EQ(unified->quantity, 100);
             EXPECT_EQ(unified->side, OrderSide::Sell); // the buyer made the market
             EXPECT_EQ(unified->timestamp, at(1672515782136));
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams (Kline/Candlestick Streams)
        {"spot kline push",
         [] {
             auto candle = read<ws::Candle>(
                 R"({"e":"kline","E":1672515782136,"s":"BNBBTC","k":{"t":1672515780000,"T":1672515839999,)"
                 R"("s":"BNBBTC","i":"1m","f":100,"L":200,"o":"0.0010","c":"0.0020","h":"0.0025","l":"0.0015",)"
                 R"("v":"1000","n":100,"x":false,"q":"1.0000","V":"500","Q":"0.500","B":"123456"}})");
             auto unified = ws::into_unified(candle, symbols(), {ent::Exchange::BinanceSpot, "{}", "{}"});
             ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
             EXPECT_EQ(unified->symbol, ent::CurrencyPair("BNB", "BTC"));
             EXPECT_DOUBLE_EQ(unified->open, 0.001);
             EXPECT_DOUBLE_EQ(unified->high, 0.0025);
             EXPECT_DOUBLE_EQ(unified->low, 0.0015);
             EXPECT_DOUBLE_EQ(unified->close, 0.002);
             EXPECT_DOUBLE_EQ(unified->volume, 1000);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams (Diff. Depth Stream)
        {"spot depth update push",
         [] {
             auto update = read<models::OrderBook>(R"({"e":"depthUpdate","E":1672515782136,"s":"BNBBTC","U":157,)"
                                                   R"("u":160,"b":[["0.0024","10"]],"a":[["0.0026","100"]]})");
             EXPECT_EQ(update.first_update_id, 157u);
             EXPECT_EQ(update.final_update_id, 160u);
             auto book = models::into_unified(update, symbols(), ent::Exchange::BinanceSpot);
             ASSERT_TRUE(book.has_value()) << book.error().to_string();
             EXPECT_DOUBLE_EQ(book->bids[0].price, 0.0024);
             EXPECT_DOUBLE_EQ(book->asks[0].quantity, 100);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/user-data-stream (Order Update)
        {"spot execution report",
         [] {
             auto report = read<ws::OrderUpdate>(
                 R"({"e":"executionReport","E":1499405658658,"s":"ETHBTC","c":"mUvoqJxFIILMdfAW5iGSOW","S":"BUY",)"
                 R"("o":"LIMIT","f":"GTC","q":"1.00000000","p":"0.10264410","P":"0.00000000","F":"0.00000000",)"
                 R"("g":-1,"C":"","x":"NEW","X":"NEW","r":"NONE","i":4293153,"l":"0.00000000","z":"0.00000000",)"
                 R"("L":"0.00000000","n":"0","N":null,"T":1499405658657,"t":-1,"v":3,"I":8641984,"w":true,)"
                 R"("m":false,"M":false,"O":1499405658657,"Z":"0.00000000","Y":"0.00000000","Q":"0.00000000",)"
                 R"("W":1499405658657,"V":"NONE"})");
             ws::OrderCommissions commissions;
             auto unified = ws::into_unified(commissions.pass(report).front(), symbols(), ent::Exchange::BinanceSpot);
             ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
             EXPECT_EQ(unified->base_fee, std::nullopt); // "n": "0" with no asset: nothing charged
             EXPECT_EQ(unified->exchange_order_id, "4293153");
             EXPECT_EQ(unified->client_order_id, "mUvoqJxFIILMdfAW5iGSOW");
             EXPECT_EQ(unified->symbol, ent::CurrencyPair("ETH", "BTC"));
             EXPECT_DOUBLE_EQ(unified->size, 1);
             EXPECT_DOUBLE_EQ(unified->price, 0.1026441);
             EXPECT_EQ(unified->status, ent::order::OrderStatus::Created);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/account-endpoints (Account trade list)
        {"spot account trades",
         [] {
             auto trades = read<std::vector<models::AccountTrade>>(
                 R"([{"symbol":"BNBBTC","id":28457,"orderId":100234,"orderListId":-1,"price":"4.00000100",)"
                 R"("qty":"12.00000000","quoteQty":"48.000012","commission":"10.10000000","commissionAsset":"BNB",)"
                 R"("time":1499865549590,"isBuyer":true,"isMaker":false,"isBestMatch":true}])");
             ASSERT_EQ(trades.size(), 1u);
             EXPECT_EQ(trades[0].order_id, 100234u);
             EXPECT_DOUBLE_EQ(trades[0].qty, 12);
             EXPECT_TRUE(trades[0].is_buyer);
             // A buy of BNB that paid its commission in BNB: the base asset.
             const std::span<const models::AccountTrade> all(trades);
             EXPECT_EQ(models::paid_in(all, "BNB"), std::optional<double>(10.1));
             EXPECT_EQ(models::paid_in(all, "BTC"), std::nullopt);
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Position-Information-V2
        // (hedge mode)
        {"USD-M positions",
         [] {
             auto records = read<std::vector<models::PositionRisk>>(
                 R"([{"symbol":"BTCUSDT","positionAmt":"0.001","entryPrice":"22185.2","breakEvenPrice":"0.0",)"
                 R"("markPrice":"21123.05052574","unRealizedProfit":"-1.06214947","liquidationPrice":"19731.45529116",)"
                 R"("leverage":"4","maxNotionalValue":"100000000","marginType":"cross","isolatedMargin":"0.00000000",)"
                 R"("isAutoAddMargin":"false","positionSide":"LONG","notional":"21.12305052","isolatedWallet":"0",)"
                 R"("updateTime":1655217461579},)"
                 R"({"symbol":"BTCUSDT","positionAmt":"0.000","entryPrice":"0.0","breakEvenPrice":"0.0",)"
                 R"("markPrice":"21123.05052574","unRealizedProfit":"0.00000000","liquidationPrice":"0",)"
                 R"("leverage":"4","maxNotionalValue":"100000000","marginType":"cross","isolatedMargin":"0.00000000",)"
                 R"("isAutoAddMargin":"false","positionSide":"SHORT","notional":"0","isolatedWallet":"0",)"
                 R"("updateTime":0}])");
             ASSERT_EQ(records.size(), 2u);
             auto held = models::into_unified(records[0], ent::Exchange::BinanceLinear, symbols());
             ASSERT_TRUE(held.has_value()) << held.error().to_string();
             EXPECT_EQ(held->symbol, ent::CurrencyPair("BTC", "USDT"));
             EXPECT_EQ(held->position_side, ent::position::PositionSide::HedgeLong);
             EXPECT_DOUBLE_EQ(held->quantity, 0.001);
             EXPECT_DOUBLE_EQ(held->entry_price, 22185.2);
             EXPECT_DOUBLE_EQ(held->unrealized_pnl, -1.06214947);
             EXPECT_DOUBLE_EQ(held->liquidation_price, 19731.45529116);
             EXPECT_DOUBLE_EQ(held->leverage, 4);
             EXPECT_EQ(held->updated_time, at(1655217461579));
             auto flat = models::into_unified(records[1], ent::Exchange::BinanceLinear, symbols());
             ASSERT_TRUE(flat.has_value());
             EXPECT_EQ(flat->position_side, ent::position::PositionSide::Closed);
             EXPECT_EQ(flat->updated_time, std::nullopt); // "updateTime" 0: never changed
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Current-All-Algo-Open-Orders
        {"USD-M open algo orders",
         [] {
             auto algos = read<std::vector<linear::AlgoOrder>>(
                 R"([{"algoId":2148627,"clientAlgoId":"MRumok0dkhrP4kCm12AHaB","algoType":"CONDITIONAL",)"
                 R"("orderType":"TAKE_PROFIT","symbol":"BNBUSDT","side":"SELL","positionSide":"BOTH",)"
                 R"("timeInForce":"GTC","quantity":"0.01","algoStatus":"NEW","actualOrderId":"",)"
                 R"("actualPrice":"0.00000","triggerPrice":"750.000","price":"750.000","icebergQuantity":null,)"
                 R"("tpTriggerPrice":"0.000","tpPrice":"0.000","slTriggerPrice":"0.000","slPrice":"0.000",)"
                 R"("tpOrderType":"","selfTradePreventionMode":"EXPIRE_MAKER","workingType":"CONTRACT_PRICE",)"
                 R"("priceMatch":"NONE","closePosition":false,"priceProtect":false,"reduceOnly":false,)"
                 R"("createTime":1750514941540,"updateTime":1750514941540,"triggerTime":0,"goodTillDate":0}])");
             ASSERT_EQ(algos.size(), 1u);
             auto order = models::to_unified_futures_order(models::from_algo<linear::GetOrderResult>(algos[0]),
                                                           ent::Exchange::BinanceLinear);
             EXPECT_EQ(order.exchange_order_id.value, "2148627");
             EXPECT_EQ(order.client_order_id.value, "MRumok0dkhrP4kCm12AHaB");
             EXPECT_EQ(order.symbol, "BNBUSDT");
             // A sell's take-profit waits for the price to rise to its trigger.
             EXPECT_EQ(order.order_type, OrderType::stop_limit(Direction::Up, 750));
             EXPECT_DOUBLE_EQ(order.price.value_or(-1), 750);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 0.01);
             EXPECT_EQ(order.orig.status, "NEW");
             EXPECT_EQ(order.orig.time, 1750514941540u);
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/websocket-api/Cancel-Algo-Order
        // (the algo order inside the reply)
        {"USD-M algo order record",
         [] {
             auto algo = read<linear::AlgoOrder>(
                 R"({"algoId":3000000000003505,"clientAlgoId":"0Xkl1p621E4EryvufmYre1","algoType":"CONDITIONAL",)"
                 R"("orderType":"TAKE_PROFIT","symbol":"BTCUSDT","side":"SELL","positionSide":"SHORT",)"
                 R"("timeInForce":"GTC","quantity":"1.000","algoStatus":"CANCELED","triggerPrice":"120000.00",)"
                 R"("price":"160000.00","icebergQuantity":null,"selfTradePreventionMode":"EXPIRE_MAKER",)"
                 R"("workingType":"CONTRACT_PRICE","priceMatch":"NONE","closePosition":false,"priceProtect":false,)"
                 R"("reduceOnly":false,"createTime":1762507264142,"updateTime":1762507264143,"triggerTime":0,)"
                 R"("goodTillDate":0})");
             auto order = models::to_unified_futures_order(models::from_algo<linear::CreateOrderResult>(algo),
                                                           ent::Exchange::BinanceLinear);
             EXPECT_EQ(order.exchange_order_id.value, "3000000000003505");
             EXPECT_EQ(order.order_type, OrderType::stop_limit(Direction::Up, 120000));
             EXPECT_DOUBLE_EQ(order.price.value_or(-1), 160000);
             EXPECT_EQ(order.orig.position_side, "SHORT");
             EXPECT_EQ(order.orig.status, "CANCELED");
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Cancel-Algo-Order
        {"USD-M algo cancel",
         [] {
             auto cancel = read<linear::AlgoCancel>(
                 R"({"algoId":2146760,"clientAlgoId":"6B2I9XVcJpCjqPAJ4YoFX7","code":"200","msg":"success"})");
             auto order = models::to_unified_futures_order(models::from_algo_cancel<linear::CancelOrderResult>(cancel, "BTCUSDT"),
                                                           ent::Exchange::BinanceLinear);
             EXPECT_EQ(order.exchange_order_id.value, "2146760");
             EXPECT_EQ(order.client_order_id.value, "6B2I9XVcJpCjqPAJ4YoFX7");
             EXPECT_EQ(order.orig.status, "CANCELED");
         }},
        // https://developers.binance.com/docs/derivatives/option/trade/Cancel-Option-Order
        {"options cancel",
         [] {
             auto record = read<option::CancelOrderResult>(
                 R"({"orderId":4611875134427365377,"symbol":"BTC-200730-9000-C","price":"100","quantity":"1",)"
                 R"("executedQty":"0","fee":"0","side":"BUY","type":"LIMIT","timeInForce":"GTC","reduceOnly":false,)"
                 R"("postOnly":false,"createDate":1592465880683,"updateTime":1566818724722,"status":"ACCEPTED",)"
                 R"("avgPrice":"0","source":"API","clientOrderId":"","priceScale":4,"quantityScale":4,)"
                 R"("optionSide":"CALL","quoteAsset":"USDT","mmp":false})");
             EXPECT_EQ(record.create_time, 0u); // "createDate" is not read
             auto order = models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceOption);
             EXPECT_EQ(order.exchange_order_id.value, "4611875134427365377");
             EXPECT_EQ(order.symbol, "BTC-200730-9000-C");
             EXPECT_DOUBLE_EQ(order.price.value_or(-1), 100);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 1);
             EXPECT_EQ(order.order_type, OrderType::limit());
         }},
        // https://developers.binance.com/docs/derivatives/option/trade/New-Order (Response RESULT; the comma
        // missing after "clientOrderId" mended)
        {"options new order RESULT",
         [] {
             auto record = read<option::CreateOrderResult>(
                 R"({"orderId":4611875134427365377,"symbol":"BTC-200730-9000-C","price":"100","quantity":"1",)"
                 R"("executedQty":"0","fee":"0","side":"BUY","type":"LIMIT","timeInForce":"GTC","reduceOnly":false,)"
                 R"("postOnly":false,"createTime":1592465880683,"updateTime":1566818724722,"status":"ACCEPTED",)"
                 R"("avgPrice":"0","clientOrderId":"","priceScale":2,"quantityScale":2,"optionSide":"CALL",)"
                 R"("quoteAsset":"USDT","mmp":false})");
             auto order = models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceOption);
             EXPECT_EQ(order.exchange_order_id.value, "4611875134427365377");
             EXPECT_EQ(order.symbol, "BTC-200730-9000-C");
             EXPECT_DOUBLE_EQ(order.price.value_or(-1), 100);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 1);
             EXPECT_EQ(order.side, OrderSide::Buy);
             EXPECT_EQ(order.order_type, OrderType::limit());
             EXPECT_EQ(order.time_in_force, ent::order::TimeInForce::GTC);
             EXPECT_EQ(order.orig.status, "ACCEPTED");
             EXPECT_EQ(order.orig.create_time, 1592465880683u);
         }},
        // https://developers.binance.com/docs/derivatives/option/trade/New-Order (Response ACK, the default):
        // completed with what the request sent and the option's own facts, as the client does
        {"options new order ACK",
         [] {
             const std::string ack =
                 R"({"orderId":4611875134427365377,"symbol":"BTC-200730-9000-C","price":"100","quantity":"1",)"
                 R"("side":"BUY","type":"LIMIT","createDate":1592465880683,"reduceOnly":false,"postOnly":false,)"
                 R"("mmp":false})";
             EXPECT_FALSE(vx_core::json::from_str<option::CreateOrderResult>(ack).has_value());
             option::SymbolData data;
             data.side = "CALL";
             data.quote_asset = "USDT";
             data.price_scale = 2;
             data.quantity_scale = 2;
             const vx_exchanges::kit::Query sent{{"clientOrderId", "mine"}, {"timeInForce", "IOC"},
                                                 {"newOrderRespType", "ACK"}};
             const auto completed = vx_exchanges::binance::rest::completed_acknowledgement(
                 ack, vx_exchanges::binance::option::rest::client::OptionMarket::acknowledged(sent, data));
             ASSERT_TRUE(completed.has_value());
             auto order = models::to_unified_futures_order(read<option::CreateOrderResult>(*completed),
                                                           ent::Exchange::BinanceOption);
             EXPECT_EQ(order.exchange_order_id.value, "4611875134427365377");
             EXPECT_EQ(order.client_order_id.value, "mine");
             EXPECT_DOUBLE_EQ(order.price.value_or(-1), 100);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 1);
             EXPECT_EQ(order.time_in_force, ent::order::TimeInForce::IOC);
             EXPECT_EQ(order.orig.status, "ACCEPTED");
             EXPECT_EQ(order.orig.option_side, "CALL");
         }},
        // https://developers.binance.com/docs/derivatives/option/trade/Query-Single-Order (the comma missing
        // after "clientOrderId" mended)
        {"options query order",
         [] {
             auto record = read<option::GetOrderResult>(
                 R"({"orderId":4611875134427365377,"symbol":"BTC-200730-9000-C","price":"100","quantity":"1",)"
                 R"("executedQty":"0","fee":"0","side":"BUY","type":"LIMIT","timeInForce":"GTC","reduceOnly":false,)"
                 R"("postOnly":false,"createTime":1592465880683,"updateTime":1566818724722,"status":"ACCEPTED",)"
                 R"("avgPrice":"0","source":"API","clientOrderId":"","priceScale":2,"quantityScale":2,)"
                 R"("optionSide":"CALL","quoteAsset":"USDT","mmp":false})");
             EXPECT_EQ(record.source, "API");
             auto update = models::order_update_of(std::move(record), ent::Exchange::BinanceOption,
                                                   ent::CurrencyPair("BTC", "USDT"));
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->exchange_order_id, "4611875134427365377");
             EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
             EXPECT_DOUBLE_EQ(update->size, 1);
             EXPECT_DOUBLE_EQ(update->filled_size, 0);
         }},
        // https://developers.binance.com/docs/derivatives/option/trade/Query-Current-Open-Option-Orders (the
        // comma missing after "clientOrderId" mended); the example has no "source"
        {"options open orders",
         [] {
             auto records = read<std::vector<option::GetOrderResult>>(
                 R"([{"orderId":4611875134427365377,"symbol":"BTC-200730-9000-C","price":"100","quantity":"1",)"
                 R"("executedQty":"0","fee":"0","side":"BUY","type":"LIMIT","timeInForce":"GTC",)"
                 R"("reduceOnly":false,"postOnly":false,"createTime":1592465880683,"updateTime":1592465880683,)"
                 R"("status":"ACCEPTED","avgPrice":"0","clientOrderId":"","priceScale":2,"quantityScale":2,)"
                 R"("optionSide":"CALL","quoteAsset":"USDT","mmp":false}])");
             ASSERT_EQ(records.size(), 1u);
             auto order = models::to_unified_futures_order(std::move(records[0]), ent::Exchange::BinanceOption);
             EXPECT_EQ(order.exchange_order_id.value, "4611875134427365377");
             EXPECT_DOUBLE_EQ(order.price.value_or(-1), 100);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 1);
             EXPECT_EQ(order.side, OrderSide::Buy);
             EXPECT_EQ(order.orig.source, "");
         }},
        // https://developers.binance.com/docs/derivatives/option/trade/Cancel-Option-Order and
        // .../Query-Current-Open-Option-Orders as documented since 2026-01-19: no "fee", no "postOnly"
        {"options cancel and open orders, without fee and post-only",
         [] {
             auto cancel = read<option::CancelOrderResult>(
                 R"({"orderId":4611875134427365000,"symbol":"BTC-200730-9000-C","price":"100","quantity":"1",)"
                 R"("executedQty":"0","side":"BUY","type":"LIMIT","timeInForce":"GTC","reduceOnly":false,)"
                 R"("createDate":1592465880683,"updateTime":1566818724722,"status":"ACCEPTED","avgPrice":"0",)"
                 R"("source":"API","clientOrderId":"","priceScale":4,"quantityScale":4,"optionSide":"CALL",)"
                 R"("quoteAsset":"USDT","mmp":false,"selfTradePreventionMode":"EXPIRE_MAKER"})");
             EXPECT_EQ(cancel.fee, "");
             EXPECT_FALSE(cancel.post_only);
             auto order = models::to_unified_futures_order(std::move(cancel), ent::Exchange::BinanceOption);
             EXPECT_EQ(order.exchange_order_id.value, "4611875134427365000");
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 1);
             EXPECT_EQ(order.orig.source, "API");
             auto open = read<std::vector<option::GetOrderResult>>(
                 R"([{"orderId":4611875134427365000,"symbol":"BTC-200730-9000-C","price":"100","quantity":"1",)"
                 R"("executedQty":"0","side":"BUY","type":"LIMIT","timeInForce":"GTC","reduceOnly":false,)"
                 R"("createTime":1592465880683,"updateTime":1592465880683,"status":"NEW","avgPrice":"0",)"
                 R"("clientOrderId":"","priceScale":2,"quantityScale":2,"optionSide":"CALL","quoteAsset":"USDT",)"
                 R"("mmp":false,"selfTradePreventionMode":"EXPIRE_MAKER"}])");
             ASSERT_EQ(open.size(), 1u);
             auto update = models::order_update_of(std::move(open[0]), ent::Exchange::BinanceOption,
                                                   ent::CurrencyPair("BTC", "USDT"));
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
             EXPECT_DOUBLE_EQ(update->size, 1);
         }},
        // https://developers.binance.com/docs/derivatives/option/trade/Option-Position-Information (the older
        // example: no "time"; the comma missing after "expiryDate" mended)
        {"options positions, older example",
         [] {
             auto records = read<std::vector<option::PositionRisk>>(
                 R"([{"entryPrice":"1000","symbol":"BTC-200730-9000-C","side":"SHORT","quantity":"-0.1",)"
                 R"("reducibleQty":"0","markValue":"105.00138","ror":"-0.05","unrealizedPNL":"-5.00138",)"
                 R"("markPrice":"1050.0138","strikePrice":"9000","positionCost":"1000.0000",)"
                 R"("expiryDate":1593511200000,"priceScale":2,"quantityScale":2,"optionSide":"CALL",)"
                 R"("quoteAsset":"USDT"}])");
             ASSERT_EQ(records.size(), 1u);
             auto held = option::into_unified(records[0], ent::Exchange::BinanceOption, symbols());
             ASSERT_TRUE(held.has_value()) << held.error().to_string();
             EXPECT_EQ(held->symbol, ent::CurrencyPair("BTC", "USDT"));
             EXPECT_EQ(held->position_side, ent::position::PositionSide::HedgeShort);
             EXPECT_DOUBLE_EQ(held->quantity, 1000); // its position cost
             EXPECT_DOUBLE_EQ(held->entry_price, 1000);
             EXPECT_DOUBLE_EQ(held->unrealized_pnl, -5.00138);
             EXPECT_EQ(held->updated_time, std::nullopt);
         }},
        // https://developers.binance.com/docs/derivatives/options-trading/trade/Option-Position-Information (the
        // current example: no "reducibleQty", "ror" or "positionCost")
        {"options positions",
         [] {
             auto records = read<std::vector<option::PositionRisk>>(
                 R"([{"entryPrice":"1000","symbol":"BTC-200730-9000-C","side":"SHORT","quantity":"-0.1",)"
                 R"("markValue":"105.00138","unrealizedPNL":"-5.00138","markPrice":"1050.0138",)"
                 R"("strikePrice":"9000","expiryDate":1593511200000,"priceScale":2,"quantityScale":2,)"
                 R"("optionSide":"CALL","quoteAsset":"USDT","time":1762872654561,"bidQuantity":"0.0000",)"
                 R"("askQuantity":"0.0000"}])");
             ASSERT_EQ(records.size(), 1u);
             EXPECT_EQ(records[0].time, 1762872654561u);
             auto held = option::into_unified(records[0], ent::Exchange::BinanceOption, symbols());
             ASSERT_TRUE(held.has_value()) << held.error().to_string();
             EXPECT_EQ(held->position_side, ent::position::PositionSide::HedgeShort);
             EXPECT_DOUBLE_EQ(held->quantity, 0.1); // no cost given: the quantity held
             EXPECT_DOUBLE_EQ(held->value, 100);
             EXPECT_DOUBLE_EQ(held->unrealized_pnl, -5.00138);
             EXPECT_EQ(held->updated_time, at(1762872654561));
         }},
        // https://developers.binance.com/docs/derivatives/option/market-data/Exchange-Information (the older
        // example, with fee rates) and .../options-trading/market-data/Exchange-Information (the current one:
        // no fee rates, a status); neither gives ids
        {"options exchange information",
         [] {
             const std::string head =
                 R"({"timezone":"UTC","serverTime":1592387337630,"optionContracts":[{"baseAsset":"BTC",)"
                 R"("quoteAsset":"USDT","underlying":"BTCUSDT","settleAsset":"USDT"}],)"
                 R"("optionAssets":[{"name":"USDT"}],"optionSymbols":[{"expiryDate":1660521600000,"filters":[)"
                 R"({"filterType":"PRICE_FILTER","minPrice":"0.02","maxPrice":"80000.01","tickSize":"0.01"},)"
                 R"({"filterType":"LOT_SIZE","minQty":"0.01","maxQty":"100","stepSize":"0.01"}],)"
                 R"("symbol":"BTC-220815-50000-C","side":"CALL","strikePrice":"50000","underlying":"BTCUSDT",)"
                 R"("unit":1,)";
             const std::string tail =
                 R"("rateLimits":[{"rateLimitType":"REQUEST_WEIGHT","interval":"MINUTE","intervalNum":1,)"
                 R"("limit":2400},{"rateLimitType":"ORDERS","interval":"MINUTE","intervalNum":1,"limit":1200},)"
                 R"({"rateLimitType":"ORDERS","interval":"SECOND","intervalNum":10,"limit":300}]})";
             const std::string margins =
                 R"("minQty":"0.01","maxQty":"100","initialMargin":"0.15","maintenanceMargin":"0.075",)"
                 R"("minInitialMargin":"0.1","minMaintenanceMargin":"0.05","priceScale":2,"quantityScale":2,)"
                 R"("quoteAsset":"USDT")";
             const std::vector<std::pair<std::string, std::string>> versions{
                 {"older", head + R"("makerFeeRate":"0.0002","takerFeeRate":"0.0002","liquidationFeeRate":"0.0019000",)" +
                               margins + "}]," + tail},
                 {"current", head + R"("liquidationFeeRate":"0.0019000",)" + margins + R"(,"status":"TRADING"}],)" +
                                 tail},
             };
             for (const auto& [version, text] : versions) {
                 SCOPED_TRACE(version);
                 auto record = read<option::SymbolInfoResult>(text);
                 ASSERT_EQ(record.option_symbols.size(), 1u);
                 EXPECT_EQ(record.option_contracts[0].base_asset, "BTC");
                 auto unified = option::into_unified(record);
                 ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
                 const auto& info = unified->at("BTC-220815-50000-C");
                 EXPECT_EQ(info.symbol, ent::CurrencyPair("BTC", "USDT"));
                 EXPECT_DOUBLE_EQ(info.min_qty, 0.01);
                 EXPECT_DOUBLE_EQ(info.max_qty, 100);
                 EXPECT_DOUBLE_EQ(info.tick_size, 0.01);
                 ASSERT_TRUE(info.option_info.has_value());
                 EXPECT_DOUBLE_EQ(info.option_info->price, 50000);
                 EXPECT_EQ(info.option_info->option_type, ent::market::OptionType::Call);
             }
         }},
        // https://developers.binance.com/docs/derivatives/option/market-data/Order-Book (the older example,
        // "u", the comma missing after it mended) and .../options-trading/market-data/Order-Book (the current
        // one, "lastUpdateId"): the snapshot the options book stream starts from
        {"options depth snapshot",
         [] {
             for (const std::string text :
                  {R"({"T":1589436922972,"u":37461,"bids":[["1000","0.9"]],"asks":[["1100","0.1"]]})",
                   R"({"bids":[["1000.000","0.1000"]],"asks":[["1900.000","0.1000"]],"T":1762780909676,)"
                   R"("lastUpdateId":361})"}) {
                 SCOPED_TRACE(text);
                 auto snapshot = read<models::OrderBookSnapshot>(text);
                 EXPECT_NE(snapshot.last_update_id, 0u);
                 vx_core::domain::exchanges::SymbolInfoMap listed;
                 ent::market::UnifiedSymbolInfo info;
                 info.symbol = ent::CurrencyPair("BTC", "USDT");
                 info.option_info = ent::market::UnifiedOptionInfo{9000, "USDT", ent::market::OptionType::Call,
                                                                   at(1596096000000)};
                 listed.emplace("BTC-200730-9000-C", info);
                 const auto first = snapshot.last_update_id;
                 const auto time = snapshot.transaction_time;
                 auto book = option_public::into_unified(
                     option_public::OrderBook::from_snapshot(std::move(snapshot), "BTC-200730-9000-C"), listed,
                     ent::Exchange::BinanceOption);
                 ASSERT_TRUE(book.has_value()) << book.error().to_string();
                 EXPECT_EQ(book->data_type, ent::market::OrderBookDataType::Snapshot);
                 EXPECT_EQ(book->symbol, ent::CurrencyPair("BTC", "200730-9000-C"));
                 EXPECT_EQ(book->last_update_id, first);
                 EXPECT_EQ(book->last_update_time, at(static_cast<std::int64_t>(time)));
                 ASSERT_EQ(book->bids.size(), 1u);
                 EXPECT_DOUBLE_EQ(book->bids[0].price, 1000);
                 ASSERT_EQ(book->asks.size(), 1u);
             }
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/market-data/rest-api/Mark-Price
        {"USD-M mark price and funding",
         [] {
             auto index = read<vx_exchanges::binance::models::futures::PremiumIndex>(
                 R"({"symbol":"BTCUSDT","markPrice":"11793.63104562","indexPrice":"11781.80495970",)"
                 R"("estimatedSettlePrice":"11781.16138815","lastFundingRate":"0.00038246",)"
                 R"("interestRate":"0.00010000","nextFundingTime":1597392000000,"time":1597370495002})");
             auto rate = vx_exchanges::binance::linear::rest::client::LinearMarket::funding_rate(index, symbols());
             ASSERT_TRUE(rate.has_value()) << rate.error().to_string();
             EXPECT_EQ(rate->symbol, ent::CurrencyPair("BTC", "USDT"));
             EXPECT_DOUBLE_EQ(rate->mark_price.value_or(0), 11793.63104562);
             EXPECT_DOUBLE_EQ(rate->index_price.value_or(0), 11781.80495970);
             EXPECT_DOUBLE_EQ(rate->funding_rate, 0.00038246);
             EXPECT_EQ(rate->next_funding_time, at(1597392000000));
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/market-data/rest-api/Index-Price-and-Mark-Price
        // (a perpetual and a delivery contract, whose funding rate is "")
        {"COIN-M mark price and funding",
         [] {
             auto reply = read<vx_exchanges::binance::inverse::rest::client::InverseMarket::FundingReply>(
                 R"([{"symbol":"BTCUSD_PERP","pair":"BTCUSD","markPrice":"11029.69574559",)"
                 R"("indexPrice":"10979.14437500","estimatedSettlePrice":"10981.74168236",)"
                 R"("lastFundingRate":"0.00071003","interestRate":"0.00010000","nextFundingTime":1596096000000,)"
                 R"("time":1596094042000},{"symbol":"BTCUSD_200925","pair":"BTCUSD",)"
                 R"("markPrice":"12077.01343750","indexPrice":"10979.10312500",)"
                 R"("estimatedSettlePrice":"10981.74168236","lastFundingRate":"","interestRate":"",)"
                 R"("nextFundingTime":0,"time":1596094042000}])");
             ASSERT_EQ(reply.size(), 2u);
             vx_core::domain::exchanges::SymbolInfoMap listed;
             ent::market::UnifiedSymbolInfo info;
             info.symbol = ent::CurrencyPair("BTC", "USD");
             listed.emplace("BTCUSD_PERP", info);
             listed.emplace("BTCUSD_200925", info);
             auto rate = vx_exchanges::binance::inverse::rest::client::InverseMarket::funding_rate(reply, listed);
             ASSERT_TRUE(rate.has_value()) << rate.error().to_string();
             EXPECT_DOUBLE_EQ(rate->funding_rate, 0.00071003);
             EXPECT_DOUBLE_EQ(rate->mark_price.value_or(0), 11029.69574559);
             EXPECT_EQ(rate->next_funding_time, at(1596096000000));
             // A delivery contract has no funding.
             EXPECT_FALSE(reply[1].last_funding_rate.has_value());
             auto delivery = vx_exchanges::binance::models::futures::into_unified(
                 reply[1], ent::Exchange::BinanceInverse, listed);
             ASSERT_FALSE(delivery.has_value());
             EXPECT_EQ(delivery.error().to_string(), "No funding rate for BTCUSD_200925");
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/market-data/rest-api/Exchange-Information
        // (the trailing commas after "notional" and "marketTakeBound" mended)
        {"USD-M exchange information",
         [] {
             auto record = read<linear::SymbolInfoResult>(
                 R"({"exchangeFilters":[],"rateLimits":[{"interval":"MINUTE","intervalNum":1,"limit":2400,)"
                 R"("rateLimitType":"REQUEST_WEIGHT"},{"interval":"MINUTE","intervalNum":1,"limit":1200,)"
                 R"("rateLimitType":"ORDERS"}],"serverTime":1565613908500,"assets":[{"asset":"BTC",)"
                 R"("marginAvailable":true,"autoAssetExchange":"-0.10"},{"asset":"USDT","marginAvailable":true,)"
                 R"("autoAssetExchange":"0"},{"asset":"BNB","marginAvailable":false,"autoAssetExchange":null}],)"
                 R"("symbols":[{"symbol":"BLZUSDT","pair":"BLZUSDT","contractType":"PERPETUAL",)"
                 R"("deliveryDate":4133404800000,"onboardDate":1598252400000,"status":"TRADING",)"
                 R"("maintMarginPercent":"2.5000","requiredMarginPercent":"5.0000","baseAsset":"BLZ",)"
                 R"("quoteAsset":"USDT","marginAsset":"USDT","pricePrecision":5,"quantityPrecision":0,)"
                 R"("baseAssetPrecision":8,"quotePrecision":8,"underlyingType":"COIN","underlyingSubType":["STORAGE"],)"
                 R"("settlePlan":0,"triggerProtect":"0.15","filters":[{"filterType":"PRICE_FILTER","maxPrice":"300",)"
                 R"("minPrice":"0.0001","tickSize":"0.0001"},{"filterType":"LOT_SIZE","maxQty":"10000000",)"
                 R"("minQty":"1","stepSize":"1"},{"filterType":"MARKET_LOT_SIZE","maxQty":"590119","minQty":"1",)"
                 R"("stepSize":"1"},{"filterType":"MAX_NUM_ORDERS","limit":200},{"filterType":"MIN_NOTIONAL",)"
                 R"("notional":"5.0"},{"filterType":"PERCENT_PRICE","multiplierUp":"1.1500",)"
                 R"("multiplierDown":"0.8500","multiplierDecimal":"4"}],"OrderType":["LIMIT","MARKET","STOP",)"
                 R"("STOP_MARKET","TAKE_PROFIT","TAKE_PROFIT_MARKET","TRAILING_STOP_MARKET"],)"
                 R"("timeInForce":["GTC","IOC","FOK","GTX"],"liquidationFee":"0.010000","marketTakeBound":"0.30"}],)"
                 R"("timezone":"UTC"})");
             ASSERT_EQ(record.symbols.size(), 1u);
             ASSERT_EQ(record.assets.size(), 3u);
             auto unified = linear::into_unified(record);
             ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
             const auto& info = unified->at("BLZUSDT");
             EXPECT_EQ(info.symbol, ent::CurrencyPair("BLZ", "USDT"));
             EXPECT_DOUBLE_EQ(info.tick_size, 0.0001);
             EXPECT_DOUBLE_EQ(info.min_qty, 1);
             EXPECT_DOUBLE_EQ(info.min_amount, 5); // the minimum notional
             // An asset that is no margin in Multi-Assets mode has no threshold.
             EXPECT_FALSE(record.assets[2].auto_asset_exchange.has_value());
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/market-data/rest-api/Exchange-Information
        // (its order types as "OrderType")
        {"COIN-M exchange information",
         [] {
             auto record = read<inverse::SymbolInfoResult>(
                 R"({"exchangeFilters":[],"rateLimits":[{"interval":"MINUTE","intervalNum":1,"limit":6000,)"
                 R"("rateLimitType":"REQUEST_WEIGHT"},{"interval":"MINUTE","intervalNum":1,"limit":6000,)"
                 R"("rateLimitType":"ORDERS"}],"serverTime":1565613908500,"symbols":[{"filters":[)"
                 R"({"filterType":"PRICE_FILTER","maxPrice":"100000","minPrice":"0.1","tickSize":"0.1"},)"
                 R"({"filterType":"LOT_SIZE","maxQty":"100000","minQty":"1","stepSize":"1"},)"
                 R"({"filterType":"MARKET_LOT_SIZE","maxQty":"100000","minQty":"1","stepSize":"1"},)"
                 R"({"filterType":"MAX_NUM_ORDERS","limit":200},{"filterType":"PERCENT_PRICE",)"
                 R"("multiplierUp":"1.0500","multiplierDown":"0.9500","multiplierDecimal":"4"}],)"
                 R"("OrderType":["LIMIT","MARKET","STOP","TAKE_PROFIT","TRAILING_STOP_MARKET"],)"
                 R"("timeInForce":["GTC","IOC","FOK","GTX"],"liquidationFee":"0.010000","marketTakeBound":"0.30",)"
                 R"("symbol":"BTCUSD_200925","pair":"BTCUSD","contractType":"CURRENT_QUARTER",)"
                 R"("deliveryDate":1601020800000,"onboardDate":1590739200000,"contractStatus":"TRADING",)"
                 R"("contractSize":100,"quoteAsset":"USD","baseAsset":"BTC","marginAsset":"BTC","pricePrecision":1,)"
                 R"("quantityPrecision":0,"baseAssetPrecision":8,"quotePrecision":8,"equalQtyPrecision":4,)"
                 R"("triggerProtect":"0.0500","maintMarginPercent":"2.5000","requiredMarginPercent":"5.0000",)"
                 R"("underlyingType":"COIN","underlyingSubType":[]}],"timezone":"UTC"})");
             ASSERT_EQ(record.symbols.size(), 1u);
             auto unified = inverse::into_unified(record);
             ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
             const auto& info = unified->at("BTCUSD_200925");
             EXPECT_EQ(info.symbol, ent::CurrencyPair("BTC", "USD"));
             EXPECT_DOUBLE_EQ(info.tick_size, 0.1);
             EXPECT_DOUBLE_EQ(info.min_qty, 1);
             EXPECT_DOUBLE_EQ(info.quanto_multiplier.value_or(0), 100); // USD per contract
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Current-All-Open-Orders
        {"USD-M open orders",
         [] {
             auto records = read<std::vector<linear::GetOrderResult>>(
                 R"([{"avgPrice":"0.00000","clientOrderId":"abc","cumQuote":"0","executedQty":"0",)"
                 R"("orderId":1917641,"origQty":"0.40","origType":"TRAILING_STOP_MARKET","price":"0",)"
                 R"("reduceOnly":false,"side":"BUY","positionSide":"SHORT","status":"NEW","stopPrice":"9300",)"
                 R"("closePosition":false,"symbol":"BTCUSDT","time":1579276756075,"timeInForce":"GTC",)"
                 R"("type":"TRAILING_STOP_MARKET","activatePrice":"9020","priceRate":"0.3",)"
                 R"("updateTime":1579276756075,"workingType":"CONTRACT_PRICE","priceProtect":false,)"
                 R"("priceMatch":"NONE","selfTradePreventionMode":"NONE","goodTillDate":0}])");
             ASSERT_EQ(records.size(), 1u);
             auto order = models::to_unified_futures_order(std::move(records[0]), ent::Exchange::BinanceLinear);
             EXPECT_EQ(order.exchange_order_id.value, "1917641");
             EXPECT_EQ(order.client_order_id.value, "abc");
             EXPECT_EQ(order.side, OrderSide::Buy);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 0.4);
             // A trailing stop is a stop-market order; a buy's stop waits for the price to rise.
             EXPECT_EQ(order.order_type, OrderType::stop_market(Direction::Up, 9300));
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/trade/rest-api/Current-All-Open-Orders
        // (no "pair" here)
        {"COIN-M open orders",
         [] {
             auto records = read<std::vector<inverse::GetOrderResult>>(
                 R"([{"avgPrice":"0.0","clientOrderId":"abc","cumBase":"0","executedQty":"0","orderId":1917641,)"
                 R"("origQty":"0.40","origType":"TRAILING_STOP_MARKET","price":"0","reduceOnly":false,)"
                 R"("side":"BUY","positionSide":"SHORT","status":"NEW","stopPrice":"9300","closePosition":false,)"
                 R"("symbol":"BTCUSD_200925","time":1579276756075,"timeInForce":"GTC",)"
                 R"("type":"TRAILING_STOP_MARKET","activatePrice":"9020","priceRate":"0.3",)"
                 R"("updateTime":1579276756075,"workingType":"CONTRACT_PRICE","priceProtect":false,)"
                 R"("priceMatch":"NONE","selfTradePreventionMode":"NONE"}])");
             ASSERT_EQ(records.size(), 1u);
             auto order = models::to_unified_futures_order(std::move(records[0]), ent::Exchange::BinanceInverse);
             EXPECT_EQ(order.exchange_order_id.value, "1917641");
             EXPECT_EQ(order.symbol, "BTCUSD_200925");
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 0.4);
             EXPECT_EQ(order.order_type, OrderType::stop_market(Direction::Up, 9300));
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/websocket-market-streams/Mark-Price-Stream
        {"USD-M mark price push",
         [] {
             auto push = read<ws::MarkPrice>(R"({"e":"markPriceUpdate","E":1562305380000,"s":"BTCUSDT",)"
                                             R"("p":"11794.15000000","i":"11784.62659091","P":"11784.25641265",)"
                                             R"("r":"0.00038167","T":1562306400000})");
             auto rate = ws::into_unified(push, symbols(), ent::Exchange::BinanceLinear);
             ASSERT_TRUE(rate.has_value()) << rate.error().to_string();
             EXPECT_EQ(rate->symbol, ent::CurrencyPair("BTC", "USDT"));
             EXPECT_DOUBLE_EQ(rate->mark_price.value_or(0), 11794.15);
             EXPECT_DOUBLE_EQ(rate->index_price.value_or(0), 11784.62659091);
             EXPECT_DOUBLE_EQ(rate->funding_rate, 0.00038167);
             EXPECT_EQ(rate->next_funding_time, at(1562306400000));
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/websocket-market-streams/Diff-Book-Depth-Streams
        // and the COIN-M page of the same name (which adds the pair, "ps")
        {"USD-M and COIN-M depth update pushes",
         [] {
             for (const auto& [text, exchange] : std::vector<std::pair<std::string, ent::Exchange>>{
                      {R"({"e":"depthUpdate","E":123456789,"T":123456788,"s":"BTCUSDT","U":157,"u":160,"pu":149,)"
                       R"("b":[["0.0024","10"]],"a":[["0.0026","100"]]})",
                       ent::Exchange::BinanceLinear},
                      {R"({"e":"depthUpdate","E":123456789,"T":123456788,"s":"BTCUSD_200930","ps":"BTCUSD",)"
                       R"("U":157,"u":160,"pu":149,"b":[["0.0024","10"]],"a":[["0.0026","100"]]})",
                       ent::Exchange::BinanceInverse}}) {
                 SCOPED_TRACE(text);
                 auto update = read<models::OrderBook>(text);
                 EXPECT_EQ(update.first_update_id, 157u);
                 EXPECT_EQ(update.final_update_id, 160u);
                 EXPECT_EQ(update.last_stream_id, 149u); // the previous update's last id
                 vx_core::domain::exchanges::SymbolInfoMap listed = symbols();
                 ent::market::UnifiedSymbolInfo coin;
                 coin.symbol = ent::CurrencyPair("BTC", "USD");
                 listed.emplace("BTCUSD_200930", coin);
                 auto book = models::into_unified(update, listed, exchange);
                 ASSERT_TRUE(book.has_value()) << book.error().to_string();
                 EXPECT_EQ(book->data_type, ent::market::OrderBookDataType::Delta);
                 EXPECT_DOUBLE_EQ(book->bids[0].price, 0.0024);
                 EXPECT_DOUBLE_EQ(book->asks[0].quantity, 100);
             }
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/websocket-market-streams/Mark-Price-Stream
        // (a delivery contract: no funding, "r" blank) and .../Mark-Price-of-All-Symbols-of-a-Pair (its perpetual)
        {"COIN-M mark price pushes",
         [] {
             vx_core::domain::exchanges::SymbolInfoMap listed;
             ent::market::UnifiedSymbolInfo coin;
             coin.symbol = ent::CurrencyPair("BTC", "USD");
             listed.emplace("BTCUSD_201225", coin);
             listed.emplace("BTCUSD_PERP", coin);
             auto delivery = read<ws::MarkPrice>(R"({"e":"markPriceUpdate","E":1596095725000,"s":"BTCUSD_201225",)"
                                                 R"("p":"10934.62615417","P":"10962.17178236","i":"10933.62615417",)"
                                                 R"("r":"","T":0})");
             EXPECT_FALSE(delivery.funding_rate.has_value());
             auto none = ws::into_unified(delivery, listed, ent::Exchange::BinanceInverse);
             ASSERT_FALSE(none.has_value());
             EXPECT_EQ(none.error().to_string(), "No funding rate for BTCUSD_201225");
             auto perpetual = read<ws::MarkPrice>(R"({"e":"markPriceUpdate","E":1596095725000,"s":"BTCUSD_PERP",)"
                                                  R"("p":"11012.31359011","P":"10962.17178236","i":"10933.62615417",)"
                                                  R"("r":"0.00000000","T":1596096000000})");
             auto rate = ws::into_unified(perpetual, listed, ent::Exchange::BinanceInverse);
             ASSERT_TRUE(rate.has_value()) << rate.error().to_string();
             EXPECT_DOUBLE_EQ(rate->funding_rate, 0);
             EXPECT_DOUBLE_EQ(rate->mark_price.value_or(0), 11012.31359011);
             EXPECT_EQ(rate->next_funding_time, at(1596096000000));
         }},
        // https://developers.binance.com/docs/derivatives/options-trading/account (Option Margin Account Information)
        {"options margin account",
         [] {
             auto account = read<option::GetBalanceResult>(
                 R"({"asset":[{"asset":"USDT","marginBalance":"99998.87365244","equity":"99998.87365244",)"
                 R"("available":"96883.72734374","initialMargin":"3115.14630870","maintMargin":"0.00000000",)"
                 R"("unrealizedPNL":"0.00000000","adjustedEquity":"99998.87365244"}],)"
                 R"("greek":[{"underlying":"BTCUSDT","delta":"0","theta":"0","gamma":"0","vega":"0"}],)"
                 R"("time":1762843368098,"canTrade":true,"canDeposit":true,"canWithdraw":true,"reduceOnly":false})");
             const auto balances = vx_exchanges::binance::option::rest::client::OptionMarket::balances(account);
             ASSERT_EQ(balances.size(), 1u);
             EXPECT_EQ(balances[0].coin, "USDT");
             EXPECT_DOUBLE_EQ(balances[0].wallet_balance, 99998.87365244);
             EXPECT_DOUBLE_EQ(balances[0].available_balance, 96883.72734374);
             EXPECT_EQ(balances[0].exchange, ent::Exchange::BinanceOption);
         }},
        // https://developers.binance.com/docs/derivatives/option/account (Option Account Information; the
        // example's missing and trailing commas mended)
        {"options account",
         [] {
             auto account = read<option::GetBalanceResult>(
                 R"({"asset":[{"asset":"USDT","marginBalance":"1877.52214415","equity":"617.77711415",)"
                 R"("available":"0","locked":"2898.92389933","unrealizedPNL":"222.23697000"}],)"
                 R"("greek":[{"underlying":"BTCUSDT","delta":"-0.05","gamma":"-0.002","theta":"-0.05",)"
                 R"("vega":"-0.002"}],"time":1592449455993,"riskLevel":"NORMAL"})");
             ASSERT_EQ(account.assets.size(), 1u);
             EXPECT_DOUBLE_EQ(account.assets[0].wallet_balance, 1877.52214415);
             EXPECT_DOUBLE_EQ(account.assets[0].available_balance, 0);
             EXPECT_EQ(account.assets[0].locked, 2898.92389933);
             EXPECT_FALSE(account.assets[0].initial_margin.has_value());
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/general-endpoints (Exchange
        // information); its exchange filter from .../filters (EXCHANGE_MAX_NUM_ORDERS), where the example
        // leaves the list empty
        {"spot exchange information",
         [] {
             std::string text =
                 R"({"timezone":"UTC","serverTime":1565246363776,"rateLimits":[{"rateLimitType":"REQUEST_WEIGHT",)"
                 R"("interval":"MINUTE","intervalNum":1,"limit":6000},{"rateLimitType":"ORDERS","interval":"SECOND",)"
                 R"("intervalNum":10,"limit":50},{"rateLimitType":"ORDERS","interval":"DAY","intervalNum":1,)"
                 R"("limit":160000},{"rateLimitType":"RAW_REQUESTS","interval":"MINUTE","intervalNum":5,)"
                 R"("limit":61000}],"exchangeFilters":[],"symbols":[{"symbol":"ETHBTC","status":"TRADING",)"
                 R"("baseAsset":"ETH","baseAssetPrecision":8,"quoteAsset":"BTC","quotePrecision":8,)"
                 R"("quoteAssetPrecision":8,"baseCommissionPrecision":8,"quoteCommissionPrecision":8,)"
                 R"("orderTypes":["LIMIT","LIMIT_MAKER","MARKET","STOP_LOSS","STOP_LOSS_LIMIT","TAKE_PROFIT",)"
                 R"("TAKE_PROFIT_LIMIT"],"icebergAllowed":true,"ocoAllowed":true,"otoAllowed":true,)"
                 R"("opoAllowed":true,"quoteOrderQtyMarketAllowed":true,"allowTrailingStop":false,)"
                 R"("cancelReplaceAllowed":false,"amendAllowed":false,"pegInstructionsAllowed":true,)"
                 R"("marketQuoteNotionalLimitAllowed":true,"limitQuoteNotionalLimitAllowed":true,)"
                 R"("isSpotTradingAllowed":true,"isMarginTradingAllowed":true,"filters":[],"permissions":[],)"
                 R"("permissionSets":[["SPOT","MARGIN"]],"defaultSelfTradePreventionMode":"NONE",)"
                 R"("allowedSelfTradePreventionModes":["NONE"]}],"sors":[{"baseAsset":"BTC",)"
                 R"("symbols":["BTCUSDT","BTCUSDC"]}]})";
             auto info = read<models::SymbolInfoResult>(text);
             ASSERT_EQ(info.symbols.size(), 1u);
             EXPECT_EQ(info.symbols[0].symbol, "ETHBTC");
             EXPECT_EQ(info.symbols[0].base_asset, "ETH");
             EXPECT_EQ(info.symbols[0].quote_asset, "BTC");
             EXPECT_TRUE(info.symbols[0].is_margin_trading_allowed);
             // The example lists no filters ("All filters are optional"): the assets' precisions stand in.
             auto unified = models::into_unified(info, ent::Exchange::BinanceSpot);
             ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
             EXPECT_EQ(unified->at("ETHBTC").quantity_precision, 8);
             // An exchange filter is an object of the filters section.
             const std::string with_filter = R"("exchangeFilters":[{"filterType":"EXCHANGE_MAX_NUM_ORDERS",)"
                                             R"("maxNumOrders":1000}])";
             text.replace(text.find(R"("exchangeFilters":[])"), 20, with_filter);
             auto filtered = read<models::SymbolInfoResult>(text);
             ASSERT_EQ(filtered.exchange_filters.size(), 1u);
             EXPECT_NE(filtered.exchange_filters[0].text.find("EXCHANGE_MAX_NUM_ORDERS"), std::string::npos);
         }},
        // https://developers.binance.com/docs/wallet/capital/all-coins-info (All Coins' Information); a
        // network gives "depositDesc" and "withdrawDesc" only while depositing or withdrawing is off
        {"wallet coins",
         [] {
             auto coins = read<models::BalanceResultResponse>(
                 R"([{"coin":"BTC","depositAllEnable":true,"free":"0.08074558","freeze":"0.00000000",)"
                 R"("ipoable":"0.00000000","ipoing":"0.00000000","isLegalMoney":false,"locked":"0.00000000",)"
                 R"("name":"Bitcoin","networkList":[{"addressRegex":"^(bnb1)[0-9a-z]{38}$","coin":"BTC",)"
                 R"("depositDesc":"Wallet Maintenance, Deposit Suspended","depositEnable":false,"isDefault":false,)"
                 R"("memoRegex":"^[0-9A-Za-z\\-_]{1,120}$","minConfirm":1,"name":"BEP2","network":"BNB",)"
                 R"("resetAddressStatus":false,"specialTips":"Both a MEMO and an Address are required to )"
                 R"(successfully deposit your BEP2-BTCB tokens to Binance.","unLockConfirm":0,)"
                 R"("withdrawDesc":"Wallet Maintenance, Withdrawal Suspended","withdrawEnable":false,)"
                 R"("withdrawFee":"0.00000220","withdrawIntegerMultiple":"0.00000001",)"
                 R"("withdrawMax":"9999999999.99999999","withdrawMin":"0.00000440","sameAddress":true},)"
                 R"({"addressRegex":"^[13][a-km-zA-HJ-NP-Z1-9]{25,34}$|^(bc1)[0-9A-Za-z]{39,59}$","coin":"BTC",)"
                 R"("depositEnable":true,"isDefault":true,"memoRegex":"","minConfirm":1,"name":"BTC",)"
                 R"("network":"BTC","resetAddressStatus":false,"specialTips":"","unLockConfirm":2,)"
                 R"("withdrawEnable":true,"withdrawFee":"0.00050000","withdrawIntegerMultiple":"0.00000001",)"
                 R"("withdrawMax":"750","withdrawMin":"0.00100000","sameAddress":false}],)"
                 R"("storage":"0.00000000","trading":true,"withdrawAllEnable":true,"withdrawing":"0.00000000"}])");
             ASSERT_EQ(coins.size(), 1u);
             EXPECT_EQ(coins[0].network_list.size(), 2u);
             const auto balances = models::into_unified(std::move(coins), ent::Exchange::BinanceSpot);
             ASSERT_EQ(balances.size(), 1u);
             EXPECT_EQ(balances[0].coin, "BTC");
             EXPECT_DOUBLE_EQ(balances[0].wallet_balance, 0.08074558);
             EXPECT_DOUBLE_EQ(balances[0].available_balance, 0.08074558);
         }},
        // https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints (Query order)
        {"spot query order",
         [] {
             auto record = read<spot::GetOrderResult>(
                 R"({"symbol":"LTCBTC","orderId":1,"orderListId":-1,"clientOrderId":"myOrder1","price":"0.1",)"
                 R"("origQty":"1.0","executedQty":"0.0","cummulativeQuoteQty":"0.0","status":"NEW",)"
                 R"("timeInForce":"GTC","type":"LIMIT","side":"BUY","stopPrice":"0.0","icebergQty":"0.0",)"
                 R"("time":1499827319559,"updateTime":1499827319559,"isWorking":true,"workingTime":1499827319559,)"
                 R"("origQuoteOrderQty":"0.000000","selfTradePreventionMode":"NONE"})");
             auto update = models::order_update_of(std::move(record), ent::Exchange::BinanceSpot,
                                                   ent::CurrencyPair("LTC", "BTC"));
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->exchange_order_id, "1");
             EXPECT_EQ(update->client_order_id, "myOrder1");
             EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
             EXPECT_DOUBLE_EQ(update->price, 0.1);
             EXPECT_DOUBLE_EQ(update->size, 1);
             EXPECT_DOUBLE_EQ(update->filled_size, 0);
             EXPECT_EQ(update->order_time, at(1499827319559));
             EXPECT_FALSE(update->is_hedge_mode);
         }},
        // https://developers.binance.com/docs/margin_trading/trade/Query-Margin-Account-Order
        {"margin query order",
         [] {
             auto record = read<margin::GetOrderResult>(
                 R"({"clientOrderId":"ZwfQzuDIGpceVhKW5DvCmO","cummulativeQuoteQty":"0.00000000",)"
                 R"("executedQty":"0.00000000","icebergQty":"0.00000000","isWorking":true,"orderId":213205622,)"
                 R"("origQty":"0.30000000","price":"0.00493630","side":"SELL","status":"NEW",)"
                 R"("stopPrice":"0.00000000","symbol":"BNBBTC","isIsolated":true,"time":1562133008725,)"
                 R"("timeInForce":"GTC","type":"LIMIT","updateTime":1562133008725})");
             auto update = models::order_update_of(std::move(record), ent::Exchange::BinanceSpotMargin,
                                                   ent::CurrencyPair("BNB", "BTC"));
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->exchange_order_id, "213205622");
             EXPECT_EQ(update->side, OrderSide::Sell);
             EXPECT_DOUBLE_EQ(update->price, 0.0049363);
             EXPECT_DOUBLE_EQ(update->remain_size, 0.3);
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Query-Order
        {"USD-M query order",
         [] {
             auto record = read<linear::GetOrderResult>(
                 R"({"avgPrice":"0.00000","clientOrderId":"abc","cumQuote":"0","executedQty":"0","orderId":1917641,)"
                 R"("origQty":"0.40","origType":"TRAILING_STOP_MARKET","price":"0","reduceOnly":false,"side":"BUY",)"
                 R"("positionSide":"SHORT","status":"NEW","stopPrice":"9300","closePosition":false,)"
                 R"("symbol":"BTCUSDT","time":1579276756075,"timeInForce":"GTC","type":"TRAILING_STOP_MARKET",)"
                 R"("activatePrice":"9020","priceRate":"0.3","updateTime":1579276756075,)"
                 R"("workingType":"CONTRACT_PRICE","priceProtect":false})");
             auto update = models::order_update_of(std::move(record), ent::Exchange::BinanceLinear,
                                                   ent::CurrencyPair("BTC", "USDT"));
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->exchange_order_id, "1917641");
             EXPECT_EQ(update->client_order_id, "abc");
             EXPECT_EQ(update->order_type, OrderType::stop_market(Direction::Up, 9300));
             EXPECT_DOUBLE_EQ(update->size, 0.4);
             EXPECT_DOUBLE_EQ(update->price, 0);
             EXPECT_TRUE(update->is_hedge_mode); // a SHORT position side
             EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/New-Order; a GTD
        // order rests like GTC until its date
        {"USD-M new order",
         [] {
             auto record = read<linear::CreateOrderResult>(
                 R"({"clientOrderId":"testOrder","cumQty":"0","cumQuote":"0","executedQty":"0","orderId":22542179,)"
                 R"("avgPrice":"0.00000","origQty":"10","price":"0","reduceOnly":false,"side":"BUY",)"
                 R"("positionSide":"SHORT","status":"NEW","stopPrice":"9300","closePosition":false,)"
                 R"("symbol":"BTCUSDT","timeInForce":"GTD","type":"TRAILING_STOP_MARKET",)"
                 R"("origType":"TRAILING_STOP_MARKET","activatePrice":"9020","priceRate":"0.3",)"
                 R"("updateTime":1566818724722,"workingType":"CONTRACT_PRICE","priceProtect":false,)"
                 R"("priceMatch":"NONE","selfTradePreventionMode":"NONE","goodTillDate":1693207680000})");
             auto order = models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceLinear);
             EXPECT_EQ(order.exchange_order_id.value, "22542179");
             EXPECT_EQ(order.client_order_id.value, "testOrder");
             EXPECT_EQ(order.time_in_force, ent::order::TimeInForce::GTC);
             EXPECT_EQ(order.order_type, OrderType::stop_market(Direction::Up, 9300));
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 10);
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/New-Order as
        // documented today: the reply has neither "avgPrice" nor "cumQuote"
        {"USD-M new order, without average price and quote",
         [] {
             auto record = read<linear::CreateOrderResult>(
                 R"({"clientOrderId":"testOrder","cumQty":"0","executedQty":"0","orderId":22542179,)"
                 R"("origQty":"10","price":"0","reduceOnly":false,"side":"BUY","positionSide":"SHORT",)"
                 R"("status":"NEW","stopPrice":"9300","closePosition":false,"symbol":"BTCUSDT",)"
                 R"("timeInForce":"GTD","type":"TRAILING_STOP_MARKET","origType":"TRAILING_STOP_MARKET",)"
                 R"("activatePrice":"9020","priceRate":"0.3","updateTime":1566818724722,)"
                 R"("workingType":"CONTRACT_PRICE","priceProtect":false,"priceMatch":"NONE",)"
                 R"("selfTradePreventionMode":"NONE","goodTillDate":1693207680000})");
             EXPECT_EQ(record.avg_price, "");
             EXPECT_EQ(record.cum_quote, "");
             auto order = models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceLinear);
             EXPECT_EQ(order.exchange_order_id.value, "22542179");
             EXPECT_EQ(order.client_order_id.value, "testOrder");
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 10);
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/trade/rest-api/Query-Order
        {"COIN-M query order",
         [] {
             auto record = read<inverse::GetOrderResult>(
                 R"({"avgPrice":"0.0","clientOrderId":"abc","cumBase":"0","executedQty":"0","orderId":1917641,)"
                 R"("origQty":"0.40","origType":"TRAILING_STOP_MARKET","price":"0","reduceOnly":false,"side":"BUY",)"
                 R"("positionSide":"SHORT","status":"NEW","stopPrice":"9300","closePosition":false,)"
                 R"("symbol":"BTCUSD_200925","pair":"BTCUSD","time":1579276756075,"timeInForce":"GTC",)"
                 R"("type":"TRAILING_STOP_MARKET","activatePrice":"9020","priceRate":"0.3",)"
                 R"("updateTime":1579276756075,"workingType":"CONTRACT_PRICE","priceProtect":false})");
             auto update = models::order_update_of(std::move(record), ent::Exchange::BinanceInverse,
                                                   ent::CurrencyPair("BTC", "USD"));
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->exchange_order_id, "1917641");
             EXPECT_DOUBLE_EQ(update->size, 0.4);
             EXPECT_EQ(update->updated_time, at(1579276756075));
         }},
        // https://developers.binance.com/docs/margin_trading/trade/Margin-Account-New-Order (Response RESULT)
        {"margin new order RESULT",
         [] {
             auto record = read<margin::CreateOrderResult>(
                 R"({"symbol":"BTCUSDT","orderId":26769564559,"clientOrderId":"E156O3KP4gOif65bjuUK5V",)"
                 R"("transactTime":1713873075893,"price":"0","origQty":"0.001","executedQty":"0.001",)"
                 R"("cummulativeQuoteQty":"65982.53","status":"FILLED","timeInForce":"GTC","type":"MARKET",)"
                 R"("side":"SELL","isIsolated":false,"selfTradePreventionMode":"EXPIRE_MAKER"})");
             EXPECT_EQ(record.self_trade_prevention_mode, "EXPIRE_MAKER");
             const std::string client = record.client_order_id;
             auto order = models::to_unified_order(std::move(record), ent::Exchange::BinanceSpotMargin, client);
             EXPECT_EQ(order.exchange_order_id.value, "26769564559");
             EXPECT_EQ(order.client_order_id.value, "E156O3KP4gOif65bjuUK5V");
             EXPECT_EQ(order.order_type, OrderType::market());
             EXPECT_EQ(order.side, OrderSide::Sell);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 0.001);
             // A MARKET order's price is what it executed at: cummulativeQuoteQty / executedQty.
             EXPECT_DOUBLE_EQ(order.price.value_or(-1), 65982530);
             EXPECT_EQ(order.orig.status, "FILLED");
             EXPECT_FALSE(order.orig.is_isolated);
         }},
        // https://developers.binance.com/docs/margin_trading/trade/Margin-Account-New-Order (Response FULL; the
        // example repeats "isIsolated" and "selfTradePreventionMode" after "fills", a duplicate the reader
        // refuses, so the repetition is taken out)
        {"margin new order FULL",
         [] {
             auto record = read<margin::CreateOrderResult>(
                 R"({"symbol":"BTCUSDT","orderId":26769564559,"clientOrderId":"E156O3KP4gOif65bjuUK5V",)"
                 R"("transactTime":1713873075893,"price":"0","origQty":"0.001","executedQty":"0.001",)"
                 R"("cummulativeQuoteQty":"65.98253","status":"FILLED","timeInForce":"GTC","type":"MARKET",)"
                 R"("side":"SELL","marginBuyBorrowAmount":5,"marginBuyBorrowAsset":"BTC","isIsolated":true,)"
                 R"("selfTradePreventionMode":"NONE","fills":[{"price":"65982.53","qty":"0.001",)"
                 R"("commission":"0.06598253","commissionAsset":"USDT","tradeId":3570680726}]})");
             EXPECT_TRUE(record.is_isolated);
             EXPECT_EQ(record.self_trade_prevention_mode, "NONE");
             auto order = models::to_unified_order(std::move(record), ent::Exchange::BinanceSpotMargin, "c");
             EXPECT_EQ(order.exchange_order_id.value, "26769564559");
             EXPECT_EQ(order.order_type, OrderType::market());
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 0.001);
         }},
        // https://developers.binance.com/docs/margin_trading/trade/Margin-Account-Cancel-Order; the order id
        // comes as text
        {"margin cancel",
         [] {
             auto record = read<margin::CancelOrderResult>(
                 R"({"symbol":"LTCBTC","isIsolated":true,"orderId":"28","origClientOrderId":"myOrder1",)"
                 R"("clientOrderId":"cancelMyOrder1","price":"1.00000000","origQty":"10.00000000",)"
                 R"("executedQty":"8.00000000","cummulativeQuoteQty":"8.00000000","status":"CANCELED",)"
                 R"("timeInForce":"GTC","type":"LIMIT","side":"SELL"})");
             EXPECT_TRUE(record.is_isolated);
             const std::string client = record.orig_client_order_id;
             auto order = models::to_unified_order(std::move(record), ent::Exchange::BinanceSpotMargin, client);
             EXPECT_EQ(order.exchange_order_id.value, "28");
             EXPECT_EQ(order.client_order_id.value, "myOrder1");
             EXPECT_EQ(order.order_type, OrderType::limit());
             EXPECT_EQ(order.side, OrderSide::Sell);
             EXPECT_DOUBLE_EQ(order.price.value_or(-1), 1);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 10);
             EXPECT_EQ(order.orig.executed_quantity, "8.00000000");
             EXPECT_EQ(order.orig.status, "CANCELED");
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Cancel-Order
        {"USD-M cancel",
         [] {
             auto record = read<linear::CancelOrderResult>(
                 R"({"clientOrderId":"myOrder1","cumQty":"0","cumQuote":"0","executedQty":"0","orderId":283194212,)"
                 R"("origQty":"11","origType":"TRAILING_STOP_MARKET","price":"0","reduceOnly":false,"side":"BUY",)"
                 R"("positionSide":"SHORT","status":"CANCELED","stopPrice":"9300","closePosition":false,)"
                 R"("symbol":"BTCUSDT","timeInForce":"GTC","type":"TRAILING_STOP_MARKET","activatePrice":"9020",)"
                 R"("priceRate":"0.3","updateTime":1571110484038,"workingType":"CONTRACT_PRICE",)"
                 R"("priceProtect":false,"priceMatch":"NONE","selfTradePreventionMode":"NONE",)"
                 R"("goodTillDate":1693207680000})");
             auto order = models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceLinear);
             EXPECT_EQ(order.exchange_order_id.value, "283194212");
             EXPECT_EQ(order.client_order_id.value, "myOrder1");
             EXPECT_EQ(order.symbol, "BTCUSDT");
             EXPECT_EQ(order.order_type, OrderType::stop_market(Direction::Up, 9300));
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 11);
             EXPECT_EQ(order.is_reduce_only, std::optional<bool>(false));
             EXPECT_EQ(order.orig.position_side, "SHORT");
             EXPECT_EQ(order.orig.status, "CANCELED");
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Cancel-Order as
        // documented today: no "cumQuote"
        {"USD-M cancel, without quote",
         [] {
             auto record = read<linear::CancelOrderResult>(
                 R"({"clientOrderId":"myOrder1","cumQty":"0","executedQty":"0","orderId":283194212,"origQty":"11",)"
                 R"("price":"0","reduceOnly":false,"side":"BUY","positionSide":"SHORT","status":"CANCELED",)"
                 R"("stopPrice":"9300","closePosition":false,"symbol":"BTCUSDT","timeInForce":"GTC",)"
                 R"("origType":"TRAILING_STOP_MARKET","type":"TRAILING_STOP_MARKET","activatePrice":"9020",)"
                 R"("priceRate":"0.3","updateTime":1571110484038,"workingType":"CONTRACT_PRICE",)"
                 R"("priceProtect":false,"priceMatch":"NONE","selfTradePreventionMode":"NONE","goodTillDate":0})");
             EXPECT_EQ(record.cum_quote, "");
             auto order = models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceLinear);
             EXPECT_EQ(order.exchange_order_id.value, "283194212");
             EXPECT_EQ(order.symbol, "BTCUSDT");
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 11);
             EXPECT_EQ(order.orig.status, "CANCELED");
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/account/rest-api/Account-Information-V2
        // (single-asset mode; the commas missing after "maxWithdrawAmount" and "crossUnPnl" mended, and
        // "canTrade" goes with the comment it stands in)
        {"USD-M account",
         [] {
             auto account = read<linear::GetBalanceResult>(
                 R"({"feeTier":0,"feeBurn":true,"canDeposit":true,"canWithdraw":true,"updateTime":0,)"
                 R"("multiAssetsMargin":false,"tradeGroupId":-1,"totalInitialMargin":"0.00000000",)"
                 R"("totalMaintMargin":"0.00000000","totalWalletBalance":"23.72469206",)"
                 R"("totalUnrealizedProfit":"0.00000000","totalMarginBalance":"23.72469206",)"
                 R"("totalPositionInitialMargin":"0.00000000","totalOpenOrderInitialMargin":"0.00000000",)"
                 R"("totalCrossWalletBalance":"23.72469206","totalCrossUnPnl":"0.00000000",)"
                 R"("availableBalance":"23.72469206","maxWithdrawAmount":"23.72469206","assets":[)"
                 R"({"asset":"USDT","walletBalance":"23.72469206","unrealizedProfit":"0.00000000",)"
                 R"("marginBalance":"23.72469206","maintMargin":"0.00000000","initialMargin":"0.00000000",)"
                 R"("positionInitialMargin":"0.00000000","openOrderInitialMargin":"0.00000000",)"
                 R"("crossWalletBalance":"23.72469206","crossUnPnl":"0.00000000","availableBalance":"23.72469206",)"
                 R"("maxWithdrawAmount":"23.72469206","marginAvailable":true,"updateTime":1625474304765})"
                 R"(,)"
                 R"({"asset":"BUSD","walletBalance":"103.12345678","unrealizedProfit":"0.00000000",)"
                 R"("marginBalance":"103.12345678","maintMargin":"0.00000000","initialMargin":"0.00000000",)"
                 R"("positionInitialMargin":"0.00000000","openOrderInitialMargin":"0.00000000",)"
                 R"("crossWalletBalance":"103.12345678","crossUnPnl":"0.00000000","availableBalance":"103.12345678",)"
                 R"("maxWithdrawAmount":"103.12345678","marginAvailable":true,"updateTime":1625474304765})"
                 R"(],"positions":[{"symbol":"BTCUSDT","initialMargin":"0","maintMargin":"0",)"
                 R"("unrealizedProfit":"0.00000000","positionInitialMargin":"0","openOrderInitialMargin":"0",)"
                 R"("leverage":"100","isolated":true,"entryPrice":"0.00000","maxNotional":"250000",)"
                 R"("bidNotional":"0","askNotional":"0","positionSide":"BOTH","positionAmt":"0","updateTime":0}]})");
             EXPECT_FALSE(account.can_trade); // not in the example
             ASSERT_TRUE(account.positions.has_value());
             EXPECT_EQ(account.positions->size(), 1u);
             const auto balances = vx_exchanges::binance::linear::rest::client::LinearMarket::balances(account);
             ASSERT_EQ(balances.size(), 2u);
             EXPECT_EQ(balances[0].coin, "USDT");
             EXPECT_DOUBLE_EQ(balances[0].wallet_balance, 23.72469206);
             EXPECT_DOUBLE_EQ(balances[0].available_balance, 23.72469206);
             EXPECT_EQ(balances[1].coin, "BUSD");
             EXPECT_DOUBLE_EQ(balances[1].wallet_balance, 103.12345678);
             EXPECT_EQ(balances[1].exchange, ent::Exchange::BinanceLinear);
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/account/rest-api/Account-Information
        {"COIN-M account",
         [] {
             auto account = read<inverse::GetBalanceResult>(
                 R"({"assets":[{"asset":"BTC","walletBalance":"0.00241969","unrealizedProfit":"0.00000000",)"
                 R"("marginBalance":"0.00241969","maintMargin":"0.00000000","initialMargin":"0.00000000",)"
                 R"("positionInitialMargin":"0.00000000","openOrderInitialMargin":"0.00000000",)"
                 R"("maxWithdrawAmount":"0.00241969","crossWalletBalance":"0.00241969","crossUnPnl":"0.00000000",)"
                 R"("availableBalance":"0.00241969","updateTime":1625474304765}],"positions":[)"
                 R"({"symbol":"BTCUSD_201225","positionAmt":"0","initialMargin":"0","maintMargin":"0",)"
                 R"("unrealizedProfit":"0.00000000","positionInitialMargin":"0","openOrderInitialMargin":"0",)"
                 R"("leverage":"125","isolated":false,"positionSide":"BOTH","entryPrice":"0.0",)"
                 R"("breakEvenPrice":"0.0","maxQty":"50","updateTime":0})"
                 R"(,)"
                 R"({"symbol":"BTCUSD_201225","positionAmt":"0","initialMargin":"0","maintMargin":"0",)"
                 R"("unrealizedProfit":"0.00000000","positionInitialMargin":"0","openOrderInitialMargin":"0",)"
                 R"("leverage":"125","isolated":false,"positionSide":"LONG","entryPrice":"0.0",)"
                 R"("breakEvenPrice":"0.0","maxQty":"50","updateTime":0})"
                 R"(,)"
                 R"({"symbol":"BTCUSD_201225","positionAmt":"0","initialMargin":"0","maintMargin":"0",)"
                 R"("unrealizedProfit":"0.00000000","positionInitialMargin":"0","openOrderInitialMargin":"0",)"
                 R"("leverage":"125","isolated":false,"positionSide":"SHORT","entryPrice":"0.0",)"
                 R"("breakEvenPrice":"0.0","maxQty":"50","notionalValue":"0","updateTime":1627026881327})"
                 R"(],"canDeposit":true,"canTrade":true,"canWithdraw":true,"feeTier":2,"updateTime":0})");
             ASSERT_EQ(account.positions.size(), 3u);
             EXPECT_EQ(account.positions[2].position_side, "SHORT");
             EXPECT_EQ(account.fee_tier, 2);
             const auto balances = vx_exchanges::binance::inverse::rest::client::InverseMarket::balances(account);
             ASSERT_EQ(balances.size(), 1u);
             EXPECT_EQ(balances[0].coin, "BTC");
             EXPECT_DOUBLE_EQ(balances[0].wallet_balance, 0.00241969);
             EXPECT_DOUBLE_EQ(balances[0].available_balance, 0.00241969);
             EXPECT_EQ(balances[0].exchange, ent::Exchange::BinanceInverse);
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/trade/rest-api/Position-Information
        // (hedge mode; no "notional", "isolatedWallet" or "maxNotionalValue" on COIN-M)
        {"COIN-M positions",
         [] {
             auto records = read<std::vector<models::PositionRisk>>(
                 R"([{"symbol":"BTCUSD_201225","positionAmt":"0","entryPrice":"0.0","breakEvenPrice":"0.0",)"
                 R"("markPrice":"0.00000000","unRealizedProfit":"0.00000000","liquidationPrice":"0",)"
                 R"("leverage":"125","maxQty":"50","marginType":"cross","isolatedMargin":"0.00000000",)"
                 R"("isAutoAddMargin":"false","positionSide":"BOTH","updateTime":0},)"
                 R"({"symbol":"BTCUSD_201225","positionAmt":"1","entryPrice":"11707.70000003",)"
                 R"("breakEvenPrice":"11707.80000005","markPrice":"11788.66626667","unRealizedProfit":"0.00005866",)"
                 R"("liquidationPrice":"11667.63509587","leverage":"125","maxQty":"50","marginType":"cross",)"
                 R"("isolatedMargin":"0.00000000","isAutoAddMargin":"false","positionSide":"LONG",)"
                 R"("updateTime":1627026881327},)"
                 R"({"symbol":"BTCUSD_201225","positionAmt":"0","entryPrice":"0.0","breakEvenPrice":"0.0",)"
                 R"("markPrice":"0.00000000","unRealizedProfit":"0.00000000","liquidationPrice":"0",)"
                 R"("leverage":"125","maxQty":"50","marginType":"cross","isolatedMargin":"0.00000000",)"
                 R"("isAutoAddMargin":"false","positionSide":"SHORT","updateTime":1627026881327}])");
             ASSERT_EQ(records.size(), 3u);
             vx_core::domain::exchanges::SymbolInfoMap listed;
             ent::market::UnifiedSymbolInfo info;
             info.symbol = ent::CurrencyPair("BTC", "USD");
             info.quanto_multiplier = 100; // USD per contract
             listed.emplace("BTCUSD_201225", info);
             auto held = inverse::into_unified(records[1], listed);
             ASSERT_TRUE(held.has_value()) << held.error().to_string();
             EXPECT_EQ(held->symbol, ent::CurrencyPair("BTC", "USD"));
             EXPECT_EQ(held->position_side, ent::position::PositionSide::HedgeLong);
             EXPECT_DOUBLE_EQ(held->quantity, 1);
             EXPECT_DOUBLE_EQ(held->entry_price, 11707.70000003);
             EXPECT_DOUBLE_EQ(held->unrealized_pnl, 0.00005866);
             EXPECT_DOUBLE_EQ(held->liquidation_price, 11667.63509587);
             EXPECT_DOUBLE_EQ(held->leverage, 125);
             // One contract of 100 USD at the entry price, in the coin.
             EXPECT_DOUBLE_EQ(held->value, 100 / 11707.70000003);
             EXPECT_EQ(held->updated_time, at(1627026881327));
             auto flat = inverse::into_unified(records[0], listed);
             ASSERT_TRUE(flat.has_value()) << flat.error().to_string();
             EXPECT_EQ(flat->position_side, ent::position::PositionSide::Closed);
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/trade/rest-api/New-Order (the
        // trailing comma mended)
        {"COIN-M new order",
         [] {
             auto record = read<inverse::CreateOrderResult>(
                 R"({"clientOrderId":"testOrder","cumQty":"0","cumBase":"0","executedQty":"0","orderId":22542179,)"
                 R"("avgPrice":"0.0","origQty":"10","price":"0","reduceOnly":false,"side":"BUY",)"
                 R"("positionSide":"SHORT","status":"NEW","stopPrice":"9300","closePosition":false,)"
                 R"("symbol":"BTCUSD_200925","pair":"BTCUSD","timeInForce":"GTC","type":"TRAILING_STOP_MARKET",)"
                 R"("origType":"TRAILING_STOP_MARKET","activatePrice":"9020","priceRate":"0.3",)"
                 R"("updateTime":1566818724722,"workingType":"CONTRACT_PRICE","priceProtect":false,)"
                 R"("priceMatch":"NONE","selfTradePreventionMode":"NONE"})");
             auto order = models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceInverse);
             EXPECT_EQ(order.exchange_order_id.value, "22542179");
             EXPECT_EQ(order.client_order_id.value, "testOrder");
             EXPECT_EQ(order.symbol, "BTCUSD_200925");
             EXPECT_EQ(order.side, OrderSide::Buy);
             EXPECT_EQ(order.order_type, OrderType::stop_market(Direction::Up, 9300));
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 10);
             EXPECT_EQ(order.orig.pair, "BTCUSD");
             EXPECT_EQ(order.orig.status, "NEW");
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/trade/rest-api/Cancel-Order
        {"COIN-M cancel",
         [] {
             auto record = read<inverse::CancelOrderResult>(
                 R"({"avgPrice":"0.0","clientOrderId":"myOrder1","cumQty":"0","cumBase":"0","executedQty":"0",)"
                 R"("orderId":283194212,"origQty":"11","origType":"TRAILING_STOP_MARKET","price":"0",)"
                 R"("reduceOnly":false,"side":"BUY","positionSide":"SHORT","status":"CANCELED","stopPrice":"9300",)"
                 R"("closePosition":false,"symbol":"BTCUSD_200925","pair":"BTCUSD","timeInForce":"GTC",)"
                 R"("type":"TRAILING_STOP_MARKET","activatePrice":"9020","priceRate":"0.3",)"
                 R"("updateTime":1571110484038,"workingType":"CONTRACT_PRICE","priceProtect":false,)"
                 R"("priceMatch":"NONE","selfTradePreventionMode":"NONE"})");
             auto order = models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceInverse);
             EXPECT_EQ(order.exchange_order_id.value, "283194212");
             EXPECT_EQ(order.client_order_id.value, "myOrder1");
             EXPECT_EQ(order.symbol, "BTCUSD_200925");
             EXPECT_EQ(order.order_type, OrderType::stop_market(Direction::Up, 9300));
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 11);
             EXPECT_EQ(order.orig.pair, "BTCUSD");
             EXPECT_EQ(order.orig.status, "CANCELED");
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/trade/rest-api/Cancel-Order as
        // documented since 2026-07-15: neither "avgPrice" nor "cumBase"
        {"COIN-M cancel, without average price and base",
         [] {
             auto record = read<inverse::CancelOrderResult>(
                 R"({"clientOrderId":"myOrder1","cumQty":"0","executedQty":"0","orderId":283194212,"origQty":"11",)"
                 R"("price":"0","reduceOnly":false,"side":"BUY","positionSide":"SHORT","status":"CANCELED",)"
                 R"("stopPrice":"9300","closePosition":false,"symbol":"BTCUSD_200925","pair":"BTCUSD",)"
                 R"("timeInForce":"GTC","origType":"TRAILING_STOP_MARKET","type":"TRAILING_STOP_MARKET",)"
                 R"("activatePrice":"9020","priceRate":"0.3","updateTime":1571110484038,)"
                 R"("workingType":"CONTRACT_PRICE","priceProtect":false,"priceMatch":"NONE",)"
                 R"("selfTradePreventionMode":"NONE"})");
             EXPECT_EQ(record.average_price, "");
             EXPECT_EQ(record.cum_base, "");
             auto order = models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceInverse);
             EXPECT_EQ(order.exchange_order_id.value, "283194212");
             EXPECT_EQ(order.client_order_id.value, "myOrder1");
             EXPECT_EQ(order.symbol, "BTCUSD_200925");
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 11);
             EXPECT_EQ(order.orig.status, "CANCELED");
             EXPECT_EQ(order.orig.cum_qty, "0");
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/trade/rest-api/New-Order as
        // documented since 2026-07-15: neither "avgPrice" nor "cumBase"
        {"COIN-M new order, without average price and base",
         [] {
             auto record = read<inverse::CreateOrderResult>(
                 R"({"clientOrderId":"testOrder","cumQty":"0","executedQty":"0","orderId":22542179,"origQty":"10",)"
                 R"("price":"0","reduceOnly":false,"closePosition":false,"side":"SELL","positionSide":"SHORT",)"
                 R"("status":"NEW","stopPrice":"0","symbol":"BTCUSD_200925","pair":"BTCUSD","timeInForce":"GTC",)"
                 R"("type":"TRAILING_STOP_MARKET","origType":"TRAILING_STOP_MARKET","activatePrice":"9020",)"
                 R"("priceRate":"0.3","updateTime":1566818724722,"workingType":"CONTRACT_PRICE",)"
                 R"("priceProtect":false,"priceMatch":"NONE","selfTradePreventionMode":"NONE"})");
             EXPECT_EQ(record.avg_price, "");
             EXPECT_EQ(record.cum_base, "");
             auto order = models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceInverse);
             EXPECT_EQ(order.exchange_order_id.value, "22542179");
             EXPECT_EQ(order.side, OrderSide::Sell);
             EXPECT_DOUBLE_EQ(order.quantity.value_or(0), 10);
             EXPECT_EQ(order.orig.status, "NEW");
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/user-data-streams/Event-Order-Update
        {"COIN-M ORDER_TRADE_UPDATE push",
         [] {
             auto event = read<ws::OrderChangesResp>(
                 R"({"e":"ORDER_TRADE_UPDATE","E":1591274595442,"T":1591274595442,"i":"SfsR","o":{)"
                 R"("s":"BTCUSD_200925","c":"TEST","S":"SELL","o":"TRAILING_STOP_MARKET","f":"GTC","q":"2",)"
                 R"("p":"0","ap":"0","sp":"9103.1","x":"NEW","X":"NEW","i":8888888,"l":"0","z":"0","L":"0",)"
                 R"("ma":"BTC","N":"BTC","n":"0","T":1591274595442,"t":0,"rp":"0","b":"0","a":"0","m":false,)"
                 R"("R":false,"wt":"CONTRACT_PRICE","ot":"TRAILING_STOP_MARKET","ps":"LONG","cp":false,)"
                 R"("AP":"9476.8","cr":"5.0","pP":false,"V":"EXPIRE_TAKER","pm":"OPPONENT","er":"0"}})");
             auto listed = symbols();
             listed.emplace("BTCUSD_200925", listed.at("BTCUSDT"));
             listed["BTCUSD_200925"].symbol = ent::CurrencyPair("BTC", "USD");
             auto update = ws::into_unified(event, listed, ent::Exchange::BinanceInverse);
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->symbol, ent::CurrencyPair("BTC", "USD"));
             EXPECT_EQ(update->exchange_order_id, "8888888");
             EXPECT_EQ(update->client_order_id, "TEST");
             EXPECT_EQ(update->side, OrderSide::Sell);
             EXPECT_EQ(update->order_type.kind(), OrderType::Kind::StopMarket);
             EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
             EXPECT_DOUBLE_EQ(update->size, 2);
             EXPECT_DOUBLE_EQ(update->filled_size, 0);
             EXPECT_DOUBLE_EQ(update->remain_size, 2);
             EXPECT_EQ(update->order_time, at(1591274595442));
             EXPECT_TRUE(update->is_hedge_mode); // a LONG position side
             EXPECT_EQ(update->exchange, ent::Exchange::BinanceInverse);
         }},
        // https://developers.binance.com/docs/derivatives/coin-margined-futures/user-data-streams/Event-Balance-and-Position-Update
        // (the comma missing after the last position's "ep" and the doubled one after its "bep" mended); the
        // stream reads only that the account changed and asks for positions over REST
        {"COIN-M ACCOUNT_UPDATE push",
         [] {
             auto event = read<ws::AccountUpdate>(
                 R"({"e":"ACCOUNT_UPDATE","E":1564745798939,"T":1564745798938,"i":"SfsR","a":{"m":"ORDER",)"
                 R"("B":[{"a":"BTC","wb":"122624.12345678","cw":"100.12345678","bc":"50.12345678"},)"
                 R"({"a":"ETH","wb":"1.00000000","cw":"0.00000000","bc":"-49.12345678"}],)"
                 R"("P":[{"s":"BTCUSD_200925","pa":"0","ep":"0.0","bep":"0.0","cr":"200","up":"0",)"
                 R"("mt":"isolated","iw":"0.00000000","ps":"BOTH"},{"s":"BTCUSD_200925","pa":"20","ep":"6563.6",)"
                 R"("bep":"6563.7","cr":"0","up":"2850.21200000","mt":"isolated","iw":"13200.70726908","ps":"LONG"},)"
                 R"({"s":"BTCUSD_200925","pa":"-10","ep":"6563.8","bep":"6563.6","cr":"-45.04000000",)"
                 R"("up":"-1423.15600000","mt":"isolated","iw":"6570.42511771","ps":"SHORT"}]}})");
             EXPECT_EQ(event.event_type, "ACCOUNT_UPDATE");
             EXPECT_EQ(event.event_time, 1564745798939u);
             EXPECT_EQ(event.transaction_time, 1564745798938u);
         }},
        // https://developers.binance.com/docs/derivatives/options-trading/user-data-streams/Event-Account-data
        // (the event inside the example's stream/data envelope): the account's equity, nothing per position
        {"options ACCOUNT_UPDATE push",
         [] {
             auto event = option_ws::read_account_event(
                 R"({"e":"ACCOUNT_UPDATE","E":1762914568643,"T":1762914568619,"eq":"10000371.61462086",)"
                 R"("aeq":"10000475.51032086","b":"10000475.51032086","m":"-103.89570000","u":"16.10430000",)"
                 R"("i":"32354.38562539","M":"6089.28766956"})");
             ASSERT_TRUE(event.has_value()) << event.error();
             ASSERT_TRUE(event->equity.has_value());
             EXPECT_EQ(event->event_time, 1762914568643u);
             EXPECT_EQ(event->equity->transaction_time, 1762914568619u);
             EXPECT_DOUBLE_EQ(event->equity->equity, 10000371.61462086);
             EXPECT_DOUBLE_EQ(event->equity->wallet_balance, 10000475.51032086);
             EXPECT_DOUBLE_EQ(event->equity->position_value, -103.8957);
             EXPECT_DOUBLE_EQ(event->equity->maintenance_margin, 6089.28766956);
             EXPECT_FALSE(event->lists_positions());
         }},
        // https://developers.binance.com/docs/derivatives/options-trading/user-data-streams/Event-Balance-and-Position-Update
        // (the comments dropped): a short of 0.1 contract
        {"options BALANCE_POSITION_UPDATE push",
         [] {
             auto event = option_ws::read_account_event(
                 R"({"e":"BALANCE_POSITION_UPDATE","E":1762917544216,"T":1762917544206,"m":"ORDER",)"
                 R"("B":[{"a":"USDT","b":"10000471.37940900","bc":"0"}],)"
                 R"("P":[{"s":"BTC-251123-126000-C","c":"-0.1000","p":"-120.00000000","a":"1200.00000000"}]})");
             ASSERT_TRUE(event.has_value()) << event.error();
             ASSERT_TRUE(event->balance_position.has_value());
             const auto& update = *event->balance_position;
             EXPECT_EQ(update.reason, "ORDER");
             EXPECT_EQ(update.transaction_time, std::optional<std::uint64_t>(1762917544206u));
             ASSERT_EQ(update.balances.size(), 1u);
             EXPECT_EQ(update.balances[0].asset, "USDT");
             EXPECT_DOUBLE_EQ(update.balances[0].balance, 10000471.379409);
             EXPECT_EQ(update.balances[0].change, std::optional<double>(0.0));
             ASSERT_EQ(update.positions.size(), 1u);
             EXPECT_EQ(update.positions[0].symbol, "BTC-251123-126000-C");
             EXPECT_DOUBLE_EQ(update.positions[0].quantity, -0.1);
             EXPECT_DOUBLE_EQ(update.positions[0].value, -120);
             EXPECT_DOUBLE_EQ(update.positions[0].average_price, 1200);
             // The positions the stream asks for over REST once an update lists some.
             EXPECT_TRUE(event->lists_positions());
         }},
        // https://developers.binance.com/docs/derivatives/option/user-data-streams/Event-Account-data (the
        // former version, which listed balances, greeks and positions; the trailing commas mended)
        {"options former ACCOUNT_UPDATE push",
         [] {
             auto event = read<option_ws::AccountUpdate>(
                 R"({"e":"ACCOUNT_UPDATE","E":1591696384141,"B":[{"b":"100007992.26053177","m":"0",)"
                 R"("u":"458.782655111111","U":200,"M":"-15452.328456","i":"-18852.328456","a":"USDT"}],)"
                 R"("G":[{"ui":"SOLUSDT","d":-33.2933905,"t":35.5926375,"g":-14.3023855,"v":-0.1929375}],)"
                 R"("P":[{"s":"SOL-220912-35-C","c":"-50","r":"-50","p":"-100","a":"2.2"}],"uid":1000006559949})");
             ASSERT_EQ(event.account_info.size(), 1u);
             EXPECT_EQ(event.account_info[0].margin_asset, "USDT");
             EXPECT_DOUBLE_EQ(event.account_info[0].asset_balance, 100007992.26053177);
             EXPECT_EQ(event.account_info[0].unrealized_pnl_long, std::optional<double>(200));
             ASSERT_EQ(event.option_data.size(), 1u);
             EXPECT_DOUBLE_EQ(event.option_data[0].delta, -33.2933905);
             // The positions the stream asks for over REST once an update lists some.
             ASSERT_EQ(event.positions_info.size(), 1u);
             EXPECT_EQ(event.positions_info[0].symbol, "SOL-220912-35-C");
             EXPECT_DOUBLE_EQ(event.positions_info[0].position_size, -50);
             EXPECT_DOUBLE_EQ(event.positions_info[0].avg_price, 2.2);
             EXPECT_EQ(event.id, 1000006559949u);
         }},
        // https://developers.binance.com/docs/derivatives/option/user-data-streams/Event-Order-update (the
        // missing comma after "m" mended)
        {"options ORDER_TRADE_UPDATE push",
         [] {
             auto event = read<option_ws::OrderChangesResp>(
                 R"({"e":"ORDER_TRADE_UPDATE","E":1657613775883,"o":[{"T":1657613342918,"t":1657613342918,)"
                 R"("s":"BTC-220930-18000-C","c":"","oid":"4611869636869226548","p":"1993","q":"1","stp":0,)"
                 R"("r":false,"po":true,"S":"PARTIALLY_FILLED","e":"0.1","ec":"199.3","f":"2","tif":"GTC",)"
                 R"("oty":"LIMIT","fi":[{"t":"20","p":"1993","q":"0.1","T":1657613774336,"m":"TAKER",)"
                 R"("f":"0.0002"}]}]})");
             ASSERT_EQ(event.payload.size(), 1u);
             ASSERT_TRUE(event.payload[0].trade_info.has_value());
             EXPECT_DOUBLE_EQ((*event.payload[0].trade_info)[0].order_mode_fee, 0.0002);
             vx_core::domain::exchanges::SymbolInfoMap listed;
             ent::market::UnifiedSymbolInfo info;
             info.symbol = ent::CurrencyPair("BTC", "USDT");
             listed.emplace("BTC-220930-18000-C", info);
             auto update = option_ws::into_unified(event, listed);
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->exchange_order_id, "4611869636869226548");
             EXPECT_EQ(update->client_order_id, "");
             EXPECT_EQ(update->side, OrderSide::Buy); // a positive quantity
             EXPECT_EQ(update->order_type, OrderType::limit());
             EXPECT_EQ(update->status, ent::order::OrderStatus::PartiallyFilled);
             EXPECT_DOUBLE_EQ(update->price, 1993);
             EXPECT_DOUBLE_EQ(update->size, 1);
             EXPECT_DOUBLE_EQ(update->filled_size, 0.1);
             EXPECT_DOUBLE_EQ(update->remain_size, 0.9);
             EXPECT_EQ(update->order_time, at(1657613342918));
             EXPECT_EQ(update->updated_time, at(1657613775883));
             EXPECT_EQ(update->exchange, ent::Exchange::BinanceOption);
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/user-data-streams/Event-Order-Update
        {"USD-M ORDER_TRADE_UPDATE push",
         [] {
             auto event = ws::read_futures_order_event(
                 R"({"e":"ORDER_TRADE_UPDATE","E":1568879465651,"T":1568879465650,"o":{"s":"BTCUSDT","c":"TEST",)"
                 R"("S":"SELL","o":"TRAILING_STOP_MARKET","f":"GTC","q":"0.001","p":"0","ap":"0","sp":"7103.04",)"
                 R"("x":"NEW","X":"NEW","i":8886774,"l":"0","z":"0","L":"0","N":"USDT","n":"0","T":1568879465650,)"
                 R"("t":0,"b":"0","a":"9.91","m":false,"R":false,"wt":"CONTRACT_PRICE","ot":"TRAILING_STOP_MARKET",)"
                 R"("ps":"LONG","cp":false,"AP":"7476.89","cr":"5.0","pP":false,"si":0,"ss":0,"rp":"0",)"
                 R"("V":"EXPIRE_TAKER","pm":"OPPONENT","gtd":0,"er":"0"}})");
             ASSERT_TRUE(event.has_value()) << event.error();
             auto update = ws::into_unified(*event, symbols(), ent::Exchange::BinanceLinear);
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->symbol, ent::CurrencyPair("BTC", "USDT"));
             EXPECT_EQ(update->exchange_order_id, "8886774");
             EXPECT_EQ(update->client_order_id, "TEST");
             EXPECT_EQ(update->side, OrderSide::Sell);
             EXPECT_EQ(update->order_type.kind(), OrderType::Kind::StopMarket);
             EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
             EXPECT_DOUBLE_EQ(update->size, 0.001);
             EXPECT_DOUBLE_EQ(update->filled_size, 0);
             EXPECT_EQ(update->order_time, at(1568879465650));
             EXPECT_EQ(update->updated_time, at(1568879465651));
             EXPECT_TRUE(update->is_hedge_mode); // a LONG position side
         }},
        // https://developers.binance.com/docs/derivatives/usds-margined-futures/user-data-streams/Event-Algo-Order-Update
        {"USD-M ALGO_UPDATE push",
         [] {
             auto event = ws::read_futures_order_event(
                 R"({"e":"ALGO_UPDATE","T":1750515742297,"E":1750515742303,"o":{"caid":"Q5xaq5EGKgXXa0fD7fs0Ip",)"
                 R"("aid":2148719,"at":"CONDITIONAL","o":"TAKE_PROFIT","s":"BNBUSDT","S":"SELL","ps":"BOTH",)"
                 R"("f":"GTC","q":"0.01","X":"CANCELED","ai":"","ap":"0.00000","aq":"0.00000","act":"0",)"
                 R"("tp":"750","p":"750","V":"EXPIRE_MAKER","wt":"CONTRACT_PRICE","pm":"NONE","cp":false,)"
                 R"("pP":false,"R":false,"tt":0,"gtd":0,"rm":"Reduce Only reject"}})");
             ASSERT_TRUE(event.has_value()) << event.error();
             auto listed = symbols();
             listed.emplace("BNBUSDT", listed.at("BTCUSDT"));
             listed["BNBUSDT"].symbol = ent::CurrencyPair("BNB", "USDT");
             auto update = ws::into_unified(*event, listed, ent::Exchange::BinanceLinear);
             ASSERT_TRUE(update.has_value()) << update.error().to_string();
             EXPECT_EQ(update->symbol, ent::CurrencyPair("BNB", "USDT"));
             EXPECT_EQ(update->exchange_order_id, "2148719");
             EXPECT_EQ(update->client_order_id, "Q5xaq5EGKgXXa0fD7fs0Ip");
             EXPECT_EQ(update->status, ent::order::OrderStatus::Cancelled);
             // A sell's take-profit waits for the price to rise to its trigger.
             EXPECT_EQ(update->order_type, OrderType::stop_limit(Direction::Up, 750));
             EXPECT_EQ(update->side, OrderSide::Sell);
             EXPECT_DOUBLE_EQ(update->size, 0.01);
             EXPECT_DOUBLE_EQ(update->price, 750);
             EXPECT_DOUBLE_EQ(update->filled_size, 0);
             EXPECT_EQ(update->order_time, at(1750515742297));
             EXPECT_EQ(update->updated_time, at(1750515742303));
             EXPECT_FALSE(update->is_hedge_mode);
         }},
    };
    return table;
}

TEST(BinanceDocumentedExamples, EveryExampleReadsIntoItsUnifiedRecord) {
    for (const Example& example : examples()) {
        SCOPED_TRACE(example.source);
        example.check();
    }
}

// Keys the docs mark as conditional or gone: an order reply without them
// (ACK-less fields, stop price only on stops, no buyer and seller order ids on
// trades) still reads, and a stop order comes back with its trigger.
TEST(BinanceDocumentedExamples, ConditionalKeysMayBeAbsent) {
    // The conditional fields list: "stopPrice" appears for the stop kinds.
    auto stop = read<spot::CreateOrderResult>(
        R"({"symbol":"BTCUSDT","orderId":30,"orderListId":-1,"clientOrderId":"s1","transactTime":1,)"
        R"("price":"0.00000000","origQty":"1.00000000","executedQty":"0","cummulativeQuoteQty":"0","status":"NEW",)"
        R"("timeInForce":"GTC","type":"STOP_LOSS","side":"SELL","stopPrice":"23500.00000000"})");
    auto order = models::to_unified_order(std::move(stop), ent::Exchange::BinanceSpot, "s1");
    EXPECT_EQ(order.order_type, OrderType::stop_market(Direction::Down, 23500));
    // Read back from orig, the trigger stays where it was.
    auto back = read<spot::CreateOrderResult>(vx_core::json::to_string(order.orig));
    EXPECT_EQ(models::to_unified_order(std::move(back), ent::Exchange::BinanceSpot, "s1").order_type,
              OrderType::stop_market(Direction::Down, 23500));
    // A margin cancel of a buy take-profit limit.
    auto cancel = read<margin::CancelOrderResult>(
        R"({"symbol":"BNBUSDT","isIsolated":false,"orderId":"28","origClientOrderId":"msXkySR3u5uYwpvRMFsi3u",)"
        R"("clientOrderId":"6gCrw2kRUAF9CvJDGP16IP","price":"1.00000000","origQty":"10.00000000",)"
        R"("executedQty":"8.00000000","cummulativeQuoteQty":"8.00000000","status":"CANCELED",)"
        R"("timeInForce":"GTC","type":"TAKE_PROFIT_LIMIT","side":"BUY","stopPrice":"1.1"})");
    EXPECT_EQ(models::to_unified_order(std::move(cancel), ent::Exchange::BinanceSpotMargin, "x").order_type,
              OrderType::stop_limit(Direction::Down, 1.1));
    // An execution report of a market order that never rested: no "W".
    auto report = read<ws::OrderUpdate>(
        R"({"e":"executionReport","E":1499405658658,"s":"ETHBTC","c":"c1","S":"SELL","o":"STOP_LOSS_LIMIT",)"
        R"("f":"GTC","q":"1.00000000","p":"0.09","P":"0.1","F":"0.00000000","g":-1,"C":"","x":"TRADE",)"
        R"("X":"FILLED","r":"NONE","i":7,"l":"1","z":"1","L":"0.09","n":"0","N":"BNB","T":1499405658657,)"
        R"("t":5,"w":false,"m":false,"O":1499405658657,"Z":"0.09","Y":"0.09","Q":"0"})");
    auto unified = ws::into_unified(report, symbols(), ent::Exchange::BinanceSpot);
    ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
    // It traded: it triggered, and filled as the limit order it became.
    EXPECT_EQ(unified->order_type, OrderType::limit());
    EXPECT_EQ(unified->status, ent::order::OrderStatus::Filled);
}

// Binance's documented executionReport
// (https://developers.binance.com/docs/binance-spot-api-docs/user-data-stream#order-update) as a stop's
// steps: the fields a step changes are given, the rest are the example's. A
// stop is NEW while it waits and NEW again once it triggered, told apart only
// by "w" (on the book) and "W" (there once it has worked); its fill keeps
// the stop's own "o".
struct StopStep {
    const char* name;
    const char* type;   // "o"
    const char* side;   // "S"
    const char* price;  // "p"
    const char* execution;  // "x"
    const char* status;     // "X"
    const char* last;       // "l" and "z": one fill, whole
    const char* last_price; // "L"
    const char* quote;      // "Z"
    bool on_book;           // "w"
    const char* working_time; // ,"W":.. or nothing
    OrderType unified_type;
    ent::order::OrderStatus unified_status;
    double unified_price;
};

std::string stop_report(const StopStep& c) {
    return std::string(R"({"e":"executionReport","E":1499405658658,"s":"ETHBTC","c":"mUvoqJxFIILMdfAW5iGSOW",)") +
           R"("S":")" + c.side + R"(","o":")" + c.type + R"(","f":"GTC","q":"1.00000000","p":")" + c.price +
           R"(","P":"0.10000000","F":"0.00000000","g":-1,"C":"","x":")" + c.execution + R"(","X":")" + c.status +
           R"(","r":"NONE","i":4293153,"l":")" + c.last + R"(","z":")" + c.last + R"(","L":")" + c.last_price +
           R"(","n":"0","N":null,"T":1499405658657,"t":-1,"I":8641984,"w":)" + (c.on_book ? "true" : "false") +
           R"(,"m":false,"M":false,"O":1499405658657,"Z":")" + c.quote +
           R"(","Y":"0.00000000","Q":"0.00000000")" + c.working_time + R"(,"V":"NONE"})";
}

TEST(BinanceDocumentedExamples, SpotStopStepsAreToldAsTheFuturesMarketsTellTheirs) {
    using S = ent::order::OrderStatus;
    const char* none = "";
    const char* worked = R"(,"W":1499405658700)";
    const StopStep cases[] = {
        {"a sell stop-loss waiting", "STOP_LOSS", "SELL", "0.00000000", "NEW", "NEW", "0.00000000", "0.00000000",
         "0.00000000", false, none, OrderType::stop_market(Direction::Down, 0.1), S::Untriggered, 0},
        {"a buy stop-loss waiting waits for a rise", "STOP_LOSS", "BUY", "0.00000000", "NEW", "NEW", "0.00000000",
         "0.00000000", "0.00000000", false, none, OrderType::stop_market(Direction::Up, 0.1), S::Untriggered, 0},
        {"a sell take-profit limit waiting", "TAKE_PROFIT_LIMIT", "SELL", "0.11000000", "NEW", "NEW",
         "0.00000000", "0.00000000", "0.00000000", false, none, OrderType::stop_limit(Direction::Up, 0.1),
         S::Untriggered, 0.11},
        {"a stop-loss triggered, on the book", "STOP_LOSS", "SELL", "0.00000000", "NEW", "NEW", "0.00000000",
         "0.00000000", "0.00000000", true, worked, OrderType::market(), S::Triggered, 0},
        {"a stop-loss limit triggered, resting", "STOP_LOSS_LIMIT", "SELL", "0.09900000", "NEW", "NEW",
         "0.00000000", "0.00000000", "0.00000000", true, worked, OrderType::limit(), S::Triggered, 0.099},
        // Filled at once: no longer on the book, and perhaps never told it was.
        {"a stop-loss filled at its fill's price", "STOP_LOSS", "SELL", "0.00000000", "TRADE", "FILLED",
         "1.00000000", "0.09870000", "0.09870000", false, none, OrderType::market(), S::Filled, 0.0987},
        {"a stop-loss limit filled in part", "STOP_LOSS_LIMIT", "SELL", "0.09900000", "TRADE", "PARTIALLY_FILLED",
         "0.40000000", "0.09950000", "0.03980000", true, worked, OrderType::limit(), S::PartiallyFilled, 0.0995},
        // Cancelled while it waited: still the stop it was.
        {"a stop-loss cancelled before its trigger", "STOP_LOSS", "SELL", "0.00000000", "CANCELED", "CANCELED",
         "0.00000000", "0.00000000", "0.00000000", false, none, OrderType::stop_market(Direction::Down, 0.1),
         S::Cancelled, 0},
        {"a stop-loss limit cancelled after its trigger", "STOP_LOSS_LIMIT", "SELL", "0.09900000", "CANCELED",
         "CANCELED", "0.00000000", "0.00000000", "0.00000000", false, worked, OrderType::limit(), S::Cancelled,
         0.099},
        // Orders that are no stops are as they were.
        {"a limit order", "LIMIT", "BUY", "0.10264410", "NEW", "NEW", "0.00000000", "0.00000000", "0.00000000", true,
         worked, OrderType::limit(), S::Created, 0.1026441},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto report = read<ws::OrderUpdate>(stop_report(c));
        auto unified = ws::into_unified(report, symbols(), ent::Exchange::BinanceSpot);
        ASSERT_TRUE(unified.has_value()) << unified.error().to_string();
        EXPECT_EQ(unified->order_type, c.unified_type);
        EXPECT_EQ(unified->status, c.unified_status);
        EXPECT_DOUBLE_EQ(unified->price, c.unified_price);
        // Margin's executionReport is the same push.
        auto margin_update = ws::into_unified(report, symbols(), ent::Exchange::BinanceSpotMargin);
        ASSERT_TRUE(margin_update.has_value());
        EXPECT_EQ(margin_update->order_type, c.unified_type);
        EXPECT_EQ(margin_update->status, c.unified_status);
    }
}

// The order query tells the same steps by "isWorking" and "executedQty"
// (https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints, Query order; its
// example with a stop's fields).
TEST(BinanceDocumentedExamples, SpotStopQueriedIsToldAsItsReportIs) {
    using S = ent::order::OrderStatus;
    struct Case {
        const char* name;
        const char* status;
        const char* executed;
        const char* quote;
        bool working;
        OrderType type;
        S unified_status;
    };
    const Case cases[] = {
        {"waiting", "NEW", "0.0", "0.0", false, OrderType::stop_market(Direction::Down, 0.09), S::Untriggered},
        {"triggered", "NEW", "0.0", "0.0", true, OrderType::market(), S::Triggered},
        {"filled", "FILLED", "1.0", "0.0895", false, OrderType::market(), S::Filled},
        {"cancelled while waiting", "CANCELED", "0.0", "0.0", false, OrderType::stop_market(Direction::Down, 0.09),
         S::Cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = read<spot::GetOrderResult>(
            std::string(R"({"symbol":"LTCBTC","orderId":1,"orderListId":-1,"clientOrderId":"myOrder1",)") +
            R"("price":"0.0","origQty":"1.0","executedQty":")" + c.executed + R"(","cummulativeQuoteQty":")" +
            c.quote + R"(","status":")" + c.status + R"(","timeInForce":"GTC","type":"STOP_LOSS","side":"SELL",)" +
            R"("stopPrice":"0.09","icebergQty":"0.0","time":1499827319559,"updateTime":1499827319559,)" +
            R"("isWorking":)" + (c.working ? "true" : "false") + R"(,"workingTime":)" +
            (c.working ? "1499827319600" : "-1") + R"(,"origQuoteOrderQty":"0.000000",)" +
            R"("selfTradePreventionMode":"NONE"})");
        auto update = models::order_update_of(std::move(record), ent::Exchange::BinanceSpot,
                                              ent::CurrencyPair("LTC", "BTC"));
        ASSERT_TRUE(update.has_value()) << update.error().to_string();
        EXPECT_EQ(update->order_type, c.type);
        EXPECT_EQ(update->status, c.unified_status);
    }
}

} // namespace
