// Zoomex's own example replies, as its API documentation shows them
// (the official docs repository zoomexglobal/docs-legacy, which documents the
// OpenAPI v1 paths these clients use), read through the connector's readers
// and conversions. Each row names the page it comes from.

#include <gtest/gtest.h>

#include <string>

#include "kit/testing/documented_examples.hpp"
#include "zoomex/common/models.hpp"
#include "zoomex/common/rest.hpp"
#include "zoomex/inverse/rest/models.hpp"
#include "zoomex/inverse/rest/client.hpp"
#include "zoomex/linear/rest/client.hpp"
#include "zoomex/linear/rest/models.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace zm = vx_exchanges::zoomex::models;
namespace lm = vx_exchanges::zoomex::linear::rest::models;
namespace im = vx_exchanges::zoomex::inverse::rest::models;
namespace rest = vx_exchanges::zoomex::rest;

using LinearClient = vx_exchanges::zoomex::linear::rest::client::Client;
using InverseClient = vx_exchanges::zoomex::inverse::rest::client::Client;
using vx_exchanges::kit::testing::DocumentedExample;
using vx_exchanges::kit::testing::read_example;

rest::RestCore core(vx_exchanges::zoomex::API api, ent::Exchange exchange) {
    rest::Credentials credentials;
    credentials.environment = vx_exchanges::zoomex::Environment::Testnet;
    credentials.api_key = "key";
    credentials.api_secret = "secret";
    auto made = rest::RestCore::make(api, exchange, "test", std::move(credentials));
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
}

