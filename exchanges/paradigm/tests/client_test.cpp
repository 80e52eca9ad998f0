#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include "kit/base64.hpp"
#include "paradigm/common/api.hpp"
#include "paradigm/common/headers_builder.hpp"
#include "paradigm/tests/fake_paradigm_support.hpp"
#include "vx_core/log/capture.hpp"

// What the Paradigm client puts on the wire and reads back, beyond the
// battery: the signature at a fixed clock, the catalogue's paging and cache,
// the order bodies, refusals sent and unsent, and the order book.

namespace {

using namespace paradigm_test;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
namespace order = ent::order;
namespace pd = vx_exchanges::paradigm;

std::uint64_t fixed_clock() noexcept { return 1700000000000; }

TEST(ParadigmCommon, HostsNamesAndKeys) {
    EXPECT_EQ(pd::to_string(pd::API::FutureSpreadDashboard), "paradigm-future_spread_dashboard");
    EXPECT_EQ(pd::to_string(pd::API::FutureSpreadDashboard).size(), 32u);
    EXPECT_EQ(pd::get_api_name(pd::API::FutureSpreadDashboard, pd::Mode::WebsocketPrivate),
              "paradigm-future_spread_dashboard-websocket-private");
    EXPECT_EQ(*pd::base_url(pd::API::FutureSpreadDashboard, ent::Environment::Testnet, pd::Mode::WebsocketPublic),
              *pd::base_url(pd::API::FutureSpreadDashboard, ent::Environment::Testnet, pd::Mode::WebsocketPrivate));
    EXPECT_EQ(*pd::get_cache_key(ent::Environment::Testnet, pd::Mode::Rest, "strategies"),
              "api.fs.testnet.paradigm.co_strategies");
    EXPECT_FALSE(pd::base_url(pd::API::FutureSpreadDashboard, ent::Environment::Demo, pd::Mode::Rest).has_value());
    EXPECT_EQ(pd::build_uri("h.example", "/v1/fs/strategies", std::map<std::string, std::string>{})->as_string(),
              "https://h.example/v1/fs/strategies");
    EXPECT_EQ(pd::build_uri("h.example", "/p", std::map<std::string, std::string>{{"cursor", "abc"}})->as_string(),
              "https://h.example/p?cursor=abc");
}

// The names Paradigm publishes: REST on api.fs.<env>, both streams on
// ws.api.fs.<env>, all under paradigm.co.
TEST(ParadigmCommon, PublishedHosts) {
    for (const auto& hosts : kPublishedHosts) {
        SCOPED_TRACE(hosts.rest);
        const auto host = [&](pd::Mode mode) {
            return pd::base_url(pd::API::FutureSpreadDashboard, hosts.environment, mode).value_or("none");
        };
        EXPECT_EQ(host(pd::Mode::Rest), hosts.rest);
        EXPECT_EQ(host(pd::Mode::WebsocketPublic), hosts.stream);
        EXPECT_EQ(host(pd::Mode::WebsocketPrivate), hosts.stream);
    }
}

// Known answers computed independently: timestamp, method, path and query,
// body, joined by line feeds, under the decoded secret; GET and DELETE sign
// an empty body.
TEST(ParadigmCommon, SignatureKnownAnswers) {
    auto signer = pd::headers_builder::HeaderBuilderParadigm::make("test-key", kSecret, &fixed_clock);
    ASSERT_TRUE(signer.has_value());
    const auto uri = [](std::string_view text) { return *vx_core::client::Uri::parse(text); };
    using vx_core::client::rest::common::HTTPMethod;
    struct Row {
        HTTPMethod method;
        std::string uri;
        std::string body;
        std::string signature;
    };
    const std::vector<Row> rows{
        {HTTPMethod::Get, "https://h/v1/fs/strategies?cursor=abc", "", "4D/bG37Uc0ZDlCqesmKOhdsK5lOQLD7VIgz7y7o7MGk="},
        {HTTPMethod::Post, "https://h/v1/fs/orders", R"({"side":"BUY","type":"LIMIT"})",
         "0HWnGBMTBZ/mZn7kGu952SDZvG5hRi+UE+9kn9j3azE="},
        {HTTPMethod::Delete, "https://h/v1/fs/orders/42", R"({"ignored":true})",
         "XncdfCktfISjYybT6EgLEWtq3O6dx2GW9BrNYHJCeRs="},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.uri);
        const auto headers = signer->headers_for(row.method, uri(row.uri), row.body, fixed_clock());
        ASSERT_EQ(headers.size(), 4u);
        EXPECT_EQ(headers[0].name, "Paradigm-API-Timestamp");
        EXPECT_EQ(headers[0].value, "1700000000000");
        EXPECT_EQ(headers[1].value, row.signature);
        EXPECT_EQ(headers[2].value, "Bearer test-key");
        EXPECT_EQ(headers[3].value, "application/json");
    }
    EXPECT_EQ(pd::headers_builder::debug_string(*signer).find("test-key"), std::string::npos);
}

