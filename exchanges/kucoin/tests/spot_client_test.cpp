#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "kit/testing/fake_support.hpp"
#include "kucoin/spot/rest/client.hpp"
#include "kucoin/spotmargin/rest/client.hpp"
#include "kucoin/tests/fake_kucoin_support.hpp"
#include "vx_core/log/capture.hpp"

// What the KuCoin spot and spot-margin clients put on the wire and read
// back, beyond the battery: the request table of the high-frequency order
// families, the margin routing, the checks of the extra parameters, cancels
// by either id, open orders with and without a pair, balances per coin, the
// sandbox hosts and the secrets kept out of every text.

namespace {

using namespace kucoin_test;
using SpotClient = vx_exchanges::kucoin::spot::rest::client::Client;
using MarginClient = vx_exchanges::kucoin::spotmargin::rest::client::Client;
using vx_exchanges::kit::testing::body_of;
using vx_exchanges::kit::testing::header_of;
using vx_exchanges::kit::testing::matches;
namespace order = ent::order;
using vx_core::domain::exchanges::common::ExchangeError;

const ExchangeError* exchange_error(const vx_core::utils::Error& error) { return error.downcast<ExchangeError>(); }

constexpr std::string_view kSpotPlace = "/api/v1/hf/orders";
constexpr std::string_view kMarginPlace = "/api/v3/hf/margin/order";

class KucoinSpotClientTest : public KucoinVenueTest {
protected:
    FakeExchange& fake() override { return fake_spot(); }

    static order::OrderRequest limit_buy(double quantity, double price) {
        return KucoinVenueTest::limit_buy({"BTC", "USDT"}, quantity, price);
    }

