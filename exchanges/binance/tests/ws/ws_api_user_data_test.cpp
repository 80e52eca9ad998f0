#include "binance/tests/ws/binance_streams.hpp"

// The spot and cross-margin accounts' events on Binance's WebSocket API,
// against the fake Binance as Binance documents it since the listen keys of
// both were retired (2026-02-20): spot subscribes with
// userDataStream.subscribe.signature, cross margin with a listen token
// (POST /sapi/v1/userListenToken, then userDataStream.subscribe.listenToken);
// events come as {"subscriptionId", "event"}.
// https://developers.binance.com/docs/binance-spot-api-docs/websocket-api/user-data-stream-requests

#include <chrono>
#include <string>
#include <vector>

#include "binance/common/ws/message_builder.hpp"
#include "binance/spot/rest/client.hpp"
#include "binance/spot/ws/private/client.hpp"
#include "binance/spotmargin/rest/client.hpp"
#include "binance/spotmargin/ws/private/client.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace bws = vx_exchanges::binance::ws;
using binance_test::fake_binance;
using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::run;
using SpotClient = vx_exchanges::binance::spot::ws::private_::client::Client;
using MarginClient = vx_exchanges::binance::spotmargin::ws::private_::client::Client;
using SpotRest = vx_exchanges::binance::spot::rest::client::Client;
using MarginRest = vx_exchanges::binance::spotmargin::rest::client::Client;

constexpr std::string_view kWsApi = "/ws-api/v3";

struct MarginMarket {
    static constexpr ent::Exchange exchange = ent::Exchange::BinanceSpotMargin;
    static constexpr std::string_view fake_market = "margin";
    static constexpr bool futures = false;
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
};
using MarginStreams = binance_streams::BinanceStreams<MarginMarket>;

// Binance's example key and secret of its signing guide.
TEST(BinanceWsApiFrames, TheSubscribeRequestIsSignedAsBinanceDocuments) {
    const vx_exchanges::kit::HmacSha256Key key("NhqPtmdSJYdKjVHjA7PZj4Mge3R5YNiP1e3UZjInClVN65XAbvqqM6A7H5fATj0j");
    const auto frame = bws::signature_subscribe_frame(
        "vmPUZE6mv9SD5VNHk4HlWFsOr6aKE2zvsw0MuIgwCIPy6utIco14y7Ju91duEh8A", key, 1645423376532);
    const auto sent = boost::json::parse(frame.payload()).as_object();
    EXPECT_EQ(sent.at("method").as_string(), "userDataStream.subscribe.signature");
    const auto& params = sent.at("params").as_object();
    EXPECT_EQ(params.at("apiKey").as_string(), "vmPUZE6mv9SD5VNHk4HlWFsOr6aKE2zvsw0MuIgwCIPy6utIco14y7Ju91duEh8A");
    EXPECT_EQ(params.at("timestamp").as_int64(), 1645423376532);
    // HMAC-SHA256 of "apiKey=...&timestamp=1645423376532", worked out apart.
    EXPECT_EQ(params.at("signature").as_string(), "74448608dc93596b10b1c8c9cf871d140884b9e1463ab9371dcc47de69b39531");
    const auto token = boost::json::parse(bws::token_subscribe_frame("tok\"en").payload()).as_object();
    EXPECT_EQ(token.at("method").as_string(), "userDataStream.subscribe.listenToken");
    EXPECT_EQ(token.at("params").as_object().at("listenToken").as_string(), "tok\"en");
}

