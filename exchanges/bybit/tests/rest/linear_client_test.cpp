#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bybit/common/models/futures_symbol.hpp"
#include "bybit/common/v5_rest.hpp"
#include "bybit/inverse/rest/client.hpp"
#include "bybit/linear/rest/client.hpp"
#include "bybit/tests/rest/fake_bybit_support.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/json/json.hpp"

// The linear client against the fake exchange: construction and the cache,
// the orders it sends, paging, the account queries and the unified interface.

namespace {

using namespace std::chrono_literals;
using namespace bybit_test;
using LinearClient = vx_exchanges::bybit::linear::rest::client::Client;
using vx_exchanges::kit::testing::matches;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
namespace models = vx_exchanges::bybit::models;
namespace order = ent::order;

using LinearClientTest = FakeBybitTest;

order::OrderRequest limit_buy(double quantity = 0.001, double price = 20000) {
    order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USDT");
    request.side = order::OrderSide::Buy;
    request.order_type = order::OrderType::limit();
    request.time_in_force = order::TimeInForce::GTC;
    request.quantity = quantity;
    request.price = price;
    return request;
}

const vx_core::domain::exchanges::common::ExchangeError* exchange_error(const vx_core::utils::Error& error) {
    return error.downcast<vx_core::domain::exchanges::common::ExchangeError>();
}

// --- construction ----------------------------------------------------------------

TEST_F(LinearClientTest, FetchesTheInstrumentListOnceAndStoresIt) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], {"GET", "/v5/market/instruments-info", {{"category", "linear"}}, std::nullopt}));
    EXPECT_EQ(sent[0].as_object().at("signature_ok"), true);
    EXPECT_EQ(header_of(sent[0], "X-BAPI-RECV-WINDOW"), "15000");

    const auto stored = cache->get("bybit-linear_v5-rest_api-testnet.bybit.com_symbol_info").value();
    ASSERT_TRUE(stored.has_value());
    const auto list = vx_core::json::from_str<models::GetFuturesSymbolResult>(*stored);
    ASSERT_TRUE(list.has_value()) << list.error();
    EXPECT_EQ(list->category, "linear");
    EXPECT_EQ(list->list.size(), 4u);

    EXPECT_EQ(client->client_id(), "bybit-linear_v5");
    EXPECT_EQ(client->exchange(), ent::Exchange::BybitLinear);
    EXPECT_EQ(run(client->base_url()), "api-testnet.bybit.com");
    EXPECT_EQ(client->symbol_records().size(), 4u);
    const auto& btc = client->unified_symbols().at("BTCUSDT");
    EXPECT_EQ(btc.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(btc.quantity_precision, 3);
    EXPECT_EQ(btc.price_precision, 1);
    // A settling contract is listed like any other.
    EXPECT_TRUE(client->unified_symbols().contains("BTC-27DEC24"));
}

// One instrument request per family and environment, whoever builds first;
// every later client reads the cache and gets the same maps.
TEST_F(LinearClientTest, CacheHitsSendNothing) {
    namespace inverse = vx_exchanges::bybit::inverse::rest::client;
    auto first = make<LinearClient>(config());
    auto inverse_first = run(inverse::Client::create(config()));
    ASSERT_TRUE(inverse_first.has_value());
    auto mainnet = make<LinearClient>(config(ent::Environment::Mainnet));
    ASSERT_EQ(requests().size(), 3u);

    auto second = make<LinearClient>(config());
    auto inverse_second = run(inverse::Client::create(config()));
    auto mainnet_second = make<LinearClient>(config(ent::Environment::Mainnet));
    ASSERT_TRUE(second && inverse_second.has_value() && mainnet_second);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    std::multiset<std::string> categories;
    for (const auto& r : sent)
        categories.insert(std::string(r.as_object().at("params").as_object().at("category").as_string()));
    EXPECT_EQ(categories, (std::multiset<std::string>{"inverse", "linear", "linear"}));
    EXPECT_EQ(second->unified_symbols(), first->unified_symbols());
    EXPECT_EQ(second->symbol_records(), first->symbol_records());
    EXPECT_TRUE(cache->get("bybit-inverse_v5-rest_api-testnet.bybit.com_symbol_info").value().has_value());
    EXPECT_TRUE(cache->get("bybit-linear_v5-rest_api.bybit.com_symbol_info").value().has_value());
}

TEST_F(LinearClientTest, AnUnreadableCacheEntryFailsWithoutARequest) {
    const std::string key = "bybit-linear_v5-rest_api-testnet.bybit.com_symbol_info";
    ASSERT_TRUE(cache->insert(key, "{not json").has_value());
    auto client = run(LinearClient::create(config()));
    ASSERT_FALSE(client.has_value());
    EXPECT_NE(client.error().message().find("key must be a string"), std::string::npos) << client.error();
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(cache->get(key).value(), "{not json");
}

TEST_F(LinearClientTest, DemoIsRefusedBeforeAnythingIsSent) {
    auto client = run(LinearClient::create(config(ent::Environment::Demo)));
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().message(), "not implemented: Demo environment is not supported on Bybit");
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(cache->entry_count(), 0u);
}

