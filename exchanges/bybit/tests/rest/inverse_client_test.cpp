#include <gtest/gtest.h>

#include <cmath>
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
    };
    std::vector<Row> rows;
    rows.push_back({"limit, reduce-only and positionIdx as JSON values", inverse_limit_buy(10, 30000.5),
                    R"({"category":"inverse","orderType":"Limit","positionIdx":0,"price":"30000.5","qty":"10",
                        "reduceOnly":false,"side":"Buy","symbol":"BTCUSD","timeInForce":"GTC"})"});
    // Bybit refuses 150.7 on BTCUSD's qtyStep 1 (10001): it goes cut down.
    rows.push_back({"a fraction of a contract cut down to the qtyStep", inverse_limit_buy(150.7, 30000),
                    R"({"category":"inverse","orderType":"Limit","positionIdx":0,"price":"30000","qty":"150",
                        "reduceOnly":false,"side":"Buy","symbol":"BTCUSD","timeInForce":"GTC"})"});
    rows.push_back({"just under the next step", inverse_limit_buy(1.9999, 30000),
                    R"({"category":"inverse","orderType":"Limit","positionIdx":0,"price":"30000","qty":"1",
                        "reduceOnly":false,"side":"Buy","symbol":"BTCUSD","timeInForce":"GTC"})"});
    auto market = inverse_limit_buy(5);
    market.order_type = order::OrderType::market();
    market.time_in_force = order::TimeInForce::FOK;
    market.hedge_mode = true;
    market.reduce_only = true;
    market.side = order::OrderSide::Sell;
    rows.push_back({"market keeps its own time in force; positionIdx 0 in hedge mode", market,
                    R"({"category":"inverse","orderType":"Market","positionIdx":0,"qty":"5","reduceOnly":true,
                        "side":"Sell","symbol":"BTCUSD","timeInForce":"FOK"})"});
    auto post_only = market;
    post_only.post_only = true;
    post_only.reduce_only = false;
    post_only.client_order_id = order::ClientOrderId("inv-1");
    rows.push_back({"post-only whatever the type", post_only,
                    R"({"category":"inverse","orderLinkId":"inv-1","orderType":"Market","positionIdx":0,"qty":"5",
                        "reduceOnly":false,"side":"Sell","symbol":"BTCUSD","timeInForce":"PostOnly"})"});
    auto extras = inverse_limit_buy();
    extras.extra_params = order::ExtraParams{{"stopLoss", "25000.5"}, {"takeProfit", "inf"},
                                             {"closeOnTrigger", "true"}, {"positionIdx", "1"}, {"mmp", "false"}};
    rows.push_back({"extra parameters: numbers, booleans and overrides", extras,
                    R"({"category":"inverse","closeOnTrigger":true,"mmp":false,"orderType":"Limit",
                        "positionIdx":1,"price":"30000","qty":"10","reduceOnly":false,"side":"Buy",
                        "stopLoss":25000.5,"symbol":"BTCUSD","takeProfit":null,"timeInForce":"GTC"})"});
    // Conditional orders (docs/v5/order/create-order, "How to create a
    // conditional order"): orderType Market or Limit with a triggerPrice and
    // its triggerDirection, 1 rise or 2 fall.
    auto stop_loss = inverse_limit_buy(10);
    stop_loss.order_type = order::OrderType::stop_market(order::Direction::Down, 29500.5);
    stop_loss.side = order::OrderSide::Sell;
    stop_loss.reduce_only = true;
    stop_loss.hedge_mode = true;
    rows.push_back({"stop market: an exit's stop loss", stop_loss,
                    R"({"category":"inverse","orderType":"Market","positionIdx":0,"qty":"10","reduceOnly":true,
                        "side":"Sell","symbol":"BTCUSD","timeInForce":"GTC","triggerDirection":2,
                        "triggerPrice":"29500.5"})"});
    auto stop_limit = inverse_limit_buy(150.7, 31000);
    stop_limit.order_type = order::OrderType::stop_limit(order::Direction::Up, 30500);
    stop_limit.client_order_id = order::ClientOrderId("inv-stop");
    rows.push_back({"stop limit: its price, whole contracts", stop_limit,
                    R"({"category":"inverse","orderLinkId":"inv-stop","orderType":"Limit","positionIdx":0,
                        "price":"31000","qty":"150","reduceOnly":false,"side":"Buy","symbol":"BTCUSD",
                        "timeInForce":"GTC","triggerDirection":1,"triggerPrice":"30500"})"});
    auto stop_extras = stop_loss;
    stop_extras.extra_params = order::ExtraParams{{"closeOnTrigger", "true"}, {"triggerBy", "MarkPrice"}};
    rows.push_back({"stop market with extra parameters as JSON values", stop_extras,
                    R"({"category":"inverse","closeOnTrigger":true,"orderType":"Market","positionIdx":0,
                        "qty":"10","reduceOnly":true,"side":"Sell","symbol":"BTCUSD","timeInForce":"GTC",
                        "triggerBy":"MarkPrice","triggerDirection":2,"triggerPrice":"29500.5"})"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_placed_as(*client, row.request, row.body, "BTC/USD");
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
    // Refused before anything is sent: a trigger price Bybit cannot take,
    // and a kind POST /v5/order/create has no orderType for.
    struct Refused {
        const char* name;
        order::OrderType type;
        std::string message;
    };
    const std::vector<Refused> refused{
        {"zero trigger", order::OrderType::stop_market(order::Direction::Down, 0),
         "The trigger price is invalid: 0.0, it must be a finite number above 0"},
        {"negative trigger", order::OrderType::stop_limit(order::Direction::Up, -30500),
         "The trigger price is invalid: -30500.0, it must be a finite number above 0"},
        {"trigger not a number", order::OrderType::stop_market(order::Direction::Up, std::nan("")),
         "The trigger price is invalid: NaN, it must be a finite number above 0"},
        {"infinite trigger", order::OrderType::stop_market(order::Direction::Up, HUGE_VAL),
         "The trigger price is invalid: inf, it must be a finite number above 0"},
        {"limit maker", order::OrderType::limit_maker(), "Invalid order type: LimitMaker"},
    };
    for (const Refused& row : refused) {
        SCOPED_TRACE(row.name);
        auto request = inverse_limit_buy();
        request.order_type = row.type;
        auto placed = run(client->place_order(request));
        ASSERT_FALSE(placed.has_value());
        EXPECT_EQ(placed.error().message(), row.message);
    }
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

