#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "bybit/copy_trade/rest/client.hpp"
#include "bybit/tests/rest/fake_bybit_support.hpp"
#include "vx_core/json/json.hpp"

// The copy-trading connector's construction against the fake exchange: its
// symbol list and the cache; its orders (closing the filled opening orders
// first), positions and balance; its records.

namespace {

using namespace bybit_test;
using vx_exchanges::bybit::copy_trade::rest::client::Client;
using vx_exchanges::kit::testing::matches;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
namespace copy_models = vx_exchanges::bybit::copy_trade::rest::models;

using CopyTradeConstructionTest = FakeBybitTest;

constexpr std::string_view kKeyName = "bybit-v3-rest_api-testnet.bybit.com_symbol_info";

TEST_F(CopyTradeConstructionTest, FetchesTheListOnceAndStoresIt) {
    auto first = run(Client::create(config()));
    ASSERT_TRUE(first.has_value()) << first.error();
    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], {"GET", "/contract/v3/public/copytrading/symbol/list", {}, std::nullopt}));
    EXPECT_EQ(header_of(sent[0], "X-BAPI-RECV-WINDOW"), "15000");
    EXPECT_EQ(sent[0].as_object().at("signature_ok"), true);

    const auto stored = cache->get(std::string(kKeyName)).value();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->starts_with(R"({"list":[{"symbol":"BTCUSDT","baseCurrency":"BTC")")) << *stored;
    EXPECT_EQ(vx_core::json::from_str<copy_models::GetFuturesSymbolResult>(*stored)->list.size(), 2u);

    const Client& client = **first;
    EXPECT_EQ(client.client_id(), "bybit-v3");
    EXPECT_EQ(client.exchange(), ent::Exchange::BybitCopyTrade);
    EXPECT_EQ(client.symbol_records().size(), 2u);
    const auto& btc = client.unified_symbols().at("BTCUSDT");
    EXPECT_EQ(btc.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(btc.exchange, ent::Exchange::BybitLinear);
    EXPECT_EQ(btc.price_precision, 1);
    EXPECT_EQ(btc.quantity_precision, 3);
    EXPECT_EQ(btc.tick_size, 0.5);

    auto second = run(Client::create(config()));
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ((*second)->unified_symbols(), client.unified_symbols());
    EXPECT_EQ((*second)->symbol_records(), client.symbol_records());
}

TEST_F(CopyTradeConstructionTest, AFeeThatIsNoNumberStillBuildsTheClient) {
    script("/contract/v3/public/copytrading/symbol/list",
           {{"raw", R"({"retCode":0,"retMsg":"OK","result":{"list":[{"symbol":"BTCUSDT","baseCurrency":"BTC",)"
                    R"("quoteCurrency":"USDT","priceScale":"2","takerFee":"-","makerFee":"tiered",)"
                    R"("leverageFilter":{"minLeverage":"1","maxLeverage":"100"},)"
                    R"("priceFilter":{"minPrice":"0.5","maxPrice":"999999","tickSize":"0.5"},)"
                    R"("lotSizeFilter":{"maxOrderQty":"100","minOrderQty":"0.001","qtyStep":"0.001"},)"
                    R"("fundingInterval":"varies"}]}})"}});
    auto client = run(Client::create(config()));
    ASSERT_TRUE(client.has_value()) << client.error();
    EXPECT_EQ((*client)->symbol_records().at("BTCUSDT").maker_fee, "tiered");
    EXPECT_EQ((*client)->unified_symbols().at("BTCUSDT").tick_size, 0.5);
}

TEST_F(CopyTradeConstructionTest, FailuresLeaveTheCacheAlone) {
    auto demo = run(Client::create(config(ent::Environment::Demo)));
    ASSERT_FALSE(demo.has_value());
    EXPECT_EQ(demo.error().message(), "not implemented: Demo environment is not supported on Bybit");
    EXPECT_TRUE(requests().empty());

    script("/contract/v3/public/copytrading/symbol/list", {{"raw", R"({"retCode":0,"retMsg":"OK","result":[]})"}});
    auto unreadable = run(Client::create(config()));
    ASSERT_FALSE(unreadable.has_value());
    const auto* error = unreadable.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), ExchangeErrorKind::ParsingError);
    EXPECT_TRUE(error->message().starts_with("Unable to parse symbol info: Error(\"invalid length 0"))
        << error->message();
    EXPECT_FALSE(cache->get(std::string(kKeyName)).value().has_value());

    ASSERT_TRUE(cache->insert(std::string(kKeyName), R"({"list":[{"symbol":1}]})").has_value());
    fake().command({{"cmd", "clear_requests"}});
    auto cached_bad = run(Client::create(config()));
    ASSERT_FALSE(cached_bad.has_value());
    EXPECT_TRUE(requests().empty());
}