TEST_F(LinearClientTest, ConfiguredNameAndReceiveWindow) {
    auto c = config();
    c.client_name = "my-linear";
    c.recv_window = 20000;
    auto client = make<LinearClient>(std::move(c));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->client_id(), "my-linear");
    EXPECT_EQ(client->rest_client().error_handler().exchange_account_id(), "my-linear");
    EXPECT_EQ(header_of(requests()[0], "X-BAPI-RECV-WINDOW"), "20000");
}

TEST_F(LinearClientTest, AFailedInstrumentRequestFailsTheConstruction) {
    script("/v5/market/instruments-info", {{"retCode", 10016}, {"retMsg", "Server error"}});
    auto refused = run(LinearClient::create(config()));
    ASSERT_FALSE(refused.has_value());
    ASSERT_NE(exchange_error(refused.error()), nullptr);
    EXPECT_EQ(exchange_error(refused.error())->code(), 10016);

    script("/v5/market/instruments-info", {{"raw", R"({"retCode":0,"retMsg":"OK","result":{"list":[]},)"
                                                   R"("retExtInfo":{},"time":1})"}});
    auto unreadable = run(LinearClient::create(config()));
    ASSERT_FALSE(unreadable.has_value());
    ASSERT_NE(exchange_error(unreadable.error()), nullptr);
    EXPECT_EQ(exchange_error(unreadable.error())->kind(), ExchangeErrorKind::ParsingError);
    EXPECT_TRUE(exchange_error(unreadable.error())->message().starts_with(
        "Unable to parse symbol info: Error(\"missing field `category`\""))
        << exchange_error(unreadable.error())->message();
    EXPECT_FALSE(cache->get("bybit-linear_v5-rest_api-testnet.bybit.com_symbol_info").value().has_value());
}

// --- orders ------------------------------------------------------------------------

// The request table of place_order: input, then the body Bybit must get.
TEST_F(LinearClientTest, PlaceOrderBodies) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    struct Row {
        const char* name;
        order::OrderRequest request;
        const char* body;
    };
    std::vector<Row> rows;
    rows.push_back({"limit", limit_buy(0.001, 20000),
                    R"({"category":"linear","orderType":"Limit","positionIdx":0,"price":"20000","qty":"0.001",
                        "reduceOnly":false,"side":"Buy","symbol":"BTCUSDT","timeInForce":"GTC"})"});
    auto post_only = limit_buy(0.0019, 20000.5);
    post_only.post_only = true;
    post_only.client_order_id = order::ClientOrderId("cid-1");
    rows.push_back({"post-only limit, quantity cut down to the step", post_only,
                    R"({"category":"linear","orderLinkId":"cid-1","orderType":"Limit","positionIdx":0,
                        "price":"20000.5","qty":"0.001","reduceOnly":false,"side":"Buy","symbol":"BTCUSDT",
                        "timeInForce":"PostOnly"})"});
    auto market = limit_buy(0.5);
    market.order_type = order::OrderType::market();
    market.time_in_force = order::TimeInForce::FOK;
    market.side = order::OrderSide::Sell;
    market.hedge_mode = true;
    market.reduce_only = true;
    rows.push_back({"market in hedge mode, reduce-only sell", market,
                    R"({"category":"linear","orderType":"Market","positionIdx":1,"qty":"0.5","reduceOnly":true,
                        "side":"Sell","symbol":"BTCUSDT","timeInForce":"IOC"})"});
    auto stop = limit_buy(0.002);
    stop.order_type = order::OrderType::stop_market(order::Direction::Down, 25000.5);
    stop.hedge_mode = true;
    rows.push_back({"stop market", stop,
                    R"({"category":"linear","orderType":"Market","positionIdx":1,"qty":"0.002","reduceOnly":false,
                        "side":"Buy","symbol":"BTCUSDT","timeInForce":"GTC","triggerDirection":2,
                        "triggerPrice":"25000.5"})"});
    auto stop_limit = limit_buy(0.002, 24000);
    stop_limit.order_type = order::OrderType::stop_limit(order::Direction::Up, 23500.25);
    stop_limit.client_order_id = order::ClientOrderId("cid-2");
    rows.push_back({"stop limit", stop_limit,
                    R"({"category":"linear","orderLinkId":"cid-2","orderType":"Limit","positionIdx":0,
                        "price":"24000","qty":"0.002","reduceOnly":false,"side":"Buy","symbol":"BTCUSDT",
                        "timeInForce":"GTC","triggerDirection":1,"triggerPrice":"23500.25"})"});
    auto extras = limit_buy(0.001);
    extras.extra_params = order::ExtraParams{{"mmp", "true"},          {"closeOnTrigger", "false"},
                                             {"stopLoss", "19000.50"}, {"triggerDirection", "2"},
                                             {"qty", "0.003"},         {"smpType", "CancelMaker"},
                                             // the engine's own: no Bybit fields, not sent
                                             {"id", "entry-1"},        {"market_price", "20000"}};
    rows.push_back({"extra parameters applied last, only Bybit's fields", extras,
                    R"({"category":"linear","closeOnTrigger":"false","mmp":true,"orderType":"Limit",
                        "positionIdx":0,"price":"20000","qty":"0.003","reduceOnly":false,"side":"Buy",
                        "smpType":"CancelMaker","stopLoss":"19000.5","symbol":"BTCUSDT","timeInForce":"GTC",
                        "triggerDirection":2})"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_placed_as(*client, row.request, row.body, "BTC/USDT");
    }
}