TEST(ParadigmCommon, SecretMustBeBase64) {
    EXPECT_EQ(*vx_exchanges::kit::base64_decode("dGVzdC1zZWNyZXQ="), "test-secret");
    EXPECT_EQ(*vx_exchanges::kit::base64_decode(""), "");
    for (const std::string_view bad : {"dGVzdC1zZWNyZXQ", "dGVz=C1z", "dGVzdC1zZWNyZXR=", "dGVz dC1z", "test-secret"}) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_FALSE(vx_exchanges::kit::base64_decode(bad).has_value());
    }
    auto refused = pd::headers_builder::HeaderBuilderParadigm::make("k", "not base64!");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message().find("not base64!"), std::string::npos);
}

class ParadigmClientTest : public FakeParadigmTest {};

// Two pages joined in order, the second asked with the first page's cursor;
// cached under the REST host, so a second client sends nothing.
TEST_F(ParadigmClientTest, CatalogueIsPagedAndCached) {
    auto client = build();
    ASSERT_TRUE(client);
    const auto pages = sent_to("GET", "/v1/fs/strategies");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].as_object().at("query"), "");
    EXPECT_TRUE(pages[1].as_object().at("params").as_object().contains("cursor"));
    const auto catalogue = client->get_strategies();
    ASSERT_EQ(catalogue.results.size(), 3u);
    EXPECT_EQ(catalogue.results[0].name, kBtcDec);
    EXPECT_EQ(catalogue.results[2].id, "s_btc_mar");
    EXPECT_EQ(catalogue.next, std::nullopt);
    const auto cached = cache->get(std::string(pd::kMainnetRestHost) + "_strategies").value();
    ASSERT_TRUE(cached.has_value());
    EXPECT_NE(cached->find(R"("minTickSize":"0.5")"), std::string::npos);
    clear_requests();
    auto second = build();
    ASSERT_TRUE(second);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(second->get_strategies(), catalogue);
    auto info = run(second->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->size(), 3u);
    EXPECT_EQ(info->at(std::string(kBtcDec)).min_qty, 25);
    EXPECT_EQ(info->at("DBT-ETH-FS-27DEC24_PERP").price_precision, 2);
}

// Each environment's client reaches the fake through the REST name Paradigm
// publishes for it (no other name is routed), and keeps the catalogue under it.
TEST_F(ParadigmClientTest, EachEnvironmentReachesItsPublishedHost) {
    for (const auto& hosts : kPublishedHosts) {
        SCOPED_TRACE(hosts.rest);
        clear_requests();
        auto client = build(hosts.environment);
        ASSERT_TRUE(client);
        EXPECT_EQ(run(client->base_url()), hosts.rest);
        EXPECT_FALSE(sent_to("GET", "/v1/fs/strategies").empty());
        EXPECT_TRUE(cache->get(std::string(hosts.rest) + "_strategies").value().has_value());
    }
}

// Paging ends at an empty cursor, and a venue that repeats its cursor is
// refused after the page cap instead of being followed for ever.
TEST_F(ParadigmClientTest, PagingTerminates) {
    fake().command({{"cmd", "set_paging"}, {"page_size", 3}, {"last_cursor", ""}});
    auto client = build();
    ASSERT_TRUE(client);
    EXPECT_EQ(sent_to("GET", "/v1/fs/strategies").size(), 1u);
    EXPECT_EQ(client->get_strategies().results.size(), 3u);

    fake().command({{"cmd", "set_paging"}, {"page_size", 3}, {"last_cursor", "loop"}});
    clear_requests();
    auto looping = run(Client::create(config_for(new_cache())));
    ASSERT_FALSE(looping.has_value());
    EXPECT_EQ(looping.error().message(), "get_strategies did not end after 100 pages");
    EXPECT_EQ(sent_to("GET", "/v1/fs/strategies").size(), 100u);
}

