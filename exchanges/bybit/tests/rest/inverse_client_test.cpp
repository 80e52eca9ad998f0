#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bybit/inverse/rest/client.hpp"
#include "bybit/tests/rest/fake_bybit_support.hpp"

// The inverse client against the fake exchange: where it differs from the
// linear one (its order body, no amendment), its quantities cut to the
// contract step, every page of open orders and the round trip through the
// unified interface.

namespace {

using namespace bybit_test;
using InverseClient = vx_exchanges::bybit::inverse::rest::client::Client;
using vx_exchanges::kit::testing::keys_ascending;
using vx_exchanges::kit::testing::matches;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
namespace order = ent::order;

using InverseClientTest = FakeBybitTest;

order::OrderRequest inverse_limit_buy(double quantity = 10, double price = 30000) {
    order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USD");
    request.side = order::OrderSide::Buy;
    request.order_type = order::OrderType::limit();
    request.time_in_force = order::TimeInForce::GTC;
    request.quantity = quantity;
    request.price = price;
    return request;
}

TEST_F(InverseClientTest, BuildsFromTheInverseList) {
    auto client = make<InverseClient>(config());
    ASSERT_TRUE(client);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], {"GET", "/v5/market/instruments-info", {{"category", "inverse"}}, std::nullopt}));
    EXPECT_EQ(header_of(sent[0], "X-BAPI-RECV-WINDOW"), "15000");
    EXPECT_TRUE(cache->get("bybit-inverse_v5-rest_api-testnet.bybit.com_symbol_info").value().has_value());
    EXPECT_EQ(client->client_id(), "bybit-inverse_v5");
    EXPECT_EQ(client->exchange(), ent::Exchange::BybitInverse);
    const auto& btc = client->unified_symbols().at("BTCUSD");
    EXPECT_EQ(btc.symbol, ent::CurrencyPair("BTC", "USD"));
    EXPECT_EQ(btc.exchange, ent::Exchange::BybitInverse);
    EXPECT_EQ(btc.quantity_precision, 0);
    EXPECT_EQ(btc.price_precision, 1);

    auto demo = run(InverseClient::create(config(ent::Environment::Demo)));
    ASSERT_FALSE(demo.has_value());
    EXPECT_EQ(demo.error().message(), "not implemented: Demo environment is not supported on Bybit");
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(InverseClientTest, PlaceOrderBodies) {
    auto client = make<InverseClient>(config());
    ASSERT_TRUE(client);
    struct Row {
        const char* name;
        order::OrderRequest request;
        const char* body;
        bool accepted;
    };
    std::vector<Row> rows;
    rows.push_back({"limit, reduce-only and positionIdx as JSON values", inverse_limit_buy(10, 30000.5),
                    R"({"category":"inverse","orderType":"Limit","positionIdx":0,"price":"30000.5","qty":"10",
                        "reduceOnly":false,"side":"Buy","symbol":"BTCUSD","timeInForce":"GTC"})",
                    true});
    // Bybit refuses 150.7 on BTCUSD's qtyStep 1 (10001): it goes cut down.
    rows.push_back({"a fraction of a contract cut down to the qtyStep", inverse_limit_buy(150.7, 30000),
                    R"({"category":"inverse","orderType":"Limit","positionIdx":0,"price":"30000","qty":"150",
                        "reduceOnly":false,"side":"Buy","symbol":"BTCUSD","timeInForce":"GTC"})",
                    true});
    rows.push_back({"just under the next step", inverse_limit_buy(1.9999, 30000),
                    R"({"category":"inverse","orderType":"Limit","positionIdx":0,"price":"30000","qty":"1",
                        "reduceOnly":false,"side":"Buy","symbol":"BTCUSD","timeInForce":"GTC"})",
                    true});
    auto market = inverse_limit_buy(5);
    market.order_type = order::OrderType::market();
    market.time_in_force = order::TimeInForce::FOK;
    market.hedge_mode = true;
    market.reduce_only = true;
    market.side = order::OrderSide::Sell;
    rows.push_back({"market keeps its own time in force; positionIdx 0 in hedge mode", market,
                    R"({"category":"inverse","orderType":"Market","positionIdx":0,"qty":"5","reduceOnly":true,
                        "side":"Sell","symbol":"BTCUSD","timeInForce":"FOK"})",
                    true});
    auto post_only = market;
    post_only.post_only = true;
    post_only.reduce_only = false;
    post_only.client_order_id = order::ClientOrderId("inv-1");
    rows.push_back({"post-only whatever the type", post_only,
                    R"({"category":"inverse","orderLinkId":"inv-1","orderType":"Market","positionIdx":0,"qty":"5",
                        "reduceOnly":false,"side":"Sell","symbol":"BTCUSD","timeInForce":"PostOnly"})",
                    true});
    auto extras = inverse_limit_buy();
    extras.extra_params = order::ExtraParams{{"stopLoss", "25000.5"}, {"takeProfit", "inf"},
                                             {"closeOnTrigger", "true"}, {"positionIdx", "1"}, {"mmp", "false"}};
    rows.push_back({"extra parameters: numbers, booleans and overrides", extras,
                    R"({"category":"inverse","closeOnTrigger":true,"mmp":false,"orderType":"Limit",
                        "positionIdx":1,"price":"30000","qty":"10","reduceOnly":false,"side":"Buy",
                        "stopLoss":25000.5,"symbol":"BTCUSD","takeProfit":null,"timeInForce":"GTC"})",
                    true});
    auto stop = inverse_limit_buy();
    stop.order_type = order::OrderType::stop_market(order::Direction::Up, 31000);
    rows.push_back({"a stop goes out by its name, without trigger, and Bybit refuses it", stop,
                    R"({"category":"inverse","orderType":"StopMarket","positionIdx":0,"qty":"10",
                        "reduceOnly":false,"side":"Buy","symbol":"BTCUSD","timeInForce":"GTC"})",
                    false});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake().reset();
        auto placed = run(client->place_order(row.request));
        const auto sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(matches(sent[0], {"POST", "/v5/order/create", {}, parse(row.body)}));
        EXPECT_TRUE(keys_ascending(sent[0].as_object().at("body").as_string()));
        EXPECT_EQ(sent[0].as_object().at("signature_ok"), true);
        EXPECT_EQ(placed.has_value(), row.accepted) << (placed ? "" : placed.error().message());
        if (!placed) {
            const auto* error = placed.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->code(), 10001);
        }
    }
}