TEST(ContractOrderBody, TheTextWrittenFromTheFieldsIsWhatTheMapWrites) {
    namespace v5 = vx_exchanges::bybit::v5;
    const v5::Market market{vx_exchanges::bybit::API::LinearV5, "linear", ent::Exchange::BybitLinear,
                            "vx_exchanges::bybit::linear", 5000};
    std::vector<std::pair<const char*, order::OrderRequest>> rows;
    rows.emplace_back("limit", limit_buy(0.0019, 20000.5));
    auto post_only = limit_buy();
    post_only.post_only = true;
    // Texts that the JSON writer escapes.
    post_only.client_order_id = order::ClientOrderId("c\"1\\\n");
    rows.emplace_back("post-only with an id to escape", post_only);
    auto market_sell = limit_buy(0.5);
    market_sell.order_type = order::OrderType::market();
    market_sell.side = order::OrderSide::Sell;
    market_sell.hedge_mode = true;
    market_sell.reduce_only = true;
    rows.emplace_back("market, hedge mode, reduce-only", market_sell);
    auto stop = limit_buy(0.002, 24000);
    stop.order_type = order::OrderType::stop_limit(order::Direction::Down, 23500.25);
    stop.time_in_force = order::TimeInForce::FOK;
    rows.emplace_back("stop limit", stop);
    auto engine_only = limit_buy();
    engine_only.extra_params = order::ExtraParams{{"id", "entry-1"}, {"market_price", "20000"}};
    rows.emplace_back("only the engine's own extra parameters", engine_only);
    for (const auto& [name, request] : rows) {
        SCOPED_TRACE(name);
        const auto text = v5::contract_order_body(market, request, 0.001);
        const auto map = v5::contract_order_body(market, request, 0.001, v5::ContractBodyForm::Map);
        ASSERT_TRUE(text && map);
        ASSERT_TRUE(std::holds_alternative<vx_core::json::RawJson>(*text));
        ASSERT_TRUE(std::holds_alternative<vx_exchanges::kit::Body>(*map));
        EXPECT_EQ(std::get<vx_core::json::RawJson>(*text).text,
                  vx_core::json::to_string(std::get<vx_exchanges::kit::Body>(*map)));
    }
    // Extra parameters the venue takes set keys over the fields, in the map.
    auto extras = limit_buy();
    extras.extra_params = order::ExtraParams{{"timeInForce", "IOC"}, {"mmp", "true"}};
    const auto body = v5::contract_order_body(market, extras, 0.001);
    ASSERT_TRUE(body);
    const auto* map = std::get_if<vx_exchanges::kit::Body>(&*body);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->at("timeInForce"), boost::json::value("IOC"));
    EXPECT_EQ(map->at("mmp"), boost::json::value(true));
    EXPECT_EQ(map->at("price"), boost::json::value("20000"));
    // A kind the endpoint does not take is refused before anything is written.
    auto unknown = limit_buy();
    unknown.order_type = order::OrderType::limit_maker();
    const auto refused = v5::contract_order_body(market, unknown, 0.001);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("Invalid order type"), std::string::npos);
}

TEST_F(LinearClientTest, RefusedOrdersSendNothing) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    fake().reset();
    struct Row {
        const char* name;
        order::OrderRequest request;
        std::string message;
    };
    std::vector<Row> rows;
    auto maker = limit_buy();
    maker.order_type = order::OrderType::limit_maker();
    rows.push_back({"order type", maker, "Invalid order type: LimitMaker"});
    auto unknown = limit_buy();
    unknown.currency_pair = ent::CurrencyPair("DOGE", "USDT");
    rows.push_back({"pair", unknown, "This currency pair is invalid: CurrencyPair { base: \"DOGE\", quote: \"USDT\" }"});
    rows.push_back({"below the minimum", limit_buy(0.0009),
                    "The quantity is invalid: 0.0009, quantity must be within: 0.001, and: 100.0"});
    rows.push_back({"above the maximum", limit_buy(100.001),
                    "The quantity is invalid: 100.001, quantity must be within: 0.001, and: 100.0"});
    rows.push_back({"not a number", limit_buy(std::nan("")),
                    "The quantity is invalid: NaN, quantity must be within: 0.001, and: 100.0"});
    auto close_on_trigger = limit_buy();
    close_on_trigger.extra_params = order::ExtraParams{{"closeOnTrigger", "True"}};
    rows.push_back({"closeOnTrigger", close_on_trigger,
                    "Unable to parse closeOnTrigger value: \"True\", error: provided string was not `true` or "
                    "`false`"});
    auto direction = limit_buy();
    direction.extra_params = order::ExtraParams{{"triggerDirection", "3"}};
    rows.push_back({"triggerDirection", direction,
                    "Unable to parse triggerDirection value: 3, error: \"value must be 1 or 2\""});
    auto stop_loss = limit_buy();
    stop_loss.extra_params = order::ExtraParams{{"stopLoss", "soon"}};
    rows.push_back({"stopLoss", stop_loss, "Unable to parse stopLoss value: \"soon\", error: invalid float literal"});
    // A conditional order's trigger price, as spot's.
    for (const double trigger : {0.0, std::nan("")}) {
        auto stop = limit_buy();
        stop.order_type = order::OrderType::stop_market(order::Direction::Up, trigger);
        rows.push_back({"trigger price", stop,
                        fmt::format("The trigger price is invalid: {}, it must be a finite number above 0",
                                    trigger == 0.0 ? "0.0" : "NaN")});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto refused = run(client->place_order(row.request));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), row.message);
    }
    // Both bounds themselves are accepted.
    EXPECT_TRUE(run(client->place_order(limit_buy(0.001))).has_value());
    EXPECT_TRUE(run(client->place_order(limit_buy(100))).has_value());
    EXPECT_EQ(requests().size(), 2u);
}