// A new order names its strategy by name; the body holds the venue's words.
TEST_F(ParadigmClientTest, PlacementBodies) {
    auto client = build();
    ASSERT_TRUE(client);
    auto plain = limit_order(25, 100);
    plain.extra_params.reset();
    auto body = client->order_body(plain);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(boost::json::serialize(boost::json::value_from(*body)),
              R"({"amount_decimal":"25","post_only":false,"price":"100","side":"BUY","time_in_force":"GOOD_TILL_CANCELED","type":"LIMIT"})");
    auto market = limit_order(0.5, 0);
    market.order_type = order::OrderType::market();
    market.time_in_force = order::TimeInForce::PostOnly;
    market.side = order::OrderSide::Sell;
    market.extra_params = order::ExtraParams{{"strategy_name", "DBT-BTC-FS-28MAR25_PERP"}, {"strategy_id", "x"}};
    body = client->order_body(market);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->at("strategy_id"), "s_btc_mar");
    EXPECT_EQ(body->at("price"), "0");
    EXPECT_EQ(body->at("type"), "MARKET");
    EXPECT_EQ(body->at("side"), "SELL");
    EXPECT_EQ(body->at("time_in_force"), "GOOD_TILL_CANCELED");
    EXPECT_FALSE(body->contains("account_name"));

    clear_requests();
    auto unknown = limit_order(25, 100);
    unknown.extra_params = strategy_params("dbt-btc-fs-27dec24_perp");
    auto refused = run(client->unified_create_order(unknown));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(refused.error()),
              "An error occurred while calling the exchange's rest API: Unable to find strategy_id for "
              "strategy_name: dbt-btc-fs-27dec24_perp");
    EXPECT_TRUE(requests().empty());

    auto placed = run(client->place_order(limit_order(25, 10.5)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->orig.strategy_id, "s_btc_dec");
    EXPECT_EQ(placed->orig.state, order::OrderStatus::Created);
    EXPECT_EQ(placed->quantity, 25);
    const auto sent = sent_to("POST", "/v1/fs/orders");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(vx_exchanges::kit::testing::keys_ascending(sent[0].as_object().at("body").as_string()));
}