    static order::CancelOrderRequest cancel_of(order::OrderId id) {
        order::CancelOrderRequest request;
        request.order_id = std::move(id);
        request.currency_pair = ent::CurrencyPair("BTC", "USDT");
        return request;
    }
};

TEST_F(KucoinSpotClientTest, OrderBodies) {
    auto client = build<SpotClient>();
    ASSERT_TRUE(client);
    struct Case {
        const char* name;
        order::OrderRequest request;
        boost::json::value body;
    };
    auto post_only = limit_buy(0.0012, 30000);
    post_only.post_only = true;
    auto maker = limit_buy(0.0012, 30000);
    maker.time_in_force = order::TimeInForce::PostOnly;
    auto market = limit_buy(0.12345678912, 30000);
    market.order_type = order::OrderType::market();
    market.side = order::OrderSide::Sell;
    market.time_in_force = order::TimeInForce::IOC;
    auto extras = limit_buy(0.5, 30000);
    extras.extra_params = order::ExtraParams{{"stp", "CO"},        {"remark", "r"},     {"hidden", "true"},
                                             {"tradeType", "TRADE"}, {"funds", "5"},      {"cancelAfter", "60"},
                                             {"iceberg", "false"},   {"visibleSize", "0.1"}};
    // The JSON types of KuCoin's Add Order table: numbers as text, flags
    // booleans, cancelAfter an integer.
    const std::vector<Case> cases{
        {"a limit buy", limit_buy(0.0012, 30000),
         boost::json::parse(R"({"symbol":"BTC-USDT","clientOid":"c1","size":"0.0012","price":"30000",
                                "timeInForce":"GTC","side":"buy","type":"limit"})")},
        {"post-only", post_only,
         boost::json::parse(R"({"symbol":"BTC-USDT","clientOid":"c1","size":"0.0012","price":"30000",
                                "postOnly":true,"side":"buy","type":"limit"})")},
        {"a post-only time in force is KuCoin's post-only flag", maker,
         boost::json::parse(R"({"symbol":"BTC-USDT","clientOid":"c1","size":"0.0012","price":"30000",
                                "postOnly":true,"side":"buy","type":"limit"})")},
        // KuCoin documents timeInForce for limit orders only.
        // Cut down to whole baseIncrements (0.00000001), not to baseMinSize's places.
        {"a market sell, cut to the increment", market,
         boost::json::parse(R"({"symbol":"BTC-USDT","clientOid":"c1","size":"0.12345678",
                                "side":"sell","type":"market"})")},
        {"the extras KuCoin reads pass, others are dropped", extras,
         boost::json::parse(R"({"symbol":"BTC-USDT","clientOid":"c1","size":"0.5","price":"30000",
                                "timeInForce":"GTC","side":"buy","type":"limit","stp":"CO","remark":"r",
                                "hidden":true,"cancelAfter":60,"iceberg":false,"visibleSize":"0.1"})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().reset(); // each case reuses the client order id
        auto placed = run(client->unified_create_order(c.request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_EQ(placed->exchange, ent::Exchange::KucoinSpot);
        EXPECT_EQ(placed->client_order_id.value, "c1");
        const auto sent = signed_requests_to(kSpotPlace);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(matches(sent[0], ExpectedRequest{"POST", std::string(kSpotPlace), {}, c.body}));
    }
}

TEST_F(KucoinSpotClientTest, AFreshClientOrderIdIsSentButNotReported) {
    auto client = build<SpotClient>();
    ASSERT_TRUE(client);
    auto request = limit_buy(0.01, 25000);
    request.client_order_id.reset();
    auto placed = run(client->place_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_TRUE(placed->client_order_id.value.empty());
    EXPECT_EQ(placed->symbol, "BTC/USDT");
    const auto sent = signed_requests_to(kSpotPlace);
    ASSERT_EQ(sent.size(), 1u);
    const std::string sent_id(body_of(sent[0]).at("clientOid").as_string());
    EXPECT_EQ(sent_id.size(), 36u);
    // KuCoin's reply names it back.
    EXPECT_EQ(placed->orig.client_oid, sent_id);
}

// The spot client borrows only when asked, or trades on margin when its
// trade type says so: either goes to the margin family. Spot margin borrows
// always, on that family.
TEST_F(KucoinSpotClientTest, MarginOrders) {
    auto spot = build<SpotClient>();
    auto margin = build<MarginClient>();
    ASSERT_TRUE(spot && margin);
    struct Case {
        const char* name;
        SpotClient* client;
        order::ExtraParams extras;
        const char* flags; // what the body carries beyond the order, as JSON
    };
    const std::vector<Case> cases{
        {"the spot client asked not to borrow", spot.get(),
         order::ExtraParams{{"auto_borrow", "false"}, {"tradeType", "TRADE"}}, R"({"autoBorrow":false})"},
        // A margin order borrows as needed, as the spot-margin client's do.
        {"the spot client's margin trade type", spot.get(), order::ExtraParams{{"tradeType", "MARGIN_TRADE"}},
         R"({"autoBorrow":true})"},
        {"the spot client asked to repay", spot.get(), order::ExtraParams{{"auto_repay", "true"}},
         R"({"autoBorrow":true,"autoRepay":true})"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = limit_buy(0.01, 25000);
        request.client_order_id = order::ClientOrderId("m" + std::to_string(++n));
        request.extra_params = c.extras;
        clear_requests();
        auto placed = run(c.client->unified_create_order(request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_EQ(placed->exchange, ent::Exchange::KucoinSpot);
        EXPECT_TRUE(signed_requests_to(kSpotPlace).empty());
        const auto sent = signed_requests_to(kMarginPlace);
        ASSERT_EQ(sent.size(), 1u);
        boost::json::object body = body_of(sent[0]).as_object();
        for (const char* order_field : {"symbol", "clientOid", "size", "price", "timeInForce", "side", "type"})
            EXPECT_TRUE(body.erase(order_field)) << order_field;
        EXPECT_EQ(body, boost::json::parse(c.flags).as_object());
    }

    auto plain = limit_buy(0.01, 25000);
    plain.client_order_id = order::ClientOrderId("c2");
    plain.extra_params = order::ExtraParams{{"auto_borrow", "true"}, {"auto_repay", "true"}, {"tradeType", "TRADE"}};
    clear_requests();
    auto placed = run(margin->unified_create_order(plain));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->exchange, ent::Exchange::KucoinSpotMargin);
    const auto sent = signed_requests_to(kMarginPlace);
    ASSERT_EQ(sent.size(), 1u);
    const auto body = body_of(sent[0]).as_object();
    EXPECT_EQ(body.at("autoBorrow"), true);
    EXPECT_FALSE(body.contains("autoRepay"));
    EXPECT_FALSE(body.contains("tradeType"));
}

// The spot client's margin orders are listed and cancelled on the margin
// family when the parameters name their trade type; plain spot requests do
// not see them.
TEST_F(KucoinSpotClientTest, TheSpotClientsMarginOrdersAreReachedByTheirTradeType) {
    auto spot = build<SpotClient>();
    ASSERT_TRUE(spot);
    const order::ExtraParams margin_trade{{"tradeType", "MARGIN_TRADE"}};
    auto request = limit_buy(0.01, 25000);
    request.client_order_id = order::ClientOrderId("sm1");
    request.extra_params = margin_trade;
    ASSERT_TRUE(run(spot->unified_create_order(request)).has_value());
    auto plain = run(spot->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_TRUE(plain->empty());
    auto margin = run(spot->unified_get_open_orders(std::nullopt, margin_trade));
    ASSERT_TRUE(margin.has_value()) << margin.error();
    ASSERT_EQ(margin->size(), 1u);
    EXPECT_EQ(margin->front().client_order_id.value, "sm1");
    auto cancel = cancel_of(order::ClientOrderId("sm1"));
    cancel.extra_params = margin_trade;
    clear_requests();
    ASSERT_TRUE(run(spot->unified_cancel_order(cancel)).has_value());
    EXPECT_EQ(signed_requests_to("/api/v3/hf/margin/orders/client-order/sm1").size(), 1u);
    auto after = run(spot->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), margin_trade));
    ASSERT_TRUE(after.has_value()) << after.error();
    EXPECT_TRUE(after->empty());
}

// A caller's value that KuCoin would refuse is refused here, and nothing is sent.
TEST_F(KucoinSpotClientTest, ChecksBeforeSending) {
    auto client = build<SpotClient>();
    ASSERT_TRUE(client);
    struct Case {
        const char* name;
        order::OrderRequest request;
        std::string message;
    };
    const auto with = [](order::ExtraParams extras) {
        auto request = limit_buy(0.01, 25000);
        request.extra_params = std::move(extras);
        return request;
    };
    auto unknown = limit_buy(0.01, 25000);
    unknown.currency_pair = {"btc", "USDT"};
    auto stop_limit = limit_buy(0.5, 30000);
    stop_limit.order_type = order::OrderType::stop_market(order::Direction::Down, 20000);
    const std::vector<Case> cases{
        {"hidden", with({{"hidden", "TRUE"}}), R"(Unable to parse hidden value: "TRUE", error: ParseBoolError)"},
        {"iceberg", with({{"iceberg", "1"}}), R"(Unable to parse iceberg value: "1", error: ParseBoolError)"},
        {"borrowing", with({{"auto_borrow", "yes"}}), R"(Unable to parse auto_borrow value: "yes", error: ParseBoolError)"},
        {"trade type", with({{"tradeType", "margin_trade"}}), "Either TRADE OR MARGIN_TRADE, Default is TRADE."},
        {"self-trade prevention", with({{"stp", "XX"}}), R"(Either CN, CO, CB or DC, the self-trade prevention given is "XX")"},
        {"a cancel time in words", with({{"cancelAfter", "soon"}}),
         R"(cancelAfter must be a positive whole number of seconds, got "soon")"},
        {"a pair spelt otherwise", unknown, R"(This currency pair is invalid: CurrencyPair { base: "btc", quote: "USDT" })"},
        {"above the maximum", limit_buy(2e10, 25000), "The quantity is invalid: 20000000000.0, quantity must be greater: 1e-5"},
        {"a stop order, which would trade at once without its trigger", stop_limit,
         "KucoinSpot takes no stop orders: KuCoin keeps spot stop orders on a separate endpoint, and placed as an "
         "order one would trade at once without its trigger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_requests();
        auto refused = run(client->place_order(c.request));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), c.message);
        EXPECT_TRUE(requests().empty());
    }
    auto replace = run(client->unified_replace_order(order::ReplaceOrderRequest{}));
    ASSERT_FALSE(replace.has_value());
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(replace.error()),
              "An error occurred while calling the exchange's rest API: KucoinSpot does not support replace_order");
    auto positions = run(client->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_FALSE(positions.has_value());
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(positions.error()),
              "An error occurred while calling the exchange's rest API: Rest API does not support get open positions!");
    // KuCoin's high-frequency cancels name the pair.
    order::CancelOrderRequest pairless;
    pairless.order_id = order::ClientOrderId("c1");
    auto no_pair = run(client->cancel_order(pairless));
    ASSERT_FALSE(no_pair.has_value());
    EXPECT_EQ(no_pair.error().message(), "Symbol is required!");
    EXPECT_TRUE(requests().empty());
}

// KuCoin's cancel names the id it was asked by, and only that one.
TEST_F(KucoinSpotClientTest, CancelByEitherId) {
    auto spot = build<SpotClient>();
    auto margin = build<MarginClient>();
    ASSERT_TRUE(spot && margin);
    auto first = run(spot->unified_create_order(limit_buy(0.01, 25000)));
    ASSERT_TRUE(first.has_value()) << first.error();
    auto second = limit_buy(0.01, 25000);
    second.client_order_id = order::ClientOrderId("x1");
    auto placed = run(margin->unified_create_order(second));
    ASSERT_TRUE(placed.has_value()) << placed.error();

    clear_requests();
    auto cancelled = run(margin->unified_cancel_order(cancel_of(order::ClientOrderId("x1"))));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_TRUE(cancelled->exchange_order_id.value.empty());
    EXPECT_EQ(cancelled->client_order_id.value, "x1");
    EXPECT_EQ(cancelled->orig, boost::json::parse(R"({"order_id":"","client_order_id":"x1"})"));
    const auto by_client = signed_requests_to("/api/v3/hf/margin/orders/client-order/x1");
    ASSERT_EQ(by_client.size(), 1u);
    EXPECT_TRUE(matches(by_client[0], ExpectedRequest{"DELETE", "/api/v3/hf/margin/orders/client-order/x1",
                                                      {{"symbol", "BTC-USDT"}}, std::nullopt}));

    clear_requests();
    auto spot_cancelled = run(spot->unified_cancel_order(cancel_of(first->exchange_order_id)));
    ASSERT_TRUE(spot_cancelled.has_value()) << spot_cancelled.error();
    EXPECT_EQ(spot_cancelled->exchange_order_id, first->exchange_order_id);
    EXPECT_EQ(spot_cancelled->orig,
              boost::json::parse(R"({"order_id":")" + first->exchange_order_id.value + R"(","client_order_id":""})"));
    EXPECT_EQ(signed_requests_to("/api/v1/hf/orders/" + first->exchange_order_id.value).size(), 1u);

    // An order KuCoin does not know: its error, with its code.
    auto refused = run(spot->cancel_order(cancel_of(order::ExchangeOrderId("nope"))));
    ASSERT_FALSE(refused.has_value());
    ASSERT_NE(exchange_error(refused.error()), nullptr);
    EXPECT_EQ(exchange_error(refused.error())->code(), 400100);
    // A cancel whose reply does not name the order asked for is not taken for one.
    script("/api/v1/hf/orders/client-order/c9", {{"raw", R"({"code":"200000","data":{"orderId":"1"}})"}, {"status", 200}});
    auto unnamed = run(spot->cancel_order(cancel_of(order::ClientOrderId("c9"))));
    ASSERT_FALSE(unnamed.has_value());
    EXPECT_NE(unnamed.error().message().find("the reply names no clientOid"), std::string::npos)
        << unnamed.error().message();
}

TEST_F(KucoinSpotClientTest, CancelAllAndOpenOrdersQueries) {
    auto client = build<SpotClient>();
    ASSERT_TRUE(client);
    ASSERT_TRUE(run(client->unified_create_order(limit_buy(0.01, 25000))).has_value());
    auto eth = KucoinVenueTest::limit_buy({"ETH", "USDT"}, 0.5, 1500);
    eth.client_order_id = order::ClientOrderId("e1");
    eth.side = order::OrderSide::Sell;
    ASSERT_TRUE(run(client->unified_create_order(eth)).has_value());
    clear_requests();
    auto open = run(client->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"),
                                                    order::ExtraParams{{"side", "buy"}, {"Side", "sell"}}));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ(open->front().symbol, "BTC-USDT");
    EXPECT_DOUBLE_EQ(open->front().quantity.value_or(0), 0.01);
    EXPECT_DOUBLE_EQ(open->front().price.value_or(0), 25000);
    auto sent = signed_requests_to("/api/v1/hf/orders/active");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], ExpectedRequest{"GET", "/api/v1/hf/orders/active", {{"symbol", "BTC-USDT"}},
                                                 std::nullopt}));
    // KuCoin filters by the pair alone: a side or type asked for is kept here.
    auto sells = run(client->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"),
                                                     order::ExtraParams{{"side", "sell"}}));
    ASSERT_TRUE(sells.has_value()) << sells.error();
    EXPECT_TRUE(sells->empty());
    auto markets = run(client->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"),
                                                       order::ExtraParams{{"type", "market"}}));
    ASSERT_TRUE(markets.has_value()) << markets.error();
    EXPECT_TRUE(markets->empty());

    // Without a pair: every pair KuCoin names as holding active orders.
    clear_requests();
    auto every = run(client->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(every.has_value()) << every.error();
    ASSERT_EQ(every->size(), 2u);
    EXPECT_EQ(signed_requests_to("/api/v1/hf/orders/active/symbols").size(), 1u);
    EXPECT_EQ(signed_requests_to("/api/v1/hf/orders/active").size(), 2u);

    clear_requests();
    ASSERT_TRUE(run(client->unified_cancel_all_orders(order::CancelAllOrdersRequest{{"BTC", "USDT"}, std::nullopt}))
                    .has_value());
    sent = signed_requests_to("/api/v1/hf/orders");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(
        matches(sent[0], ExpectedRequest{"DELETE", "/api/v1/hf/orders", {{"symbol", "BTC-USDT"}}, std::nullopt}));
    auto after = run(client->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->size(), 1u);
    EXPECT_EQ(after->front().symbol, "ETH-USDT");
}

