#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "kit/testing/fake_support.hpp"
#include "kucoin/spot/rest/client.hpp"
#include "kucoin/spotmargin/rest/client.hpp"
#include "kucoin/tests/fake_kucoin_support.hpp"
#include "vx_core/log/capture.hpp"

// What the KuCoin spot and spot-margin clients put on the wire and read
// back, beyond the battery: the request table, the margin routing, the
// checks of the extra parameters, cancels by either id, balances per coin,
// the sandbox hosts and the secrets kept out of every text.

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

class KucoinSpotClientTest : public KucoinVenueTest {
protected:
    FakeExchange& fake() override { return fake_spot(); }

    static order::OrderRequest limit_buy(double quantity, double price) {
        return KucoinVenueTest::limit_buy({"BTC", "USDT"}, quantity, price);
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
    auto market = limit_buy(0.1234567, 30000);
    market.order_type = order::OrderType::market();
    market.side = order::OrderSide::Sell;
    market.time_in_force = order::TimeInForce::IOC;
    auto extras = limit_buy(0.5, 30000);
    extras.extra_params = order::ExtraParams{{"stp", "CO"},    {"remark", "r"},      {"hidden", "true"},
                                             {"tradeType", "MARGIN_TRADE"},    {"funds", "5"},
                                             {"cancelAfter", "60"}};
    const std::vector<Case> cases{
        {"a limit buy", limit_buy(0.0012, 30000),
         boost::json::parse(R"({"symbol":"BTC-USDT","clientOid":"c1","size":"0.0012","price":"30000",
                                "timeInForce":"GTC","side":"buy","type":"limit"})")},
        {"post-only", post_only,
         boost::json::parse(R"({"symbol":"BTC-USDT","clientOid":"c1","size":"0.0012","price":"30000",
                                "postOnly":"true","side":"buy","type":"limit"})")},
        {"a post-only time in force is KuCoin's post-only flag", maker,
         boost::json::parse(R"({"symbol":"BTC-USDT","clientOid":"c1","size":"0.0012","price":"30000",
                                "postOnly":"true","side":"buy","type":"limit"})")},
        // KuCoin documents timeInForce for limit orders only.
        {"a market sell, cut to the minimum's places", market,
         boost::json::parse(R"({"symbol":"BTC-USDT","clientOid":"c1","size":"0.12345",
                                "side":"sell","type":"market"})")},
        {"the extras KuCoin reads pass, others are dropped", extras,
         boost::json::parse(R"({"symbol":"BTC-USDT","clientOid":"c1","size":"0.5","price":"30000",
                                "timeInForce":"GTC","side":"buy","type":"limit","stp":"CO","remark":"r",
                                "hidden":"true","tradeType":"MARGIN_TRADE","cancelAfter":"60"})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().reset(); // each case reuses the client order id
        auto placed = run(client->unified_create_order(c.request));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_EQ(placed->exchange, ent::Exchange::KucoinSpot);
        EXPECT_EQ(placed->client_order_id.value, "c1");
        const auto sent = signed_requests_to("/api/v1/orders");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(matches(sent[0], ExpectedRequest{"POST", "/api/v1/orders", {}, c.body}));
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
    const auto sent = signed_requests_to("/api/v1/orders");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(body_of(sent[0]).at("clientOid").as_string().size(), 36u);
}

// The spot client borrows only when asked, on the spot path; spot margin
// borrows always, on its own path.
TEST_F(KucoinSpotClientTest, MarginOrders) {
    auto spot = build<SpotClient>();
    auto margin = build<MarginClient>();
    ASSERT_TRUE(spot && margin);
    auto routed = limit_buy(0.01, 25000);
    routed.extra_params = order::ExtraParams{{"auto_borrow", "false"}, {"tradeType", "TRADE"}};
    clear_requests();
    ASSERT_TRUE(run(spot->unified_create_order(routed)).has_value());
    auto sent = signed_requests_to("/api/v1/orders");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(body_of(sent[0]).at("autoBorrow"), "false");
    EXPECT_FALSE(body_of(sent[0]).as_object().contains("tradeType"));

    auto plain = limit_buy(0.01, 25000);
    plain.client_order_id = order::ClientOrderId("c2");
    plain.extra_params = order::ExtraParams{{"auto_borrow", "true"}, {"auto_repay", "true"}, {"tradeType", "TRADE"}};
    clear_requests();
    auto placed = run(margin->unified_create_order(plain));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->exchange, ent::Exchange::KucoinSpotMargin);
    sent = signed_requests_to("/api/v1/margin/order");
    ASSERT_EQ(sent.size(), 1u);
    const auto body = body_of(sent[0]).as_object();
    EXPECT_EQ(body.at("autoBorrow"), "true");
    EXPECT_FALSE(body.contains("autoRepay"));
    EXPECT_FALSE(body.contains("tradeType"));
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
        {"trade type", with({{"tradeType", "margin_trade"}}), "Either TRADE OR MARGIN_TRADE, Default is TRADE."},
        {"self-trade prevention", with({{"stp", "XX"}}), R"(Either CN, CO, CB or DC, the self-trade prevention given is "XX")"},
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
    EXPECT_TRUE(requests().empty());
}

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