TEST_F(InverseClientTest, QuantityBoundsAndRefusals) {
    auto client = make<InverseClient>(config());
    ASSERT_TRUE(client);
    fake().command({{"cmd", "clear_requests"}});
    EXPECT_EQ(run(client->place_order(inverse_limit_buy(0.5))).error().message(),
              "The quantity is invalid: 0.5, quantity must be within: 1.0, and: 1000000.0");
    EXPECT_EQ(run(client->place_order(inverse_limit_buy(1000001))).error().message(),
              "The quantity is invalid: 1000001.0, quantity must be within: 1.0, and: 1000000.0");
    auto bad_direction = inverse_limit_buy();
    bad_direction.extra_params = order::ExtraParams{{"triggerDirection", "300"}};
    EXPECT_EQ(run(client->place_order(bad_direction)).error().message(),
              "Unable to parse triggerDirection value: \"300\", error: number too large to fit in target type");
    auto replaced = run(client->unified_replace_order(order::ReplaceOrderRequest{}));
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().exchange()->message(), "BybitInverse does not support replace_order");
    EXPECT_EQ(run(client->get_order_book_snapshot(ent::CurrencyPair("BTC", "USD"), std::nullopt)).error().message(),
              "BybitInverse does not support get_order_book_snapshot");
    EXPECT_TRUE(requests().empty());
    // The bounds themselves are accepted.
    EXPECT_TRUE(run(client->place_order(inverse_limit_buy(1))).has_value());
    EXPECT_TRUE(run(client->place_order(inverse_limit_buy(1000000))).has_value());
}

// One cut for every Bybit contract market: down to whole steps of the
// instrument's qtyStep, counted on the decimal texts; a quantity that is
// below the minimum once cut, or an instrument without a step, is refused.
TEST(BybitQuantitySteps, CutsDownToWholeStepsAndRefusesWhatFallsBelowTheMinimum) {
    namespace v5 = vx_exchanges::bybit::v5;
    struct Case {
        double quantity;
        double step;
        double min;
        const char* sent; // nullptr: refused
    };
    const Case cases[] = {
        {150.7, 1, 1, "150"},
        {10.5, 0.1, 1, "10.5"},     // a minimum of 1 in steps of 0.1
        {10.56, 0.1, 1, "10.5"},
        {0.3, 0.1, 0.1, "0.3"},     // not the 0.2 of binary division
        {0.0025, 0.001, 0.001, "0.002"},
        {7.99, 0.5, 0.5, "7.5"},
        {1000000, 1, 1, "1000000"},
        {1.2, 0.5, 1.1, nullptr},   // 1.0 once cut, below 1.1
        {5, 0, 1, nullptr},         // no step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quantity << " in steps of " << c.step);
        const auto checked = v5::check_step(c.quantity, c.step, c.min);
        ASSERT_EQ(checked.has_value(), c.sent != nullptr) << (checked ? "" : checked.error().message());
        if (c.sent != nullptr) {
            EXPECT_EQ(v5::cut_quantity(c.quantity, c.step), c.sent);
        }
    }
    EXPECT_EQ(v5::check_step(1.2, 0.5, 1.1).error().message(),
              "The quantity is invalid: 1.2, cut down to the quantity step 0.5 it is 1.0, below the minimum 1.1");
}