// Create, list, amend and cancel through the unified interface, as the
// trader drives a connector.
TEST_F(LinearClientTest, OrderRoundTripThroughTheUnifiedInterface) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    const vx_core::domain::exchanges::rest_caller::UnifiedRestClient& unified = *client;
    auto request = limit_buy(0.002, 20000);
    request.client_order_id = order::ClientOrderId("bot-1");
    auto created = run(unified.unified_create_order(request));
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(created->exchange, ent::Exchange::BybitLinear);
    EXPECT_EQ(created->client_order_id.value, "bot-1");
    ASSERT_TRUE(created->orig.is_object());
    EXPECT_EQ(created->orig.as_object().size(), 2u);
    EXPECT_EQ(created->orig.as_object().at("orderId"), created->exchange_order_id.value.c_str());
    EXPECT_EQ(created->orig.as_object().at("orderLinkId"), "bot-1");

    const ent::CurrencyPair pair("BTC", "USDT");
    auto open = run(unified.unified_get_open_orders(pair, std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ((*open)[0].exchange_order_id, created->exchange_order_id);
    EXPECT_EQ((*open)[0].client_order_id.value, "bot-1");
    EXPECT_EQ((*open)[0].symbol, "BTCUSDT");
    EXPECT_EQ((*open)[0].price, 20000.0);
    EXPECT_EQ((*open)[0].quantity, 0.002);
    EXPECT_EQ((*open)[0].side, order::OrderSide::Buy);
    EXPECT_EQ((*open)[0].order_type, order::OrderType::limit());
    EXPECT_EQ((*open)[0].exchange, ent::Exchange::BybitLinear);

    order::ReplaceOrderRequest amend;
    amend.currency_pair = pair;
    amend.order_id = order::ClientOrderId("bot-1");
    amend.quantity = 0.0049;
    amend.price = 21000;
    auto amended = run(unified.unified_replace_order(amend));
    ASSERT_TRUE(amended.has_value()) << amended.error();
    EXPECT_EQ(amended->exchange_order_id, created->exchange_order_id);
    EXPECT_TRUE(matches(requests().back(), {"POST", "/v5/order/amend", {},
                                            parse(R"({"category":"linear","orderLinkId":"bot-1","price":"21000",
                                                      "qty":"0.004","symbol":"BTCUSDT"})")}));

    order::CancelOrderRequest cancel;
    cancel.order_id = created->exchange_order_id;
    cancel.currency_pair = pair;
    auto cancelled = run(unified.unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->exchange_order_id, created->exchange_order_id);
    EXPECT_TRUE(matches(requests().back(), {"POST", "/v5/order/cancel", {},
                                            parse(R"({"category":"linear","orderId":")" +
                                                  created->exchange_order_id.value + R"(","symbol":"BTCUSDT"})")}));
    EXPECT_TRUE(run(unified.unified_get_open_orders(pair, std::nullopt))->empty());

    // Cancelling again: Bybit's "order does not exist" reaches the caller as its kind.
    auto again = run(unified.unified_cancel_order(cancel));
    ASSERT_FALSE(again.has_value());
    ASSERT_NE(again.error().exchange_error(), nullptr);
    EXPECT_EQ(again.error().exchange_error()->kind(), ExchangeErrorKind::InvalidOrder);
    EXPECT_EQ(again.error().exchange_error()->code(), 110001);
    EXPECT_TRUE(vx_core::domain::exchanges::rest_caller::to_string(again.error())
                    .starts_with("An error occurred while calling the exchange's rest API: "));

    order::CancelOrderRequest no_pair;
    no_pair.order_id = order::ClientOrderId("bot-1");
    EXPECT_EQ(run(client->cancel_order(no_pair)).error().message(), "Symbol is required!");
}

// What a trader asks after its order stream was down: an open order, an
// ended one still in the realtime list, one ended so long ago that only the
// history holds it, and one the venue never saw.
TEST_F(LinearClientTest, OrderStateOfOpenEndedOldAndUnknownOrders) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    const vx_core::domain::exchanges::rest_caller::OrderStateQuery& query = *client;
    const ent::CurrencyPair pair("BTC", "USDT");
    for (const char* id : {"old-1", "recent-1", "open-1"}) {
        auto request = limit_buy(0.002, 20000);
        request.client_order_id = order::ClientOrderId(id);
        ASSERT_TRUE(run(client->unified_create_order(request)).has_value());
    }
    for (const char* id : {"old-1", "recent-1"}) {
        order::CancelOrderRequest cancel;
        cancel.order_id = order::ClientOrderId(id);
        cancel.currency_pair = pair;
        ASSERT_TRUE(run(client->unified_cancel_order(cancel)).has_value());
    }
    // Only the latest ended order is still listed as recent.
    fake().command({{"cmd", "set_recent_ended"}, {"value", 1}});

    struct Case {
        const char* id;
        std::optional<order::OrderStatus> status;
    };
    for (const Case& row : {Case{"open-1", order::OrderStatus::Created}, Case{"recent-1", order::OrderStatus::Cancelled},
                            Case{"old-1", order::OrderStatus::Cancelled}, Case{"never-1", std::nullopt}}) {
        SCOPED_TRACE(row.id);
        auto state = run(query.unified_order_state(pair, order::ClientOrderId(row.id)));
        ASSERT_TRUE(state.has_value()) << state.error();
        ASSERT_EQ(state->has_value(), row.status.has_value());
        if (!row.status)
            continue;
        EXPECT_EQ((*state)->client_order_id, row.id);
        EXPECT_EQ((*state)->status, *row.status);
        EXPECT_EQ((*state)->size, 0.002);
    }
}

TEST_F(LinearClientTest, CancelAllSendsTheFiltersAndIgnoresTheReply) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    ASSERT_TRUE(run(client->place_order(limit_buy())).has_value());
    order::CancelAllOrdersRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USDT");
    request.extra_params = order::ExtraParams{{"settleCoin", "USDT"}, {"orderFilter", "Order"}, {"other", "x"}};
    auto done = run(client->unified_cancel_all_orders(request));
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_TRUE(matches(requests().back(),
                        {"POST", "/v5/order/cancel-all", {},
                         parse(R"({"category":"linear","orderFilter":"Order","settleCoin":"USDT","symbol":"BTCUSDT"})")}));
    script("/v5/order/cancel-all", {{"raw", R"({"retCode":0,"retMsg":"OK"})"}});
    EXPECT_TRUE(run(client->cancel_all_orders(request)).has_value());
}

// --- paging ---------------------------------------------------------------------------

std::vector<std::string> cursors_sent(const boost::json::array& sent) {
    std::vector<std::string> cursors;
    for (const auto& r : sent) {
        const auto& params = r.as_object().at("params").as_object();
        cursors.push_back(params.contains("cursor") ? std::string(params.at("cursor").as_string()) : "");
    }
    return cursors;
}

TEST_F(LinearClientTest, OpenOrdersFollowFullPages) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    fake().command({{"cmd", "add_orders"}, {"symbol", "BTCUSDT"}, {"count", 107}});
    fake().command({{"cmd", "clear_requests"}});
    const ent::CurrencyPair pair("BTC", "USDT");

    auto all = run(client->get_open_orders(pair, order::ExtraParams{{"limit", "50"}, {"ignored", "x"}}));
    ASSERT_TRUE(all.has_value()) << all.error();
    EXPECT_EQ(all->size(), 107u);
    std::set<std::string> ids;
    for (const auto& o : *all)
        ids.insert(o.exchange_order_id.value);
    EXPECT_EQ(ids.size(), 107u);
    // Every order keeps the whole list, with the last page's cursor.
    EXPECT_EQ(all->front().orig->list.size(), 107u);
    EXPECT_EQ(all->front().orig->next_page_cursor, "");
    auto sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    const auto cursors = cursors_sent(sent);
    EXPECT_EQ(cursors[0], "");
    EXPECT_NE(cursors[1], "");
    EXPECT_NE(cursors[2], cursors[1]);
    EXPECT_TRUE(matches(sent[0], {"GET", "/v5/order/realtime", {{"category", "linear"}, {"limit", "50"},
                                                                 {"symbol", "BTCUSDT"}}, std::nullopt}));
    for (const auto& r : sent)
        EXPECT_EQ(r.as_object().at("signature_ok"), true);
}

TEST_F(LinearClientTest, OpenOrderPagingEndsWhateverTheVenueSays) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    const ent::CurrencyPair pair("BTC", "USDT");
    struct Row {
        const char* name;
        int add;                  // open orders at the fake
        boost::json::object fault; // on every page
        std::optional<order::ExtraParams> params;
        std::size_t requests;
        std::size_t orders;
    };
    using namespace vx_exchanges::bybit::linear::rest::client;
    const std::vector<Row> rows{
        {"exactly one default page asks once more", 20, {}, std::nullopt, 2, 20},
        {"a short page ends it", 19, {}, std::nullopt, 1, 19},
        {"an empty cursor ends a full page", 0, {{"full_page_no_cursor", true}}, std::nullopt, 1, 20},
        {"a repeated cursor ends it", 0, {{"cursor_loop", true}}, order::ExtraParams{{"limit", "5"}}, 2, 10},
        {"endless full pages stop at the cap", 0, {{"endless", true}}, order::ExtraParams{{"limit", "1"}},
         kMaxOpenOrderPages, kMaxOpenOrderPages},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake().reset();
        if (row.add > 0)
            fake().command({{"cmd", "add_orders"}, {"symbol", "BTCUSDT"}, {"count", row.add}});
        if (!row.fault.empty())
            script("/v5/order/realtime", row.fault, -1);
        auto orders = run(client->get_open_orders(pair, row.params));
        ASSERT_TRUE(orders.has_value()) << orders.error();
        EXPECT_EQ(orders->size(), row.orders);
        EXPECT_EQ(requests().size(), row.requests);
    }
}