using CopyTradeOperationsTest = FakeBybitTest;

ent::order::OrderRequest eth_order(ent::order::OrderType type, double quantity, double price = 1500) {
    ent::order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("ETH", "USDT");
    request.order_type = type;
    request.quantity = quantity;
    request.price = price;
    return request;
}

std::vector<boost::json::value> sent_to(const boost::json::array& recorded, std::string_view path) {
    std::vector<boost::json::value> out;
    for (const auto& request : recorded)
        if (path_of(request) == path)
            out.push_back(request);
    return out;
}

constexpr std::string_view kCreate = "/contract/v3/private/copytrading/order/create";
constexpr std::string_view kClose = "/contract/v3/private/copytrading/order/close";

// Placing first closes every filled opening order of the symbol and sends
// only what is left of the quantity.
TEST_F(CopyTradeOperationsTest, PlacingClosesTheFilledOpeningOrdersFirst) {
    auto client = run(Client::create(config()));
    ASSERT_TRUE(client.has_value()) << client.error();
    const auto market = ent::order::OrderType::market();

    // A filled opening order of 1, then a request for 1.5: one close, then 0.5.
    ASSERT_TRUE(run((*client)->place_order(eth_order(market, 1))).has_value());
    const auto filled = fake().command({{"cmd", "copy_orders"}}).at("orders").as_array().at(0).as_object();
    fake().command({{"cmd", "clear_requests"}});
    auto placed = run((*client)->place_order(eth_order(market, 1.5)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    auto closes = sent_to(requests(), kClose);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(matches(closes[0], {"POST", std::string(kClose), {},
                                    parse(fmt::format(R"({{"parentOrderId":"{}","symbol":"ETHUSDT"}})",
                                                      filled.at("orderId").as_string().c_str()))}));
    auto creates = sent_to(requests(), kCreate);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_TRUE(matches(creates[0], {"POST", std::string(kCreate), {},
                                     parse(R"({"orderType":"Market","qty":"0.5","side":"Buy","symbol":"ETHUSDT"})")}));

    // The 0.5 now fills; a request for exactly that only closes.
    fake().command({{"cmd", "clear_requests"}});
    auto only_closed = run((*client)->unified_create_order(eth_order(market, 0.5)));
    ASSERT_TRUE(only_closed.has_value()) << only_closed.error();
    EXPECT_EQ(only_closed->exchange_order_id.value, "ClosePosition");
    EXPECT_EQ(only_closed->client_order_id.value, "ClosePosition");
    EXPECT_EQ(only_closed->exchange, ent::Exchange::BybitCopyTrade);
    EXPECT_EQ(only_closed->orig, parse(R"({"orderId":"","orderLinkId":""})"));
    EXPECT_EQ(sent_to(requests(), kClose).size(), 1u);
    EXPECT_TRUE(sent_to(requests(), kCreate).empty());

    // Closing more than asked for fails after the closes went out.
    ASSERT_TRUE(run((*client)->place_order(eth_order(market, 1))).has_value());
    auto too_much = run((*client)->place_order(eth_order(market, 0.5)));
    ASSERT_FALSE(too_much.has_value());
    EXPECT_EQ(too_much.error().message(),
              "Closed position qty is larger than input quantity so invalid qty, input_qty: 0.5, "
              "closed_position_qty: 1.0");
}

// Closed quantities are sums of decimal texts: 0.1 and 0.2 close an order of
// 0.3 (not 0.30000000000000004 against 0.3), so nothing more is sent.
TEST_F(CopyTradeOperationsTest, ClosedQuantitiesMatchWithinHalfAStep) {
    auto client = run(Client::create(config()));
    ASSERT_TRUE(client.has_value()) << client.error();
    const auto market = ent::order::OrderType::market();
    const auto limit = ent::order::OrderType::limit();
    ASSERT_TRUE(run((*client)->place_order(eth_order(limit, 0.1))).has_value());
    ASSERT_TRUE(run((*client)->place_order(eth_order(limit, 0.2))).has_value());
    fake().command({{"cmd", "fill_copy_orders"}});
    fake().command({{"cmd", "clear_requests"}});
    auto closed = run((*client)->place_order(eth_order(market, 0.3)));
    ASSERT_TRUE(closed.has_value()) << closed.error();
    EXPECT_EQ(closed->exchange_order_id.value, "ClosePosition");
    EXPECT_EQ(sent_to(requests(), kClose).size(), 2u);
    EXPECT_TRUE(sent_to(requests(), kCreate).empty());
}

// The fees and the funding interval stay as Bybit words them: a text that is
// no number fails neither the list nor its conversion, and the cached form
// reads back equal.
TEST(CopyTradeModels, FeesAndFundingIntervalStayText) {
    const struct {
        const char* values;
        const char* taker;
        const char* maker;
        const char* interval;
    } cases[] = {
        {R"("takerFee":"0.0006","makerFee":"0.0001","fundingInterval":"480")", "0.0006", "0.0001", "480"},
        {R"("takerFee":"","makerFee":"n/a","fundingInterval":"8h")", "", "n/a", "8h"},
        {R"("takerFee":0.0006,"makerFee":-1e-4,"fundingInterval":480)", "0.0006", "-1e-4", "480"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        const auto list = vx_core::json::from_str<copy_models::GetFuturesSymbolResult>(
            std::string(R"({"list":[{"symbol":"BTCUSDT","baseCurrency":"BTC","quoteCurrency":"USDT",)"
                        R"("priceScale":"2",)") +
            c.values +
            R"(,"leverageFilter":{"minLeverage":"1","maxLeverage":"100"},)"
            R"("priceFilter":{"minPrice":"0.5","maxPrice":"999999","tickSize":"0.5"},)"
            R"("lotSizeFilter":{"maxOrderQty":"100","minOrderQty":"0.001","qtyStep":"0.001"}}]})");
        ASSERT_TRUE(list.has_value()) << list.error();
        EXPECT_EQ(list->list.at(0).taker_fee, c.taker);
        EXPECT_EQ(list->list.at(0).maker_fee, c.maker);
        EXPECT_EQ(list->list.at(0).funding_interval, c.interval);
        const auto unified = copy_models::into_unified(*list);
        ASSERT_TRUE(unified.has_value());
        EXPECT_EQ(unified->at("BTCUSDT").symbol, ent::CurrencyPair("BTC", "USDT"));
        const auto written = vx_core::json::to_string(*list);
        EXPECT_NE(written.find(std::string(R"("fundingInterval":")") + c.interval + '"'), std::string::npos)
            << written;
        EXPECT_EQ(vx_core::json::from_str<copy_models::GetFuturesSymbolResult>(written).value(), *list) << written;
    }
    for (const char* refused : {R"("takerFee":null)", R"("takerFee":true)", R"("takerFee":["0.1"])"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(vx_core::json::from_str<copy_models::GetFuturesSymbolResult>(
                         std::string(R"({"list":[{"symbol":"BTCUSDT","baseCurrency":"BTC","quoteCurrency":"USDT",)"
                                     R"("priceScale":"2",)") +
                         refused +
                         R"(,"makerFee":"0.0001","fundingInterval":"480",)"
                         R"("leverageFilter":{"minLeverage":"1","maxLeverage":"100"},)"
                         R"("priceFilter":{"minPrice":"0.5","maxPrice":"999999","tickSize":"0.5"},)"
                         R"("lotSizeFilter":{"maxOrderQty":"100","minOrderQty":"0.001","qtyStep":"0.001"}}]})")
                         .has_value());
    }
}

TEST_F(CopyTradeOperationsTest, RefusalsSendNothing) {
    auto client = run(Client::create(config()));
    ASSERT_TRUE(client.has_value()) << client.error();
    fake().command({{"cmd", "clear_requests"}});
    const vx_core::domain::exchanges::rest_caller::UnifiedRestClient& unified = **client;
    auto hedge = eth_order(ent::order::OrderType::limit(), 0.5);
    hedge.hedge_mode = true;
    EXPECT_EQ(run(unified.unified_create_order(hedge)).error().exchange()->message(),
              "Currently copy trade not support hedge mode");
    EXPECT_EQ(run(unified.unified_replace_order(ent::order::ReplaceOrderRequest{})).error().exchange()->message(),
              "BybitCopyTrade does not support replace_order");
    EXPECT_EQ(run(unified.unified_cancel_all_orders(ent::order::CancelAllOrdersRequest{})).error().exchange()->message(),
              "BybitCopyTrade does not support cancel_all_orders");
    EXPECT_EQ(run(unified.unified_order_book_snapshot(ent::CurrencyPair("ETH", "USDT"), std::nullopt))
                  .error()
                  .exchange()
                  ->message(),
              "BybitCopyTrade does not support get_order_book_snapshot");
    EXPECT_EQ(run(unified.unified_cancel_order(ent::order::CancelOrderRequest{})).error().exchange()->message(),
              "Symbol is required!");
    auto bad_stop = eth_order(ent::order::OrderType::limit(), 0.5);
    bad_stop.extra_params = ent::order::ExtraParams{{"stopLoss", "abc"}};
    EXPECT_TRUE(run(unified.unified_create_order(bad_stop)).error().exchange()->message().starts_with(
        "Unable to parse stopLoss value: \"abc\", error: "));
    // Only the order list of the refused stop-loss order went out.
    EXPECT_TRUE(sent_to(requests(), kCreate).empty());
    EXPECT_EQ(requests().size(), 1u);
}

// The bodies and queries the venue gets, and what comes back.
TEST_F(CopyTradeOperationsTest, RequestsAndReplies) {
    auto client = run(Client::create(config()));
    ASSERT_TRUE(client.has_value()) << client.error();
    auto limit = eth_order(ent::order::OrderType::limit(), 0.01, 1500.5);
    limit.client_order_id = ent::order::ClientOrderId("copy-1");
    // Only the fields Bybit documents go out: not the engine's own "id" and
    // "market_price".
    limit.extra_params = ent::order::ExtraParams{
        {"stopLoss", "1400.50"}, {"tpTriggerBy", "MarkPrice"}, {"id", "7"}, {"market_price", "1500"}};
    fake().command({{"cmd", "clear_requests"}});
    auto placed = run((*client)->unified_create_order(limit));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    auto creates = sent_to(requests(), kCreate);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_TRUE(matches(creates[0],
                        {"POST", std::string(kCreate), {},
                         parse(R"({"orderLinkId":"copy-1","orderType":"Limit","price":"1500.5","qty":"0.01",)"
                               R"("side":"Buy","stopLoss":"1400.5","symbol":"ETHUSDT","tpTriggerBy":"MarkPrice"})")}));
    EXPECT_EQ(placed->client_order_id.value, "copy-1");

    fake().command({{"cmd", "clear_requests"}});
    auto open = run((*client)->get_open_orders(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_TRUE(matches(requests()[0], {"GET", "/contract/v3/private/copytrading/order/list", {{"symbol", "ETHUSDT"}},
                                        std::nullopt}));
    EXPECT_EQ((*open)[0].symbol, "ETHUSDT");
    EXPECT_EQ((*open)[0].exchange, ent::Exchange::BybitLinear);
    EXPECT_EQ((*open)[0].quantity, 0.01);

    ent::order::CancelOrderRequest cancel;
    cancel.order_id = ent::order::ClientOrderId("copy-1");
    cancel.currency_pair = ent::CurrencyPair("ETH", "USDT");
    fake().command({{"cmd", "clear_requests"}});
    auto cancelled = run((*client)->unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_TRUE(matches(requests()[0], {"POST", "/contract/v3/private/copytrading/order/cancel", {},
                                        parse(R"({"orderLinkId":"copy-1","symbol":"ETHUSDT"})")}));

    ASSERT_TRUE(run((*client)->place_order(eth_order(ent::order::OrderType::market(), 2))).has_value());
    auto positions = run((*client)->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 1u);
    EXPECT_EQ((*positions)[0].symbol, ent::CurrencyPair("ETH", "USDT"));
    EXPECT_EQ((*positions)[0].quantity, 2.0);
    EXPECT_EQ((*positions)[0].position_side, ent::position::PositionSide::OneWayLong);
    EXPECT_EQ((*positions)[0].exchange, ent::Exchange::BybitCopyTrade);
    ASSERT_TRUE((*positions)[0].updated_time.has_value()); // the fake's "updatedTime", its clock
    EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *(*positions)[0].updated_time),
              std::chrono::minutes(5));

    auto balance = run((*client)->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_TRUE(balance.has_value()) << balance.error();
    ASSERT_EQ(balance->size(), 1u);
    EXPECT_EQ((*balance)[0].coin, "USDT");
    EXPECT_EQ((*balance)[0].wallet_balance, 10000.0);
    EXPECT_EQ((*balance)[0].available_balance, 9500.0);
    EXPECT_EQ((*balance)[0].exchange, ent::Exchange::BybitCopyTrade);
}

TEST(CopyTradeModels, TheSymbolListNeedsOnlyItsTenKeys) {
    // No "leverageStep": the leverage filter has two keys; unknown keys are skipped.
    const auto list = vx_core::json::from_str<copy_models::GetFuturesSymbolResult>(
        R"({"list":[{"symbol":"BTCUSDT","baseCurrency":"BTC","quoteCurrency":"USDT","priceScale":2,)"
        R"("takerFee":"0.0006","makerFee":"0.0001","leverageFilter":{"minLeverage":"1","maxLeverage":"100"},)"
        R"("priceFilter":{"minPrice":"0.5","maxPrice":"999999","tickSize":"0.5","extra":1},)"
        R"("lotSizeFilter":{"maxOrderQty":"100","minOrderQty":"0.001","qtyStep":"0.001"},"fundingInterval":"480"}]})");
    ASSERT_TRUE(list.has_value()) << list.error();
    EXPECT_EQ(list->list.at(0).leverage_filter.max_leverage, 100.0);
    const auto written = vx_core::json::to_string(*list);
    EXPECT_EQ(vx_core::json::from_str<copy_models::GetFuturesSymbolResult>(written).value(), *list) << written;
}

TEST(CopyTradeModels, OrdersAndPositionsConvert) {
    const auto orders = vx_core::json::from_str<copy_models::GetOrderResult>(
        R"({"list":[{"orderId":"a1","orderLinkId":"","symbol":"BTCUSDT","price":"25000.5","qty":2,"side":"BUY",)"
        R"("isIsolated":true,"leverage":"","leavesQty":"","leavesValue":"","cumExecValue":"","cumExecFee":"",)"
        R"("timeInForce":"GoodTillCancel","copyTradeOrderStatus":"OpenOrderNew","takeProfit":"","stopLoss":"",)"
        R"("tpTriggerBy":"","slTriggerBy":"","createdTime":"1700000000000","updatedTime":1700000000000}]})");
    ASSERT_TRUE(orders.has_value()) << orders.error();
    auto unified = copy_models::into_unified(*orders);
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ((*unified)[0].side, ent::order::OrderSide::Buy);
    EXPECT_EQ((*unified)[0].quantity, 2.0); // no leavesQty: the order's qty
    EXPECT_EQ((*unified)[0].time_in_force, ent::order::TimeInForce::GTC);
    auto odd = *orders;
    odd.list[0].side = "None";
    EXPECT_EQ(copy_models::into_unified(odd).error().message(), "Unknown order side: \"None\"");

    const std::string position =
        R"({"positionIdx":"2","positionValue":"60000","symbol":"BTCUSDT","side":"Buy","size":"2",)"
        R"("markPrice":"30000","entryPrice":"30000","leverage":"10","isIsolated":false,"positionMargin":"",)"
        R"("occClosingFee":"","occFundingFee":"0","freeQty":"2","cumRealisedPnl":"1.5","createdTime":"1",)"
        R"("updatedTime":"1700000000000","liqPrice":"","bustPrice":""})";
    const auto info = vx_core::json::from_str<copy_models::PositionInfo>(position);
    ASSERT_TRUE(info.has_value()) << info.error();
    vx_core::domain::exchanges::SymbolInfoMap symbols;
    symbols["BTCUSDT"].symbol = ent::CurrencyPair("BTC", "USDT");
    auto converted = copy_models::into_unified(*info, ent::Exchange::BybitCopyTrade, symbols);
    ASSERT_TRUE(converted.has_value()) << converted.error();
    EXPECT_EQ(converted->position_side, ent::position::PositionSide::HedgeLong);
    EXPECT_EQ(converted->initial_margin, 6000.0);
    EXPECT_EQ(converted->liquidation_price, 0.0);
    EXPECT_EQ(copy_models::into_unified(*info, ent::Exchange::BybitCopyTrade, {}).error().message(),
              "cannot find symbol info for symbol: BTCUSDT");
    auto lower = *info;
    lower.side = "buy";
    EXPECT_EQ(copy_models::into_unified(lower, ent::Exchange::BybitCopyTrade, symbols).error().message(),
              "invalid position index: 2");
    // Both spellings of one field.
    EXPECT_FALSE(vx_core::json::from_str<copy_models::PositionInfo>(
                     std::string(position).insert(1, R"("positionIndex":0,)"))
                     .has_value());
}

} // namespace