TEST_F(InverseClientTest, OrderRoundTripThroughTheUnifiedInterface) {
    auto client = make<InverseClient>(config());
    ASSERT_TRUE(client);
    const vx_core::domain::exchanges::rest_caller::UnifiedRestClient& unified = *client;
    const ent::CurrencyPair pair("BTC", "USD");
    auto request = inverse_limit_buy(100, 29000);
    request.client_order_id = order::ClientOrderId("inv-bot");
    auto created = run(unified.unified_create_order(request));
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(created->exchange, ent::Exchange::BybitInverse);
    EXPECT_EQ(created->orig, parse(R"({"orderId":")" + created->exchange_order_id.value +
                                   R"(","orderLinkId":"inv-bot"})"));

    auto open = run(unified.unified_get_open_orders(pair, std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ((*open)[0].exchange_order_id, created->exchange_order_id);
    EXPECT_EQ((*open)[0].exchange, ent::Exchange::BybitInverse);
    EXPECT_EQ((*open)[0].quantity, 100.0);

    order::CancelOrderRequest cancel;
    cancel.order_id = order::ClientOrderId("inv-bot");
    cancel.currency_pair = pair;
    auto cancelled = run(unified.unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->client_order_id.value, "inv-bot");
    EXPECT_TRUE(matches(requests().back(), {"POST", "/v5/order/cancel", {},
                                            parse(R"({"category":"inverse","orderLinkId":"inv-bot",
                                                      "symbol":"BTCUSD"})")}));
    EXPECT_TRUE(run(unified.unified_get_open_orders(pair, std::nullopt))->empty());
}

// Bybit answers 20 open orders a page unless told and names the next page
// by nextPageCursor: every page is followed, as on linear.
TEST_F(InverseClientTest, OpenOrdersFollowEveryPage) {
    auto client = make<InverseClient>(config());
    ASSERT_TRUE(client);
    fake().command({{"cmd", "add_orders"}, {"category", "inverse"}, {"symbol", "BTCUSD"}, {"count", 45}});
    struct Case {
        const char* name;
        std::optional<order::ExtraParams> params;
        std::size_t orders;
        std::vector<std::string> limits; // the limit each request asked for ("" for none)
    };
    const std::vector<Case> cases{
        {"Bybit's 20 a page", std::nullopt, 45, {"", "", ""}},
        {"50 a page", order::ExtraParams{{"limit", "50"}}, 45, {"50"}},
        {"15 a page: three full pages, then an empty one", order::ExtraParams{{"limit", "15"}}, 45,
         {"15", "15", "15", "15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().command({{"cmd", "clear_requests"}});
        auto orders = run(client->get_open_orders(ent::CurrencyPair("BTC", "USD"), c.params));
        ASSERT_TRUE(orders.has_value()) << orders.error();
        EXPECT_EQ(orders->size(), c.orders);
        std::set<std::string> ids;
        for (const auto& one : *orders)
            ids.insert(one.exchange_order_id.value);
        EXPECT_EQ(ids.size(), c.orders) << "each order once";
        const auto sent = requests();
        ASSERT_EQ(sent.size(), c.limits.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& params = sent[i].as_object().at("params").as_object();
            EXPECT_EQ(params.at("category"), "inverse");
            const auto* limit = params.if_contains("limit");
            EXPECT_EQ(limit ? std::string(limit->as_string()) : std::string(), c.limits[i]);
            EXPECT_EQ(params.contains("cursor"), i > 0);
        }
    }
    EXPECT_EQ(run(client->get_open_orders(std::nullopt, order::ExtraParams{{"limit", "51"}})).error().message(),
              "Invalid limit request params input, must within 1 to 50!");
}

TEST_F(InverseClientTest, PositionsAndBalances) {
    auto client = make<InverseClient>(config());
    ASSERT_TRUE(client);
    auto market = inverse_limit_buy(300);
    market.order_type = order::OrderType::market();
    market.side = order::OrderSide::Sell;
    ASSERT_TRUE(run(client->place_order(market)).has_value());
    auto positions = run(client->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 1u);
    EXPECT_EQ((*positions)[0].symbol, ent::CurrencyPair("BTC", "USD"));
    EXPECT_EQ((*positions)[0].position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_EQ((*positions)[0].quantity, 300.0);
    EXPECT_EQ((*positions)[0].value, 0.01);
    EXPECT_EQ((*positions)[0].exchange, ent::Exchange::BybitInverse);

    // The market's account: Bybit's unified trading account.
    auto balances = run(client->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_TRUE(balances.has_value()) << balances.error();
    ASSERT_EQ(balances->size(), 2u);
    EXPECT_EQ((*balances)[1].exchange, ent::Exchange::BybitInverse);
    EXPECT_TRUE(matches(requests().back(),
                        {"GET", "/v5/account/wallet-balance", {{"accountType", "UNIFIED"}}, std::nullopt}));
}

} // namespace