// A stop's life on inverse, as on linear: asked for by its client order id
// (after a lost reply, after a reconnection) it waits Untriggered among the
// plain orders' list (orderFilter is spot's only); triggered, its fill is
// told at the price reached; cancelled before its trigger, it is
// Deactivated. The fake then holds nothing and counts the filled stop's
// contracts.
TEST_F(InverseClientTest, AStopIsAskedForCancelledAndToldFilledAsOnLinear) {
    auto client = make<InverseClient>(config());
    ASSERT_TRUE(client);
    const vx_core::domain::exchanges::rest_caller::OrderStateQuery& query = *client;
    const vx_core::domain::exchanges::rest_caller::UnifiedRestClient& unified = *client;
    const ent::CurrencyPair pair("BTC", "USD");
    auto entry = inverse_limit_buy(100);
    entry.order_type = order::OrderType::stop_market(order::Direction::Up, 30500);
    entry.client_order_id = order::ClientOrderId("inv-up");
    auto stop_loss = inverse_limit_buy(50, 29400);
    stop_loss.order_type = order::OrderType::stop_limit(order::Direction::Down, 29500);
    stop_loss.side = order::OrderSide::Sell;
    stop_loss.client_order_id = order::ClientOrderId("inv-down");
    for (const auto& request : {entry, stop_loss})
        ASSERT_TRUE(run(unified.unified_create_order(request)).has_value());

    const auto state_of = [&](const char* id) {
        fake().command({{"cmd", "clear_requests"}});
        auto state = run(query.unified_order_state(pair, order::ClientOrderId(id)));
        EXPECT_TRUE(state.has_value()) << (state ? std::string() : to_string(state.error()));
        const auto sent = requests();
        EXPECT_EQ(sent.size(), 1u) << "one question, without orderFilter";
        if (!sent.empty()) {
            EXPECT_TRUE(matches(sent[0], {"GET", "/v5/order/realtime",
                                          {{"category", "inverse"}, {"symbol", "BTCUSD"}, {"orderLinkId", id}},
                                          std::nullopt}));
        }
        return state && state->has_value() ? std::optional(**state) : std::nullopt;
    };
    struct Waiting {
        const char* id;
        order::OrderSide side;
        double size;
    };
    for (const Waiting& row : {Waiting{"inv-up", order::OrderSide::Buy, 100}, Waiting{"inv-down", order::OrderSide::Sell, 50}}) {
        SCOPED_TRACE(row.id);
        const auto waiting = state_of(row.id);
        ASSERT_TRUE(waiting.has_value());
        EXPECT_EQ(waiting->status, order::OrderStatus::Untriggered);
        EXPECT_EQ(waiting->side, row.side);
        EXPECT_EQ(waiting->size, row.size);
        EXPECT_EQ(waiting->filled_size, 0.0);
        EXPECT_EQ(waiting->exchange, ent::Exchange::BybitInverse);
    }
    auto open = run(unified.unified_get_open_orders(pair, std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    EXPECT_EQ(open->size(), 2u) << "both waiting stops are open orders";

    fake().command({{"cmd", "trigger_order"}, {"orderLinkId", "inv-up"}, {"price", "30520"}});
    const auto fired = state_of("inv-up");
    ASSERT_TRUE(fired.has_value());
    EXPECT_EQ(fired->status, order::OrderStatus::Filled);
    EXPECT_EQ(fired->filled_size, 100.0);
    EXPECT_EQ(fired->price, 30520.0);

    fake().command({{"cmd", "clear_requests"}});
    order::CancelOrderRequest cancel;
    cancel.order_id = order::ClientOrderId("inv-down");
    cancel.currency_pair = pair;
    auto cancelled = run(unified.unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_TRUE(matches(requests()[0], {"POST", "/v5/order/cancel", {},
                                        parse(R"({"category":"inverse","orderLinkId":"inv-down",
                                                  "symbol":"BTCUSD"})")}));
    const auto ended = state_of("inv-down");
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status, order::OrderStatus::Deactivated);

    const auto account = fake().command({{"cmd", "account_state"}});
    EXPECT_TRUE(account.at("orders").as_array().empty());
    EXPECT_EQ(account.at("positions"), parse(R"({"inverse:BTCUSD":{"size":"100","avg":"30520"}})"));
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