    order::CancelOrderRequest by_client;
    by_client.order_id = order::ClientOrderId("x1");
    clear_requests();
    auto cancelled = run(margin->unified_cancel_order(by_client));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->exchange_order_id, placed->exchange_order_id);
    EXPECT_EQ(cancelled->client_order_id.value, "x1");
    EXPECT_EQ(cancelled->orig, boost::json::parse(R"({"order_id":")" + placed->exchange_order_id.value +
                                                  R"(","client_order_id":"x1"})"));
    EXPECT_EQ(signed_requests_to("/api/v1/order/client-order/x1").size(), 1u);

    order::CancelOrderRequest by_client_on_spot;
    by_client_on_spot.order_id = order::ClientOrderId("c1");
    auto spot_cancelled = run(spot->unified_cancel_order(by_client_on_spot));
    ASSERT_TRUE(spot_cancelled.has_value()) << spot_cancelled.error();
    EXPECT_EQ(spot_cancelled->exchange_order_id, first->exchange_order_id);
    EXPECT_EQ(spot_cancelled->orig,
              boost::json::parse(R"({"order_id":[")" + first->exchange_order_id.value + R"("]})"));

    // An order KuCoin does not know: its error, with its code.
    order::CancelOrderRequest unknown;
    unknown.order_id = order::ExchangeOrderId("nope");
    auto refused = run(spot->cancel_order(unknown));
    ASSERT_FALSE(refused.has_value());
    ASSERT_NE(exchange_error(refused.error()), nullptr);
    EXPECT_EQ(exchange_error(refused.error())->code(), 400100);
}

TEST_F(KucoinSpotClientTest, CancelAllAndOpenOrdersQueries) {
    auto client = build<SpotClient>();
    ASSERT_TRUE(client);
    ASSERT_TRUE(run(client->unified_create_order(limit_buy(0.01, 25000))).has_value());
    clear_requests();
    auto open = run(client->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"),
                                                    order::ExtraParams{{"side", "buy"},
                                                                       {"pageSize", "500"},
                                                                       {"status", "done"},
                                                                       {"Side", "sell"}}));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ(open->front().symbol, "BTC-USDT");
    EXPECT_DOUBLE_EQ(open->front().quantity.value_or(0), 0.01);
    EXPECT_DOUBLE_EQ(open->front().price.value_or(0), 25000);
    auto sent = signed_requests_to("/api/v1/orders");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], ExpectedRequest{"GET",
                                                 "/api/v1/orders",
                                                 {{"status", "active"}, {"symbol", "BTC-USDT"}, {"side", "buy"}},
                                                 std::nullopt}));
    clear_requests();
    ASSERT_TRUE(run(client->unified_cancel_all_orders(order::CancelAllOrdersRequest{{"BTC", "USDT"}, std::nullopt}))
                    .has_value());
    sent = signed_requests_to("/api/v1/orders");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], ExpectedRequest{"DELETE", "/api/v1/orders", {{"symbol", "BTC-USDT"}}, std::nullopt}));
    auto after = run(client->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->empty());
}

// KuCoin lists and cancels spot trades unless told the trade type: the
// margin market names its own, and a spot order is left alone.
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
    EXPECT_TRUE(matches(signed_requests_to("/api/v1/orders").at(0),
                        ExpectedRequest{"GET",
                                        "/api/v1/orders",
                                        {{"status", "active"}, {"symbol", "BTC-USDT"}, {"tradeType", "MARGIN_TRADE"}},
                                        std::nullopt}));
    clear_requests();
    ASSERT_TRUE(run(margin->unified_cancel_all_orders(order::CancelAllOrdersRequest{{"BTC", "USDT"}, std::nullopt}))
                    .has_value());
    EXPECT_TRUE(matches(signed_requests_to("/api/v1/orders").at(0),
                        ExpectedRequest{"DELETE", "/api/v1/orders",
                                        {{"symbol", "BTC-USDT"}, {"tradeType", "MARGIN_TRADE"}}, std::nullopt}));
    auto margin_after = run(margin->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(margin_after.has_value());
    EXPECT_TRUE(margin_after->empty());
    auto spot_after = run(spot->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(spot_after.has_value());
    ASSERT_EQ(spot_after->size(), 1u);
    EXPECT_EQ(spot_after->front().client_order_id.value, "spot-1");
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
    script("/api/v1/orders", {{"code", "400100"}, {"msg", "Parameter Error"}}, 1);
    auto refused = run(client->place_order(limit_buy(0.01, 25000)));
    ASSERT_FALSE(refused.has_value());
    ASSERT_NE(exchange_error(refused.error()), nullptr);
    EXPECT_EQ(exchange_error(refused.error())->kind(), vx_core::domain::exchanges::common::ExchangeErrorKind::Unknown);
    EXPECT_EQ(exchange_error(refused.error())->message(), "Parameter Error");
    script("/api/v1/orders", {{"raw", R"({"code":"200000","data":{}})"}, {"status", 200}}, 1);
    auto unread = run(client->place_order(limit_buy(0.01, 25000)));
    ASSERT_FALSE(unread.has_value());
    EXPECT_EQ(exchange_error(unread.error())->kind(),
              vx_core::domain::exchanges::common::ExchangeErrorKind::ParsingError);
    EXPECT_EQ(exchange_error(unread.error())->message().rfind("Unable to parse order: ", 0), 0u);
    EXPECT_NE(exchange_error(unread.error())->message().find("order_id"), std::string::npos);
    // HTTP 403 is KuCoin's rate limit for spot, whatever the body says.
    script("/api/v1/orders", {{"code", "400100"}, {"msg", "x"}, {"status", 403}}, 1);
    auto limited = run(client->place_order(limit_buy(0.01, 25000)));
    ASSERT_FALSE(limited.has_value());
    EXPECT_EQ(exchange_error(limited.error())->kind(), vx_core::domain::exchanges::common::ExchangeErrorKind::RateLimit);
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
    script("/api/v1/margin/order", {{"code", "400004"}, {"msg", "KC-API-PASSPHRASE error"}, {"status", 401}}, 1);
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