// Bybit pages the instrument lists of linear, inverse and option (500 a page
// by default); a symbol past the first page is still known.
TEST_F(LinearClientTest, InstrumentPagesAreFollowedToTheLastOnEveryPagedMarket) {
    script("/v5/market/instruments-info", {{"page_size", 1}}, -1);
    auto linear = make<LinearClient>(config());
    ASSERT_TRUE(linear);
    EXPECT_EQ(linear->symbol_records().size(), 4u);
    EXPECT_TRUE(linear->unified_symbols().contains("BTC-27DEC24"));
    auto sent = requests();
    ASSERT_EQ(sent.size(), 4u);
    const auto cursors = cursors_sent(sent);
    EXPECT_EQ(cursors[0], "");
    EXPECT_EQ(std::set<std::string>(cursors.begin() + 1, cursors.end()).size(), 3u);
    for (const auto& r : sent)
        EXPECT_FALSE(r.as_object().at("params").as_object().contains("limit"));

    clear_requests();
    auto inverse = run(vx_exchanges::bybit::inverse::rest::client::Client::create(config()));
    ASSERT_TRUE(inverse.has_value()) << inverse.error().debug_string();
    EXPECT_TRUE((*inverse)->unified_symbols().contains("ETHUSD"));
    EXPECT_EQ(requests().size(), 2u);

    // The pages are joined under the category; no cursor is kept.
    clear_requests();
    namespace linear_rest = vx_exchanges::bybit::linear::rest::client;
    const std::string host = run(linear->base_url());
    auto listed = run(linear_rest::get_symbol_info(host, linear->rest_client(), std::nullopt, std::nullopt));
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_EQ(listed->list.size(), 4u);
    EXPECT_EQ(listed->category, "linear");
    EXPECT_FALSE(listed->next_page_cursor.has_value());
    EXPECT_EQ(requests().size(), 4u);

    // A caller's own cursor asks for that one page.
    clear_requests();
    const std::string second = cursors[1];
    auto one = run(linear_rest::get_symbol_info(host, linear->rest_client(), std::nullopt,
                                                order::ExtraParams{{"cursor", second}}));
    ASSERT_TRUE(one.has_value()) << one.error();
    EXPECT_EQ(one->list.size(), 1u);
    EXPECT_EQ(one->next_page_cursor, cursors[2]);
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(LinearClientTest, InstrumentPagingEndsWhenTheVenueRepeatsAPage) {
    // Every page names the first page's successor: the list ends after it.
    script("/v5/market/instruments-info", {{"page_size", 1}}, -1);
    auto linear = make<LinearClient>(config());
    ASSERT_TRUE(linear);
    const auto cursors = cursors_sent(requests());
    fake().reset();
    clear_requests();
    script("/v5/market/instruments-info", {{"page_size", 1}}, 1);
    script("/v5/market/instruments-info", {{"raw", R"({"retCode":0,"retMsg":"OK","result":{"category":"linear",)"
                                                   R"("list":[],"nextPageCursor":")" + cursors[1] + R"("},)"
                                                   R"("retExtInfo":{},"time":1})"}}, -1);
    vx_core::log::ScopedCapture logs;
    auto listed = run(vx_exchanges::bybit::linear::rest::client::get_symbol_info(
        run(linear->base_url()), linear->rest_client(), std::nullopt, std::nullopt));
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_TRUE(logs->contains("[get_symbol_info] the venue named the same page again"));
}

TEST_F(LinearClientTest, OpenOrderParametersAreCheckedBeforeSending) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    fake().command({{"cmd", "clear_requests"}});
    const ent::CurrencyPair pair("BTC", "USDT");
    struct Row {
        order::ExtraParams params;
        std::string message;
    };
    const std::vector<Row> rows{
        {{{"limit", "0"}}, "Invalid limit request params input, must within 1 to 50!"},
        {{{"limit", "51"}}, "Invalid limit request params input, must within 1 to 50!"},
        {{{"limit", "300"}}, "Unable to parse limit value: \"300\", error: number too large to fit in target type"},
        {{{"limit", "abc"}}, "Unable to parse limit value: \"abc\", error: invalid digit found in string"},
        {{{"openOnly", "3"}}, "Invalid openOnly request params input, only 0,1,2 are valid!"},
        {{{"openOnly", "x"}}, "Unable to parse openOnly value: \"x\", error: invalid digit found in string"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        auto refused = run(client->get_open_orders(pair, row.params));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), row.message);
    }
    EXPECT_TRUE(requests().empty());
    auto allowed = run(client->get_open_orders(pair, order::ExtraParams{{"openOnly", "2"}, {"orderFilter", "Order"}}));
    ASSERT_TRUE(allowed.has_value()) << allowed.error();
    EXPECT_TRUE(matches(requests().back(), {"GET", "/v5/order/realtime",
                                            {{"category", "linear"}, {"openOnly", "2"}, {"orderFilter", "Order"},
                                             {"symbol", "BTCUSDT"}},
                                            std::nullopt}));
}