// Amendment by the venue's id and an order type; refusals send nothing.
TEST_F(ParadigmClientTest, Replacement) {
    auto client = build();
    ASSERT_TRUE(client);
    auto placed = run(client->place_order(limit_order(25, 10.5)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    clear_requests();
    order::ReplaceOrderRequest amend;
    amend.order_id = order::ClientOrderId("mine");
    EXPECT_EQ(run(client->replace_order(amend)).error().message(), "Client order id is not allowed! mine");
    amend.order_id = placed->exchange_order_id;
    EXPECT_EQ(run(client->replace_order(amend)).error().message(), "Order type is required!");
    amend.order_id = order::ExchangeOrderId("../strategies");
    amend.order_type = order::OrderType::limit();
    EXPECT_FALSE(run(client->replace_order(amend)).has_value());
    EXPECT_TRUE(requests().empty());

    amend.order_id = placed->exchange_order_id;
    amend.quantity = 50;
    amend.price = 11;
    amend.extra_params = strategy_params();
    auto replaced = run(client->unified_replace_order(amend));
    ASSERT_TRUE(replaced.has_value()) << replaced.error();
    EXPECT_EQ(replaced->exchange_order_id, placed->exchange_order_id);
    const auto sent = sent_to("POST", "/v1/fs/orders/" + placed->exchange_order_id.value + "/replace");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(vx_exchanges::kit::testing::body_of(sent[0]),
              boost::json::parse(R"({"account_name":"ACC-1","amount_decimal":"50","price":"11","type":"LIMIT"})"));
    auto open = run(client->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(open.has_value());
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ(open->front().quantity, 50);
}

// A cancel does not read its reply, so the status decides: a refusal the
// venue sends with 400, 403, 404 or 500 is an error, not a done cancel.
TEST_F(ParadigmClientTest, RefusedCancelsFail) {
    auto client = build();
    ASSERT_TRUE(client);
    auto placed = run(client->place_order(limit_order(25, 10.5)));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    const std::string path = "/v1/fs/orders/" + placed->exchange_order_id.value;
    order::CancelOrderRequest cancel;
    cancel.order_id = placed->exchange_order_id;
    struct Row {
        int status;
        boost::json::object fault;
        ExchangeErrorKind kind;
        std::string message;
    };
    const std::vector<Row> rows{
        {400, {{"code", 3003}, {"message", "Order is not cancelable"}}, ExchangeErrorKind::InvalidOrder,
         "Order is not cancelable"},
        {403, {{"code", 4003}, {"message", "Forbidden"}}, ExchangeErrorKind::Authentication, "Forbidden"},
        {404, {{"raw", ""}}, ExchangeErrorKind::OrderNotFound, "HTTP 404: "},
        {500, {{"raw", "<html>oops</html>"}}, ExchangeErrorKind::ServiceUnavailable,
         "Server error, HTTP status 500: <html>oops</html>"},
        {401, {{"code", 4000}, {"message", "Invalid access key"}}, ExchangeErrorKind::Authentication, ""},
    };
    for (auto row : rows) {
        SCOPED_TRACE(row.status);
        row.fault["status"] = row.status;
        script(path, row.fault);
        auto cancelled = run(client->unified_cancel_order(cancel));
        ASSERT_FALSE(cancelled.has_value());
        const auto* error = cancelled.error().exchange_error();
        ASSERT_NE(error, nullptr) << cancelled.error();
        EXPECT_EQ(error->kind(), row.kind);
        if (!row.message.empty()) {
            EXPECT_EQ(error->message(), row.message);
        }
    }
    // The order was never cancelled; now it is, with an empty 204 reply.
    auto done = run(client->unified_cancel_order(cancel));
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(boost::json::serialize(done->orig),
              R"({"orderId":")" + placed->exchange_order_id.value + R"(","orderLinkId":""})");
    // An order the venue does not know: 404 from Paradigm itself.
    auto again = run(client->unified_cancel_order(cancel));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().exchange_error()->kind(), ExchangeErrorKind::OrderNotFound);
    cancel.order_id = order::ClientOrderId("mine");
    EXPECT_FALSE(run(client->cancel_order(cancel)).has_value());
    ASSERT_TRUE(run(client->unified_cancel_all_orders({})).has_value());
    EXPECT_EQ(sent_to("DELETE", "/v1/fs/orders").size(), 1u);
}

// Open orders follow the cursor across pages.
TEST_F(ParadigmClientTest, OpenOrdersAcrossPages) {
    auto client = build();
    ASSERT_TRUE(client);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run(client->place_order(limit_order(25, 10 + i))).has_value());
    clear_requests();
    auto open = run(client->get_open_orders(std::nullopt, std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 3u);
    EXPECT_EQ((*open)[2].price, 12);
    EXPECT_EQ((*open)[0].orig.events.size(), 1u);
    EXPECT_EQ(sent_to("GET", "/v1/fs/orders").size(), 2u);
}

TEST_F(ParadigmClientTest, OrderBookOfAStrategy) {
    auto client = build();
    ASSERT_TRUE(client);
    clear_requests();
    auto missing = run(client->unified_order_book_snapshot({"BTC", "USD"}, strategy_params()));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(missing.error()),
              "An error occurred while calling the exchange's rest API: strategy_id is required!");
    EXPECT_TRUE(requests().empty());
    auto book = run(client->unified_order_book_snapshot({"ETH", "BTC"}, order::ExtraParams{{"strategy_id", "s_btc_dec"}}));
    ASSERT_TRUE(book.has_value()) << book.error();
    EXPECT_EQ(book->symbol, ent::CurrencyPair("NOT", "REQUIRED"));
    EXPECT_EQ(book->data_type, ent::market::OrderBookDataType::Delta);
    EXPECT_EQ(book->last_update_id, 1700000000123u);
    ASSERT_EQ(book->bids.size(), 2u);
    EXPECT_EQ(book->bids[0].price, 10.5);
    EXPECT_EQ(book->bids[0].action, ent::market::LevelAction::Update);
    EXPECT_EQ(book->asks[0].action, ent::market::LevelAction::Add);
    auto snapshot = run(client->get_order_book("s_btc_dec"));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->seq_id, 7u);
    auto unknown = run(client->get_order_book("nope"));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().downcast<vx_core::domain::exchanges::common::ExchangeError>()->kind(),
              ExchangeErrorKind::OrderNotFound);
}

// Positions and balances are not offered; the secret in either form never
// reaches a text; Demo and a secret that is no Base64 build nothing.
TEST_F(ParadigmClientTest, RefusalsAndSecrets) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    auto client = build();
    ASSERT_TRUE(client);
    clear_requests();
    EXPECT_FALSE(run(client->unified_get_open_positions(std::nullopt, std::nullopt)).has_value());
    EXPECT_FALSE(run(client->unified_get_wallet_balance(std::nullopt, std::nullopt)).has_value());
    EXPECT_TRUE(requests().empty());
    auto demo = run(Client::create(config_for(new_cache(), ent::Environment::Demo)));
    ASSERT_FALSE(demo.has_value());
    auto bad = run(Client::create(config_for(new_cache(), ent::Environment::Mainnet, "test-secret")));
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(requests().empty());
    std::vector<std::string> texts{client->debug_string(), demo.error().message(), bad.error().message()};
    for (const auto& record : capture.sink().records())
        texts.push_back(record.text);
    for (const auto& text : texts) {
        EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
        EXPECT_EQ(text.find(kDecodedSecret), std::string::npos) << text;
    }
}

} // namespace