TEST(BinanceWsApiFrames, AnswersToTheSubscribeRequest) {
    using Kind = bws::Acknowledgement::Kind;
    const std::string id = std::to_string(bws::kSubscribeId);
    struct Case {
        std::string frame;
        Kind kind;
        std::string message;
    };
    const std::vector<Case> cases{
        {R"({"id":)" + id + R"(,"status":200,"result":{"subscriptionId":0},"rateLimits":[]})", Kind::Confirms, ""},
        {R"({"id":)" + id + R"(,"status":400,"error":{"code":-2015,"msg":"Invalid API-key, IP, or permissions for action."}})",
         Kind::Refuses, "Invalid API-key, IP, or permissions for action."},
        {R"({"id":)" + id + R"(,"status":403})", Kind::Refuses, "refused with status 403"},
        {R"({"id":7,"status":200,"result":{}})", Kind::NotMine, ""},
        {R"({"subscriptionId":0,"event":{"e":"executionReport","id":)" + id + "}}", Kind::NotMine, ""},
        {"not json", Kind::NotMine, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto answer = bws::match_subscribe_answer(bws::Frame::text(c.frame));
        EXPECT_EQ(answer.kind, c.kind);
        if (c.kind == Kind::Refuses) {
            EXPECT_EQ(answer.message, c.message);
        }
    }
}

class BinanceWsApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_binance().reset();
        binance_streams::route_streams();
    }

    bws::PrivateConfig private_config() const {
        bws::PrivateConfig c;
        c.subscription.timeout = std::chrono::seconds(3);
        c.subscription.login_timeout = std::chrono::seconds(3);
        c.reconnect.retry_schedule = [] {
            return std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(20));
        };
        c.reconnect.max_backoff = std::chrono::milliseconds(100);
        c.cache = cache;
        c.environment = ent::Environment::Testnet;
        c.api_key = std::string(binance_test::kKey);
        c.api_secret = std::string(binance_test::kSecret);
        return c;
    }

    static std::size_t requests_to(std::string_view method, std::string_view path) {
        return binance_streams::requests_to(method, path);
    }

    // The requests the fake's WebSocket API took, as sent.
    static std::vector<boost::json::object> api_requests() {
        std::vector<boost::json::object> out;
        const auto state = fake_binance().command({{"cmd", "stream_state"}});
        for (const auto& frame : state.at("received").as_array()) {
            if (frame.as_object().at("path").as_string() == kWsApi)
                out.push_back(boost::json::parse(frame.as_object().at("text").as_string()).as_object());
        }
        return out;
    }

    static std::int64_t connections() {
        return fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64();
    }

    static bool subscribed_sessions(std::size_t count) {
        std::size_t found = 0;
        const auto state = fake_binance().command({{"cmd", "stream_state"}});
        for (const auto& session : state.at("sessions").as_array())
            found += session.as_object().at("path").as_string() == kWsApi &&
                     session.as_object().at("logged_in").as_bool();
        return found == count;
    }

    // An execution report pushed on the WebSocket API reaches the listener.
    template <typename Orders>
    static void expect_pushed_order(Orders& orders) {
        fake_binance().command({{"cmd", "stream_push"},
                                {"path", kWsApi},
                                {"topic", "executionReport"},
                                {"message", MarginStreams::order(MarginMarket::pair()).message}});
        auto update = next(orders);
        ASSERT_TRUE(update);
        EXPECT_EQ(update->exchange_order_id, "8886774");
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

// Spot: no listen key is asked for; the one request on the WebSocket API
// subscribes the account, and a market order's fill comes back at the price
// it executed at ("L"), not its "p" of 0.
TEST_F(BinanceWsApiTest, SpotOrdersArriveThroughTheSignatureSubscription) {
    auto client = run(SpotClient::create(private_config()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    EXPECT_EQ(run((*client)->base_url()), "wss://ws-api.testnet.binance.vision/ws-api/v3");
    EXPECT_EQ(requests_to("POST", "/api/v3/userDataStream"), 0u);
    const auto sent = api_requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("method").as_string(), "userDataStream.subscribe.signature");
    EXPECT_TRUE(subscribed_sessions(1));

    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    ASSERT_TRUE(binance_streams::placed<SpotRest>(
        cache, binance_test::order("ETH", "USDT", ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 0.05, 1900)));
    auto created = next(*orders);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, ent::order::OrderStatus::Created);
    EXPECT_EQ(created->price, 1900.0);

    ASSERT_TRUE(binance_streams::placed<SpotRest>(
        cache, binance_test::order("BTC", "USDT", ent::order::OrderType::market(), ent::order::OrderSide::Buy, 0.01, 29000)));
    auto filled = next(*orders);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->status, ent::order::OrderStatus::Filled);
    EXPECT_EQ(filled->filled_size, 0.01);
    EXPECT_EQ(filled->price, 30000.0); // the fake's book mid, where it filled
}

// Cross margin: a listen token over REST (signed) before the connection,
// carried by the subscribe request; the margin account's events come, the
// spot account's do not.
TEST_F(BinanceWsApiTest, MarginOrdersArriveThroughTheListenTokenSubscription) {
    auto client = run(MarginClient::create(private_config()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    EXPECT_EQ(requests_to("POST", "/sapi/v1/userListenToken"), 1u);
    EXPECT_EQ(requests_to("POST", "/sapi/v1/userDataStream"), 0u);
    const auto sent = api_requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("method").as_string(), "userDataStream.subscribe.listenToken");

    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    ASSERT_TRUE(binance_streams::placed<SpotRest>(
        cache, binance_test::order("ETH", "USDT", ent::order::OrderType::limit(), ent::order::OrderSide::Buy, 0.05, 1900)));
    EXPECT_FALSE(next(*orders, std::chrono::milliseconds(100))); // the spot account's
    ASSERT_TRUE(binance_streams::placed<MarginRest>(
        cache, binance_test::order("BTC", "USDT", ent::order::OrderType::market(), ent::order::OrderSide::Sell, 0.01, 31000)));
    auto filled = next(*orders);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->exchange, ent::Exchange::BinanceSpotMargin);
    EXPECT_EQ(filled->status, ent::order::OrderStatus::Filled);
    EXPECT_EQ(filled->price, 30000.0);
}