// --- account queries ------------------------------------------------------------------

TEST_F(LinearClientTest, PositionsAfterAMarketOrder) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    auto market = limit_buy(0.5);
    market.order_type = order::OrderType::market();
    ASSERT_TRUE(run(client->place_order(market)).has_value());
    const ent::CurrencyPair pair("BTC", "USDT");
    auto positions = run(client->unified_get_open_positions(pair, order::ExtraParams{{"limit", "200"}}));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 1u);
    const auto& p = (*positions)[0];
    EXPECT_EQ(p.symbol, pair);
    EXPECT_EQ(p.quantity, 0.5);
    EXPECT_EQ(p.entry_price, 30000.0);
    EXPECT_EQ(p.position_side, ent::position::PositionSide::OneWayLong);
    EXPECT_EQ(p.leverage, 10.0);
    EXPECT_EQ(p.initial_margin, 1500.0);
    EXPECT_EQ(p.cumulative_realized_pnl, -1.5);
    EXPECT_EQ(p.exchange, ent::Exchange::BybitLinear);
    // The fake stamps "updatedTime" with its clock.
    ASSERT_TRUE(p.updated_time.has_value());
    EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *p.updated_time), std::chrono::minutes(5));
    EXPECT_TRUE(matches(requests().back(), {"GET", "/v5/position/list",
                                            {{"category", "linear"}, {"limit", "200"}, {"symbol", "BTCUSDT"}},
                                            std::nullopt}));
}