TEST(ZoomexDocumentedExamples, EveryRecordTheConnectorReads) {
    const auto linear = core(vx_exchanges::zoomex::API::LinearContract, ent::Exchange::ZoomexLinear);
    const auto inverse = core(vx_exchanges::zoomex::API::InverseContract, ent::Exchange::ZoomexInverse);
    const DocumentedExample examples[] = {
        {"docs-legacy inverse_perpetual/_market_data.md, Query Symbol (GET /public/v1/symbols)", R"json({"ret_code":0,"ret_msg":"OK","ext_code":"","ext_info":"","result":[{"name":"BTCUSD","alias":"BTCUSD","status":"Trading","base_currency":"BTC","quote_currency":"USD","price_scale":2,"taker_fee":"0.00075","maker_fee":"-0.00025","funding_interval":480,"leverage_filter":{"min_leverage":1,"max_leverage":100,"leverage_step":"0.01"},"price_filter":{"min_price":"0.5","max_price":"999999.5","tick_size":"0.5"},"lot_size_filter":{"max_trading_qty":1000000,"min_trading_qty":1,"qty_step":1,"post_only_max_trading_qty":"5000000"}},{"name":"EOSUSD","alias":"EOSUSD","status":"Trading","base_currency":"EOS","quote_currency":"USD","price_scale":3,"taker_fee":"0.00075","maker_fee":"-0.00025","funding_interval":480,"leverage_filter":{"min_leverage":1,"max_leverage":50,"leverage_step":"0.01"},"price_filter":{"min_price":"0.001","max_price":"1999.999","tick_size":"0.001"},"lot_size_filter":{"max_trading_qty":1000000,"min_trading_qty":1,"qty_step":1,"post_only_max_trading_qty":"5000000"}},{"name":"BTCUSDT","alias":"BTCUSDT","status":"Trading","base_currency":"BTC","quote_currency":"USDT","price_scale":2,"taker_fee":"0.00075","maker_fee":"-0.00025","funding_interval":480,"leverage_filter":{"min_leverage":1,"max_leverage":100,"leverage_step":"0.01"},"price_filter":{"min_price":"0.5","max_price":"999999.5","tick_size":"0.5"},"lot_size_filter":{"max_trading_qty":100,"min_trading_qty":0.001,"qty_step":0.001,"post_only_max_trading_qty":"500"}},{"name":"BTCUSDM22","alias":"BTCUSD0624","status":"Trading","base_currency":"BTC","quote_currency":"USD","price_scale":2,"taker_fee":"0.00075","maker_fee":"-0.00025","funding_interval":480,"leverage_filter":{"min_leverage":1,"max_leverage":100,"leverage_step":"0.01"},"price_filter":{"min_price":"0.5","max_price":"999999.5","tick_size":"0.5"},"lot_size_filter":{"max_trading_qty":1000000,"min_trading_qty":1,"qty_step":1,"post_only_max_trading_qty":"5000000"}}],"time_now":"1615801223.589808"})json",
         [&](std::string_view text) {
             // One catalogue for both markets: each reads every entry.
             auto list = read_example<zm::Response<std::vector<lm::SymbolInfoResult>>>(text).result;
             ASSERT_EQ(list.size(), 4u);
             const auto map = lm::into_unified(list);
             ASSERT_TRUE(map.contains("BTCUSDT"));
             const auto& info = map.at("BTCUSDT");
             EXPECT_EQ(info.symbol, ent::CurrencyPair("BTC", "USDT"));
             EXPECT_EQ(info.tick_size, 0.5);
             EXPECT_EQ(info.price_precision, 1);
             EXPECT_EQ(info.quantity_precision, 3);
             auto inverse_list = read_example<zm::Response<std::vector<im::SymbolInfoResult>>>(text).result;
             ASSERT_EQ(inverse_list.size(), 4u);
             EXPECT_EQ(inverse_list[1].name, "EOSUSD");
             EXPECT_EQ(inverse_list[1].price_filter.tick_size, "0.001");
         }},
        {"docs-legacy inverse_perpetual/_wallet_data.md, Get Wallet Balance", R"json({"ret_code":0,"ret_msg":"OK","ext_code":"","ext_info":"","result":{"BTC":{"equity":1002,"available_balance":999.99987471,"used_margin":0.00012529,"order_margin":0.00012529,"position_margin":0,"occ_closing_fee":0,"occ_funding_fee":0,"wallet_balance":1000,"realised_pnl":0,"unrealised_pnl":2,"cum_realised_pnl":0,"given_cash":0,"service_cash":0}},"time_now":"1578284274.816029","rate_limit_status":98,"rate_limit_reset_ms":1580885703683,"rate_limit":100})json",
         [&](std::string_view text) {
             auto balances = zm::into_unified(read_example<zm::Response<zm::BalanceMap>>(text).result,
                                              ent::Exchange::ZoomexInverse);
             ASSERT_EQ(balances.size(), 1u);
             EXPECT_EQ(balances[0].coin, "BTC");
             EXPECT_EQ(balances[0].wallet_balance, 1000.0);
             EXPECT_EQ(balances[0].available_balance, 999.99987471);
         }},
        {"docs-legacy linear_perpetual/_account_data.md, Place Active Order", R"json({"ret_code":0,"ret_msg":"OK","ext_code":"","ext_info":"","result":{"order_id":"a6c64aa0-c80b-4865-ae35-99be5fab3535","user_id":533285,"symbol":"MANAUSDT","side":"Sell","order_type":"Limit","price":0.8,"qty":100,"time_in_force":"GoodTillCancel","order_status":"Created","last_exec_price":0,"cum_exec_qty":0,"cum_exec_value":0,"cum_exec_fee":0,"reduce_only":false,"close_on_trigger":false,"order_link_id":"Mactive001","created_time":"2022-06-22T01:46:11Z","updated_time":"2022-06-22T01:46:11Z","take_profit":0.65,"stop_loss":0.99,"tp_trigger_by":"MarkPrice","sl_trigger_by":"LastPrice","position_idx":2},"time_now":"1655862371.660491","rate_limit_status":99,"rate_limit_reset_ms":1655862371657,"rate_limit":100})json",
         [&](std::string_view text) {
             auto order = linear.unified_order(read_example<zm::Response<lm::CreateOrderResult>>(text).result);
             EXPECT_EQ(order.exchange_order_id, ent::order::ExchangeOrderId("a6c64aa0-c80b-4865-ae35-99be5fab3535"));
             EXPECT_EQ(order.client_order_id, ent::order::ClientOrderId("Mactive001"));
             EXPECT_EQ(order.symbol, "MANAUSDT");
             EXPECT_EQ(order.side, ent::order::OrderSide::Sell);
             EXPECT_EQ(order.price, 0.8);
             EXPECT_EQ(order.quantity, 100.0);
             EXPECT_EQ(order.order_type, ent::order::OrderType::limit());
             EXPECT_EQ(order.exchange, ent::Exchange::ZoomexLinear);
         }},
        {"docs-legacy linear_perpetual/_account_data.md, Get Active Order", R"json({"ret_code":0,"ret_msg":"OK","ext_code":"","ext_info":"","result":{"current_page":1,"data":[{"order_id":"a6c64aa0-c80b-4865-ae35-99be5fab3535","user_id":533285,"symbol":"MANAUSDT","side":"Sell","order_type":"Limit","price":0.8,"qty":100,"time_in_force":"GoodTillCancel","order_status":"Filled","last_exec_price":0.8315,"cum_exec_qty":100,"cum_exec_value":83.15,"cum_exec_fee":0.04989,"reduce_only":false,"close_on_trigger":false,"order_link_id":"Mactive001","created_time":"2022-06-22T01:46:11Z","updated_time":"2022-06-22T01:46:11Z","take_profit":0.65,"stop_loss":0.99,"tp_trigger_by":"MarkPrice","sl_trigger_by":"LastPrice"}]},"time_now":"1655862613.007213","rate_limit_status":598,"rate_limit_reset_ms":1655862613003,"rate_limit":600})json",
         [&](std::string_view text) {
             auto page = read_example<zm::Response<lm::GetOrderResult>>(text).result;
             ASSERT_EQ(page.data.size(), 1u);
             auto order = linear.unified_order(page.data[0]);
             EXPECT_EQ(order.exchange_order_id, ent::order::ExchangeOrderId("a6c64aa0-c80b-4865-ae35-99be5fab3535"));
             EXPECT_EQ(order.quantity, 100.0);
             EXPECT_EQ(page.data[0].cum_exec_qty, 100.0);
             EXPECT_EQ(page.data[0].order_status, "Filled");
             // As the state a trader asks for after its order stream was down.
             auto state = rest::order_update(page.data[0], LinearClient::progress_of(page.data[0]),
                                             ent::CurrencyPair("MANA", "USDT"), ent::Exchange::ZoomexLinear);
             ASSERT_TRUE(state.has_value()) << state.error().message();
             EXPECT_EQ(state->status, ent::order::OrderStatus::Filled);
             EXPECT_EQ(state->filled_size, 100.0);
             EXPECT_EQ(state->remain_size, 0.0);
             EXPECT_EQ(state->client_order_id, "Mactive001");
             EXPECT_EQ(state->order_time, *vx_core::utils::time::parse_rfc3339("2022-06-22T01:46:11Z"));
         }},
        // The page's example has a comma after the last member (not JSON); it is read without it.
        {"docs-legacy linear_perpetual/_account_data.md, Cancel Active Order", R"json({"ret_code":0,"ret_msg":"OK","ext_code":"","ext_info":"","result":{"order_id":"bd1844f-f3c0-4e10-8c25-10fea03763f6"},"time_now":"1575112681.814760","rate_limit_status":98,"rate_limit_reset_ms":1580885703683,"rate_limit":100})json",
         [&](std::string_view text) {
             EXPECT_EQ(read_example<zm::Response<zm::CancelOrderResult>>(text).result.order_id,
                       "bd1844f-f3c0-4e10-8c25-10fea03763f6");
         }},
        {"docs-legacy inverse_perpetual/_account_data.md, Place Active Order", R"json({"ret_code":0,"ret_msg":"OK","ext_code":"","ext_info":"","result":{"user_id":533285,"order_id":"a1904030-f99c-4e35-9217-111591f08493","symbol":"BTCUSD","side":"Buy","order_type":"Limit","price":20010,"qty":200,"time_in_force":"GoodTillCancel","order_status":"Created","last_exec_time":0,"last_exec_price":0,"leaves_qty":200,"cum_exec_qty":0,"cum_exec_value":0,"cum_exec_fee":0,"reject_reason":"EC_NoError","order_link_id":"","created_at":"2022-06-20T06:56:22.070Z","updated_at":"2022-06-20T06:56:22.070Z","take_profit":"22000.00","stop_loss":"19000.00","tp_trigger_by":"MarkPrice","sl_trigger_by":"MarkPrice"},"time_now":"1655708182.071362","rate_limit_status":99,"rate_limit_reset_ms":1655708182068,"rate_limit":100})json",
         [&](std::string_view text) {
             auto order = inverse.unified_order(read_example<zm::Response<im::CreateOrderResult>>(text).result);
             EXPECT_EQ(order.exchange_order_id, ent::order::ExchangeOrderId("a1904030-f99c-4e35-9217-111591f08493"));
             EXPECT_EQ(order.price, 20010.0);
             EXPECT_EQ(order.quantity, 200.0);
             EXPECT_EQ(order.side, ent::order::OrderSide::Buy);
             EXPECT_EQ(order.time_in_force, ent::order::TimeInForce::GTC);
         }},
        {"docs-legacy inverse_perpetual/_account_data.md, Get Active Order", R"json({"ret_code":0,"ret_msg":"OK","ext_code":"","ext_info":"","result":{"data":[{"user_id":533285,"position_idx":0,"order_status":"New","symbol":"BTCUSD","side":"Buy","order_type":"Limit","price":"20010","qty":"200","time_in_force":"GoodTillCancel","order_link_id":"","order_id":"a1904030-f99c-4e35-9217-111591f08493","created_at":"2022-06-20T06:56:22.070Z","updated_at":"2022-06-20T06:56:22.075Z","leaves_qty":"200","leaves_value":"0.009995","cum_exec_qty":"0","cum_exec_value":"0","cum_exec_fee":"0","reject_reason":"EC_NoError","take_profit":"22000.0000","stop_loss":"19000.0000","tp_trigger_by":"MarkPrice","sl_trigger_by":"MarkPrice"}],"cursor":"/oIljKFOerbXfuWAmnc33qCc1649q+xLuuagMYyoYh6pV+BShVJ8ph439Xw8ywSp"},"time_now":"1655708401.042813","rate_limit_status":599,"rate_limit_reset_ms":1655708401039,"rate_limit":600})json",
         [&](std::string_view text) {
             auto page = read_example<zm::Response<im::GetOrderResult>>(text).result;
             ASSERT_EQ(page.data.size(), 1u);
             auto order = inverse.unified_order(page.data[0]);
             EXPECT_EQ(order.price, 20010.0);
             EXPECT_EQ(order.quantity, 200.0);
             EXPECT_EQ(page.data[0].leaves_quantity, 200.0);
             EXPECT_EQ(page.data[0].take_profit, 22000.0);
             EXPECT_EQ(page.data[0].tp_trigger_by, ent::order::TriggerByType::MarkPrice);
             auto state = rest::order_update(page.data[0], InverseClient::progress_of(page.data[0]),
                                             ent::CurrencyPair("BTC", "USD"), ent::Exchange::ZoomexInverse);
             ASSERT_TRUE(state.has_value()) << state.error().message();
             EXPECT_EQ(state->status, ent::order::OrderStatus::Created);
             EXPECT_EQ(state->size, 200.0);
             EXPECT_EQ(state->remain_size, 200.0);
             EXPECT_EQ(state->order_time, *vx_core::utils::time::parse_rfc3339("2022-06-20T06:56:22.070Z"));
         }},
        {"docs-legacy inverse_perpetual/_account_data.md, Cancel Active Order", R"json({"ret_code":0,"ret_msg":"OK","ext_code":"","ext_info":"","result":{"user_id":533285,"order_id":"bab79185-7759-48f3-a5f4-206808b6f1ec","symbol":"BTCUSD","side":"Buy","order_type":"Limit","price":19500,"qty":100,"time_in_force":"GoodTillCancel","order_status":"New","last_exec_time":1655711524.37661,"last_exec_price":0,"leaves_qty":100,"cum_exec_qty":0,"cum_exec_value":0,"cum_exec_fee":0,"reject_reason":"EC_NoError","order_link_id":"IPBTC00001","created_at":"2022-06-20T07:52:04.376Z","updated_at":"2022-06-20T07:54:35.339Z","take_profit":"","stop_loss":"","tp_trigger_by":"","sl_trigger_by":""},"time_now":"1655711675.340162","rate_limit_status":99,"rate_limit_reset_ms":1655711675338,"rate_limit":100})json",
         [&](std::string_view text) {
             EXPECT_EQ(read_example<zm::Response<zm::CancelOrderResult>>(text).result.order_id,
                       "bab79185-7759-48f3-a5f4-206808b6f1ec");
             // The same order record as the placement reply gives it: an order
             // that has traded ("last_exec_time" in seconds with a fraction)
             // and has no take-profit nor stop-loss (blank texts).
             auto order = read_example<zm::Response<im::CreateOrderResult>>(text).result;
             EXPECT_EQ(order.last_exec_time, 1655711524.37661);
             EXPECT_FALSE(order.take_profit);
             EXPECT_FALSE(order.stop_loss);
             EXPECT_FALSE(order.tp_trigger_by);
             EXPECT_FALSE(order.sl_trigger_by);
             EXPECT_EQ(inverse.unified_order(order).client_order_id, ent::order::ClientOrderId("IPBTC00001"));
         }},
    };
    vx_exchanges::kit::testing::check_examples(examples);
}

} // namespace