// A lost connection subscribes again (a fresh token for margin); a refused
// subscription is retried with the backoff and the stream goes on once
// Binance takes it.
TEST_F(BinanceWsApiTest, RefusedResubscriptionIsRetriedUntilTaken) {
    vx_core::log::ScopedCapture capture;
    auto client = run(MarginClient::create(private_config()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    fake_binance().command({{"cmd", "stream_refuse_login"}, {"times", 2}, {"ret_msg", "Invalid listenToken."}});
    const auto before = connections();
    fake_binance().command({{"cmd", "stream_drop"}, {"path", kWsApi}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return connections() >= before + 3 && subscribed_sessions(1); }));
    EXPECT_EQ(requests_to("POST", "/sapi/v1/userListenToken"), 4u); // the first, two refused, the one taken
    EXPECT_TRUE(capture.sink().contains("Invalid listenToken."));
    expect_pushed_order(*orders);
}

// Binance ends a subscription on a link it keeps open (a listen token that
// expired) or announces that the server shuts down: the client connects and
// subscribes again, and the events go on.
TEST_F(BinanceWsApiTest, AnEndedSubscriptionOrAServerShutdownSubscribesAgain) {
    auto client = run(MarginClient::create(private_config()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    for (const char* event : {"eventStreamTerminated", "serverShutdown"}) {
        SCOPED_TRACE(event);
        const auto before = connections();
        const auto tokens = requests_to("POST", "/sapi/v1/userListenToken");
        ASSERT_EQ(fake_binance().command({{"cmd", "ws_api_terminate"}, {"event", event}}).at("terminated").as_int64(),
                  1);
        ASSERT_TRUE(vx_core::testing::wait_until([&] { return connections() > before && subscribed_sessions(1); }));
        EXPECT_EQ(requests_to("POST", "/sapi/v1/userListenToken"), tokens + 1);
        expect_pushed_order(*orders);
    }
}

// Refused for longer than the refusal limit, the subscription ends the
// order stream with Binance's text.
TEST_F(BinanceWsApiTest, SubscriptionRefusedForGoodEndsTheStream) {
    auto settings = private_config();
    settings.reconnect.refusal_limit = std::chrono::milliseconds(200);
    auto client = run(SpotClient::create(std::move(settings)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    fake_binance().command({{"cmd", "stream_refuse_login"},
                            {"times", nullptr},
                            {"ret_msg", "Invalid API-key, IP, or permissions for action."}});
    fake_binance().command({{"cmd", "stream_drop"}, {"path", kWsApi}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return orders->failure().has_value(); }));
    EXPECT_NE(orders->failure()->find("Invalid API-key, IP, or permissions for action."), std::string::npos)
        << *orders->failure();
}

// Neither the signature, the API key's request nor the listen token reaches
// a log line or the clients' debug text.
TEST_F(BinanceWsApiTest, SignaturesAndTokensNeverReachALogLine) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    auto spot = run(SpotClient::create(private_config()));
    auto margin = run(MarginClient::create(private_config()));
    ASSERT_TRUE(spot.has_value() && margin.has_value());
    std::vector<std::string> secrets{std::string(binance_test::kSecret)};
    for (const auto& sent : api_requests()) {
        const auto& params = sent.at("params").as_object();
        for (const char* key : {"signature", "listenToken"}) {
            if (params.contains(key))
                secrets.emplace_back(params.at(key).as_string());
        }
    }
    ASSERT_EQ(secrets.size(), 3u);
    ASSERT_FALSE(capture.sink().records().empty());
    for (const auto& record : capture.sink().records()) {
        for (const auto& secret : secrets)
            EXPECT_EQ(record.text.find(secret), std::string::npos) << record.text;
    }
    for (const auto& secret : secrets) {
        EXPECT_EQ((*spot)->debug_string().find(secret), std::string::npos);
        EXPECT_EQ((*margin)->debug_string().find(secret), std::string::npos);
    }
}

} // namespace