// Bybit refuses a linear order or position list that names no symbol, base
// coin or settle coin (10001): without a symbol each list is asked once per
// settle coin, every page followed, and the lists joined; a caller's own
// settle coin or base coin is asked alone.
TEST_F(LinearClientTest, ListsWithoutASymbolAskEachSettleCoin) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    // The count below is the whole book: nothing an earlier test left resting.
    fake().reset();
    fake().command({{"cmd", "add_orders"}, {"symbol", "BTCUSDT"}, {"count", 23}});
    fake().command({{"cmd", "add_orders"}, {"symbol", "BTC-27DEC24"}, {"count", 2}});
    for (const auto& [base, quote] : {std::pair{"BTC", "USDT"}, std::pair{"ETH", "USDT"}}) {
        auto market = limit_buy(0.01);
        market.currency_pair = ent::CurrencyPair(base, quote);
        market.order_type = order::OrderType::market();
        ASSERT_TRUE(run(client->place_order(market)).has_value()) << base;
    }
    fake().command({{"cmd", "clear_requests"}});

    const auto settle_coins = [&](std::string_view path) {
        std::vector<std::string> coins;
        for (const auto& r : requests()) {
            if (path_of(r) != path)
                continue;
            const auto& params = r.as_object().at("params").as_object();
            coins.push_back(params.contains("settleCoin") ? std::string(params.at("settleCoin").as_string()) : "");
        }
        return coins;
    };
    auto orders = run(client->get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(orders.has_value()) << orders.error();
    EXPECT_EQ(orders->size(), 25u) << [&] {
        std::string listed;
        for (const auto& o : *orders)
            listed += ent::order::debug_string(o) + "\n";
        return listed;
    }();
    // Two pages of USDT orders (20 + 3), one of USDC.
    EXPECT_EQ(settle_coins("/v5/order/realtime"), (std::vector<std::string>{"USDT", "USDT", "USDC"}));

    fake().command({{"cmd", "clear_requests"}});
    auto positions = run(client->get_open_positions(std::nullopt, order::ExtraParams{{"limit", "1"}}));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    std::set<std::string> held;
    for (const auto& p : *positions)
        held.insert(ent::to_string(p.symbol));
    EXPECT_EQ(held, (std::set<std::string>{"BTC/USDT", "ETH/USDT"}));
    // Pages of one position: BTCUSDT, then ETHUSDT; then the (empty) USDC list.
    EXPECT_EQ(settle_coins("/v5/position/list"), (std::vector<std::string>{"USDT", "USDT", "USDC"}));

    fake().command({{"cmd", "clear_requests"}});
    auto usdc = run(client->get_open_orders(std::nullopt, order::ExtraParams{{"settleCoin", "USDC"}}));
    ASSERT_TRUE(usdc.has_value()) << usdc.error();
    EXPECT_EQ(usdc->size(), 2u);
    auto eth_orders = run(client->get_open_orders(std::nullopt, order::ExtraParams{{"baseCoin", "ETH"}}));
    ASSERT_TRUE(eth_orders.has_value()) << eth_orders.error();
    EXPECT_TRUE(eth_orders->empty());
    EXPECT_EQ(settle_coins("/v5/order/realtime"), (std::vector<std::string>{"USDC", ""}));
    // A base coin does not narrow a linear position list: still per settle coin.
    auto eth = run(client->get_open_positions(std::nullopt, order::ExtraParams{{"baseCoin", "ETH"}}));
    ASSERT_TRUE(eth.has_value()) << eth.error();
    EXPECT_EQ(settle_coins("/v5/position/list"), (std::vector<std::string>{"USDT", "USDC"}));

    // A caller's cursor is one list's page: asked as given, Bybit's refusal reaches the caller.
    fake().command({{"cmd", "clear_requests"}});
    auto paged = run(client->get_open_positions(std::nullopt, order::ExtraParams{{"cursor", "b2Zmc2V0PTE="}}));
    ASSERT_FALSE(paged.has_value());
    EXPECT_EQ(exchange_error(paged.error())->code(), 10001);
    EXPECT_EQ(settle_coins("/v5/position/list"), (std::vector<std::string>{""}));
}