// The margin family's lists and cancel-all name the trade type; a spot
// order is left alone.
TEST_F(KucoinSpotClientTest, SpotMarginListsAndCancelsItsMarginOrders) {
    auto spot = build<SpotClient>();
    auto margin = build<MarginClient>();
    ASSERT_TRUE(spot && margin);
    auto spot_order = limit_buy(0.01, 25000);
    spot_order.client_order_id = order::ClientOrderId("spot-1");
    ASSERT_TRUE(run(spot->unified_create_order(spot_order)).has_value());
    auto margin_order = limit_buy(0.02, 25000);
    margin_order.client_order_id = order::ClientOrderId("margin-1");
    ASSERT_TRUE(run(margin->unified_create_order(margin_order)).has_value());
    clear_requests();
    auto open = run(margin->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ(open->front().client_order_id.value, "margin-1");
    EXPECT_EQ(open->front().exchange, ent::Exchange::KucoinSpotMargin);
    EXPECT_TRUE(matches(signed_requests_to("/api/v3/hf/margin/orders/active").at(0),
                        ExpectedRequest{"GET",
                                        "/api/v3/hf/margin/orders/active",
                                        {{"symbol", "BTC-USDT"}, {"tradeType", "MARGIN_TRADE"}},
                                        std::nullopt}));
    auto every = run(margin->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(every.has_value()) << every.error();
    EXPECT_EQ(every->size(), 1u);
    EXPECT_TRUE(matches(signed_requests_to("/api/v3/hf/margin/order/active/symbols").at(0),
                        ExpectedRequest{"GET", "/api/v3/hf/margin/order/active/symbols",
                                        {{"tradeType", "MARGIN_TRADE"}}, std::nullopt}));
    clear_requests();
    ASSERT_TRUE(run(margin->unified_cancel_all_orders(order::CancelAllOrdersRequest{{"BTC", "USDT"}, std::nullopt}))
                    .has_value());
    EXPECT_TRUE(matches(signed_requests_to("/api/v3/hf/margin/orders").at(0),
                        ExpectedRequest{"DELETE", "/api/v3/hf/margin/orders",
                                        {{"symbol", "BTC-USDT"}, {"tradeType", "MARGIN_TRADE"}}, std::nullopt}));
    auto margin_after = run(margin->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(margin_after.has_value());
    EXPECT_TRUE(margin_after->empty());
    auto spot_after = run(spot->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(spot_after.has_value());
    ASSERT_EQ(spot_after->size(), 1u);
    EXPECT_EQ(spot_after->front().client_order_id.value, "spot-1");
}

// KuCoin's spot query does not know a margin order: the spot client asks
// for the state of its margin orders on the margin family, by either id;
// one it did not place or list (another client's) is looked for there when
// the spot family does not know it.
TEST_F(KucoinSpotClientTest, AMarginOrdersStateIsAskedOnTheMarginFamily) {
    auto spot = build<SpotClient>();
    auto other = build<SpotClient>();
    ASSERT_TRUE(spot && other);
    auto request = limit_buy(0.01, 25000);
    request.client_order_id = order::ClientOrderId("ms1");
    request.extra_params = order::ExtraParams{{"tradeType", "MARGIN_TRADE"}};
    auto placed = run(spot->unified_create_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    const std::string order_id = placed->exchange_order_id.value;
    const std::string by_id = "/api/v3/hf/margin/orders/" + order_id;
    struct Case {
        const char* name;
        SpotClient* client;
        order::OrderId id;
        std::vector<std::string> asked; // the order queries sent, in turn
    };
    const std::vector<Case> cases{
        {"placed here, by client id", spot.get(), order::ClientOrderId("ms1"),
         {"/api/v3/hf/margin/orders/client-order/ms1"}},
        {"placed here, by order id", spot.get(), order::ExchangeOrderId(order_id), {by_id}},
        {"placed elsewhere", other.get(), order::ExchangeOrderId(order_id),
         {"/api/v1/hf/orders/" + order_id, by_id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_requests();
        auto state = run(c.client->order_state({"BTC", "USDT"}, c.id));
        ASSERT_TRUE(state.has_value()) << state.error();
        ASSERT_TRUE(*state);
        EXPECT_EQ((*state)->status, order::OrderStatus::Created);
        EXPECT_EQ((*state)->exchange_order_id, order_id);
        std::vector<std::string> asked;
        for (const auto& sent : requests()) {
            const std::string path(sent.as_object().at("path").as_string());
            if (path.find("/orders/") != std::string::npos)
                asked.push_back(path);
        }
        EXPECT_EQ(asked, c.asked);
    }
    // Known to neither family: unknown, not an error.
    auto nowhere = run(other->order_state({"BTC", "USDT"}, order::ClientOrderId("never-placed")));
    ASSERT_TRUE(nowhere.has_value()) << nowhere.error();
    EXPECT_FALSE(*nowhere);
}

// Every order request of both markets goes to KuCoin's high-frequency
// families; the classic paths KuCoin retired are never asked.
TEST_F(KucoinSpotClientTest, OrdersUseTheHighFrequencyFamiliesOnly) {
    auto spot = build<SpotClient>();
    auto margin = build<MarginClient>();
    ASSERT_TRUE(spot && margin);
    clear_requests();
    const auto exercise = [&](auto& client, const std::string& id) {
        auto request = limit_buy(0.01, 25000);
        request.client_order_id = order::ClientOrderId(id);
        auto placed = run(client.unified_create_order(request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        ASSERT_TRUE(run(client.unified_get_open_orders(std::nullopt, std::nullopt)).has_value());
        auto state = run(client.order_state({"BTC", "USDT"}, placed->exchange_order_id));
        ASSERT_TRUE(state.has_value()) << state.error();
        ASSERT_TRUE(*state);
        EXPECT_EQ((*state)->status, order::OrderStatus::Created);
        ASSERT_TRUE(run(client.unified_cancel_order(cancel_of(placed->exchange_order_id))).has_value());
        auto ended = run(client.order_state({"BTC", "USDT"}, order::ClientOrderId(id)));
        ASSERT_TRUE(ended.has_value()) << ended.error();
        ASSERT_TRUE(*ended) << "KuCoin answers a done order by its client id";
        EXPECT_EQ((*ended)->status, order::OrderStatus::Cancelled);
        ASSERT_TRUE(run(client.unified_cancel_all_orders(order::CancelAllOrdersRequest{{"BTC", "USDT"}, std::nullopt}))
                        .has_value());
    };
    exercise(*spot, "hf1");
    exercise(*margin, "hf2");
    const auto all = requests();
    ASSERT_GE(all.size(), 12u);
    for (const auto& request : all) {
        const std::string path(request.as_object().at("path").as_string());
        EXPECT_TRUE(path.starts_with("/api/v1/hf/") || path.starts_with("/api/v3/hf/margin/")) << path;
    }
}

TEST_F(KucoinSpotClientTest, BalancesOneCoinAfterAnother) {
    auto client = build<MarginClient>();
    ASSERT_TRUE(client);
    clear_requests();
    auto all = run(client->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_TRUE(all.has_value()) << all.error();
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ(all->front().exchange, ent::Exchange::KucoinSpotMargin);
    EXPECT_EQ(all->front().coin, "USDT");
    EXPECT_DOUBLE_EQ(all->front().wallet_balance, 10000);
    EXPECT_DOUBLE_EQ(all->front().available_balance, 9500);
    EXPECT_FALSE(all->front().initial_margin);

    clear_requests();
    auto two = run(client->unified_get_wallet_balance(std::vector<std::string>{"BTC", "USDT"}, std::nullopt));
    ASSERT_TRUE(two.has_value()) << two.error();
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0].coin, "BTC");
    EXPECT_EQ((*two)[1].coin, "USDT");
    auto sent = signed_requests_to("/api/v1/accounts");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(matches(sent[0], ExpectedRequest{"GET", "/api/v1/accounts", {{"type", "trade"}, {"currency", "BTC"}},
                                                 std::nullopt}));

    // The second of three fails: its error, and no third request.
    clear_requests();
    script("/api/v1/accounts", {{"raw", "not json"}, {"status", 200}}, 1);
    script("/api/v1/accounts", {{"code", "400100"}, {"msg", "currency is invalid"}}, 1);
    auto failed =
        run(client->unified_get_wallet_balance(std::vector<std::string>{"BTC", "ETH", "USDT"}, std::nullopt));
    ASSERT_FALSE(failed.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::to_string(failed.error()).find("Unable to parse balance: "),
              std::string::npos);
    EXPECT_EQ(signed_requests_to("/api/v1/accounts").size(), 1u);
    EXPECT_TRUE(run(client->unified_get_wallet_balance(std::vector<std::string>{}, std::nullopt))->empty());
}

// An error body under HTTP 200 fails the call with KuCoin's code and text;
// a success without the data the operation reads is a parsing error.
TEST_F(KucoinSpotClientTest, RepliesThatAreNotOrders) {
    auto client = build<SpotClient>();
    ASSERT_TRUE(client);
    script(kSpotPlace, {{"code", "400100"}, {"msg", "Parameter Error"}}, 1);
    auto refused = run(client->place_order(limit_buy(0.01, 25000)));
    ASSERT_FALSE(refused.has_value());
    ASSERT_NE(exchange_error(refused.error()), nullptr);
    EXPECT_EQ(exchange_error(refused.error())->kind(), vx_core::domain::exchanges::common::ExchangeErrorKind::Unknown);
    EXPECT_EQ(exchange_error(refused.error())->message(), "Parameter Error");
    script(kSpotPlace, {{"raw", R"({"code":"200000","data":{}})"}, {"status", 200}}, 1);
    auto unread = run(client->place_order(limit_buy(0.01, 25000)));
    ASSERT_FALSE(unread.has_value());
    EXPECT_EQ(exchange_error(unread.error())->kind(),
              vx_core::domain::exchanges::common::ExchangeErrorKind::ParsingError);
    EXPECT_EQ(exchange_error(unread.error())->message().rfind("Unable to parse order: ", 0), 0u);
    EXPECT_NE(exchange_error(unread.error())->message().find("order_id"), std::string::npos);
}

// KuCoin's refusals keep its code and text on every status: a 403 is the
// key's permissions or IP (400007 "Access Denied", 400006 not in the
// whitelist), not a rate limit; a rate limit is KuCoin's 429000.
TEST_F(KucoinSpotClientTest, RefusalsKeepKuCoinsCodeWhateverTheStatus) {
    using vx_core::domain::exchanges::common::ExchangeErrorKind;
    auto spot = build<SpotClient>();
    auto margin = build<MarginClient>();
    ASSERT_TRUE(spot && margin);
    struct Case {
        const char* name;
        boost::json::object fault;
        ExchangeErrorKind kind;
        std::optional<std::int64_t> code;
        std::string message;
    };
    const std::vector<Case> cases{
        {"403 Access Denied", {{"code", "400007"}, {"msg", "Access Denied"}, {"status", 403}},
         ExchangeErrorKind::Authentication, 400007, "Access Denied"},
        {"403 outside the IP whitelist",
         {{"code", "400006"}, {"msg", "The requested ip address is not in the api whitelist"}, {"status", 403}},
         ExchangeErrorKind::Authentication, 400006, "The requested ip address is not in the api whitelist"},
        {"403 without KuCoin's body", {{"raw", "<html>403 Forbidden</html>"}, {"status", 403}},
         ExchangeErrorKind::Unknown, std::nullopt, "HTTP status 403: <html>403 Forbidden</html>"},
        {"429000 under HTTP 429", {{"code", "429000"}, {"msg", "Too Many Requests"}, {"status", 429}},
         ExchangeErrorKind::RateLimit, 429000, "Too Many Requests"},
        {"429000 under HTTP 200", {{"code", "429000"}, {"msg", "Too Many Requests"}, {"status", 200}},
         ExchangeErrorKind::RateLimit, 429000, "Too Many Requests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(kSpotPlace, c.fault, 1);
        auto refused = run(spot->place_order(limit_buy(0.01, 25000)));
        script(kMarginPlace, c.fault, 1);
        auto refused_margin = run(margin->unified_create_order(limit_buy(0.01, 25000)));
        ASSERT_FALSE(refused.has_value());
        ASSERT_FALSE(refused_margin.has_value());
        const ExchangeError* error = exchange_error(refused.error());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->message(), c.message);
        const std::string margin_text = vx_core::domain::exchanges::rest_caller::to_string(refused_margin.error());
        EXPECT_NE(margin_text.find(c.message), std::string::npos) << margin_text;
    }
}

TEST_F(KucoinSpotClientTest, SnapshotAndSymbolInfo) {
    auto client = build<SpotClient>();
    ASSERT_TRUE(client);
    clear_requests();
    auto book = run(client->get_order_book_snapshot({"BTC", "USDT"}, order::ExtraParams{{"depth", "20"}}));
    ASSERT_TRUE(book.has_value()) << book.error();
    EXPECT_TRUE(book->last_update_id.has_value());
    EXPECT_EQ(book->bids.size(), 5u);
    const auto sent = signed_requests_to("/api/v3/market/orderbook/level2");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], ExpectedRequest{"GET", "/api/v3/market/orderbook/level2", {{"symbol", "BTC-USDT"}},
                                                 std::nullopt}));
    auto all = run(client->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 3u);
    EXPECT_EQ(all->at("ETH-USDT").price_precision, 2);
    auto missing = run(client->get_symbol_info(ent::CurrencyPair("BTC", "EUR"), std::nullopt));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "Unable to find symbol info for BTCEUR");
}

// Testnet and Demo both reach KuCoin's sandbox host; production is not asked.
TEST_F(KucoinSpotClientTest, TestnetAndDemoReachTheSandbox) {
    const std::string spot = "127.0.0.1:" + std::to_string(fake_spot().port());
    // Production hosts lead to a closed port: a client that asked them would fail.
    const std::string overrides =
        "api.kucoin.com=127.0.0.1:1,api-futures.kucoin.com=127.0.0.1:1,openapi-sandbox.kucoin.com=" + spot;
    ::setenv("ZORVANE_HOST_OVERRIDES", overrides.c_str(), 1);
    for (const ent::Environment environment : {ent::Environment::Testnet, ent::Environment::Demo}) {
        SCOPED_TRACE(std::string(ent::to_string(environment)));
        clear_requests();
        auto client = build<SpotClient>(environment);
        ASSERT_TRUE(client);
        EXPECT_EQ(run(client->base_url()), "openapi-sandbox.kucoin.com");
        EXPECT_EQ(signed_requests_to("/api/v2/symbols").size(), environment == ent::Environment::Testnet ? 1u : 0u)
            << "Testnet and Demo share the sandbox's cached list";
        fake().command({{"cmd", "reset"}});
        ASSERT_TRUE(run(client->unified_create_order(limit_buy(0.01, 25000))).has_value());
    }
}

// No text of a session shows the secret, the passphrase, its signature or a
// request signature: logs at every level, errors, the client's own text.
TEST_F(KucoinSpotClientTest, NoSecretInAnyText) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    std::vector<std::string> texts;
    auto client = build<MarginClient>();
    ASSERT_TRUE(client);
    texts.push_back(client->debug_string());
    ASSERT_TRUE(run(client->unified_create_order(limit_buy(0.01, 25000))).has_value());
    script(kMarginPlace, {{"code", "400004"}, {"msg", "KC-API-PASSPHRASE error"}, {"status", 401}}, 1);
    auto refused = run(client->unified_create_order(limit_buy(0.01, 25000)));
    ASSERT_FALSE(refused.has_value());
    texts.push_back(vx_core::domain::exchanges::rest_caller::debug_string(refused.error()));
    script("/api/v1/accounts", {{"reset", true}}, 5);
    auto dropped = run(client->unified_get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_FALSE(dropped.has_value());
    texts.push_back(vx_core::domain::exchanges::rest_caller::debug_string(dropped.error()));
    for (const auto& record : capture.sink().records())
        texts.push_back(record.text);
    std::vector<std::string> secrets{std::string(kSecret), std::string(kPassphrase)};
    for (const auto& request : requests()) {
        secrets.push_back(header_of(request, "KC-API-SIGN"));
        secrets.push_back(header_of(request, "KC-API-PASSPHRASE"));
    }
    ASSERT_GT(secrets.size(), 4u);
    for (const std::string& secret : secrets)
        for (const std::string& text : texts)
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

} // namespace