TEST_F(LinearClientTest, WalletBalance) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    fake().command({{"cmd", "clear_requests"}});
    auto lower = run(client->get_account_balance(order::ExtraParams{{"account_type", "unified"}}, std::nullopt));
    EXPECT_EQ(lower.error().message(), "Invalid account type, only UNIFIED, CONTRACT or SPOT are valid!");
    EXPECT_TRUE(requests().empty());

    // Without an account type, the market's: the unified account.
    auto balances = run(client->unified_get_wallet_balance(std::vector<std::string>{"BTC", "USDT"}, std::nullopt));
    ASSERT_TRUE(balances.has_value()) << balances.error();
    EXPECT_TRUE(matches(requests().back(), {"GET", "/v5/account/wallet-balance",
                                            {{"accountType", "UNIFIED"}, {"coin", "BTC,USDT"}}, std::nullopt}));
    ASSERT_EQ(balances->size(), 2u);
    EXPECT_EQ((*balances)[0].coin, "USDT");
    EXPECT_EQ((*balances)[0].wallet_balance, 10000.0);
    // availableToWithdraw is blank in a unified account: the wallet less
    // what orders and positions hold.
    EXPECT_EQ((*balances)[0].available_balance, 9500.0);
    EXPECT_EQ((*balances)[0].margin_balance, 10000.0);
    EXPECT_EQ((*balances)[1].coin, "BTC");
    EXPECT_EQ((*balances)[1].available_balance, 0.5);
    EXPECT_EQ((*balances)[1].exchange, ent::Exchange::BybitLinear);

    // A classic account's wallet, named; the venue (a unified account) refuses it.
    auto contract = run(client->get_account_balance(order::ExtraParams{{"account_type", "CONTRACT"}},
                                                    std::vector<std::string>{}));
    ASSERT_FALSE(contract.has_value());
    EXPECT_EQ(exchange_error(contract.error())->code(), 10001);
    EXPECT_TRUE(matches(requests().back(),
                        {"GET", "/v5/account/wallet-balance", {{"accountType", "CONTRACT"}}, std::nullopt}));
}

TEST_F(LinearClientTest, SymbolInfoAndOrderBookAnswerWithoutRequests) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    fake().command({{"cmd", "clear_requests"}});
    auto all = run(client->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 4u);
    auto one = run(client->unified_symbol_info(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->at("ETHUSDT").quantity_precision, 2);
    auto missing = run(client->unified_symbol_info(ent::CurrencyPair("DOGE", "USDT"), std::nullopt));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(missing.error()),
              "An error occurred while calling the exchange's rest API: Unable to find symbol info for DOGEUSDT");
    auto book = run(client->unified_order_book_snapshot(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_FALSE(book.has_value());
    EXPECT_EQ(book.error().exchange()->message(), "BybitLinear does not support get_order_book_snapshot");
    EXPECT_TRUE(requests().empty());
}

TEST_F(LinearClientTest, KlinesBetweenTwoInstants) {
    auto client = make<LinearClient>(config());
    ASSERT_TRUE(client);
    // A fraction of a millisecond is cut off.
    const auto start = vx_core::utils::time::UtcDateTime(std::chrono::milliseconds(1700000000000) + 400us);
    const auto end = vx_core::utils::time::UtcDateTime(std::chrono::milliseconds(1700000600000));
    auto candles = run(client->kline(ent::CurrencyPair("BTC", "USDT"), ent::market::Interval::OneMinute, start, end, 3u));
    ASSERT_TRUE(candles.has_value()) << candles.error();
    EXPECT_TRUE(matches(requests().back(), {"GET", "/v5/market/kline",
                                            {{"category", "linear"}, {"end", "1700000600000"}, {"interval", "1"},
                                             {"limit", "3"}, {"start", "1700000000000"}, {"symbol", "BTCUSDT"}},
                                            std::nullopt}));
    ASSERT_EQ(candles->size(), 3u);
    EXPECT_EQ(vx_core::utils::time::to_rfc3339((*candles)[0].start_time), "2023-11-14T22:23:00Z");
    EXPECT_EQ((*candles)[0].end_time - (*candles)[0].start_time, 1min);
    EXPECT_GT((*candles)[0].start_time, (*candles)[1].start_time);
    EXPECT_EQ((*candles)[0].symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_TRUE((*candles)[0].is_closed);

    ASSERT_TRUE(run(client->kline(ent::CurrencyPair("BTC", "USDT"), ent::market::Interval::OneHour, std::nullopt,
                                  std::nullopt, std::nullopt))
                    .has_value());
    EXPECT_TRUE(matches(requests().back(), {"GET", "/v5/market/kline",
                                            {{"category", "linear"}, {"interval", "60"}, {"symbol", "BTCUSDT"}},
                                            std::nullopt}));
}

} // namespace
