// The KuCoin stream message builder: the token request against the fake
// KuCoin (host, path, signature), the address it makes, its failures, and
// the frames it writes and recognises.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "kucoin/common/ws/message_builder.hpp"
#include "kucoin/tests/fake_kucoin_support.hpp"
#include "vx_core/log/capture.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::path_of;
using vx_exchanges::kit::testing::run;
using vx_exchanges::kucoin::API;
using vx_exchanges::kucoin::Mode;
using vx_exchanges::kucoin::ws::Acknowledgement;
using vx_exchanges::kucoin::ws::Frame;
using vx_exchanges::kucoin::ws::MessageBuilderKucoin;
using vx_exchanges::kucoin::ws::SubscriptionMessage;
namespace kws = vx_exchanges::kucoin::ws;

MessageBuilderKucoin public_builder(API api, ent::Environment environment = ent::Environment::Mainnet) {
    return MessageBuilderKucoin("", "", "", api, environment, Mode::WebsocketPublic);
}

MessageBuilderKucoin private_builder(API api, ent::Environment environment = ent::Environment::Mainnet) {
    return MessageBuilderKucoin(std::string(kucoin_test::kKey), std::string(kucoin_test::kSecret),
                                std::string(kucoin_test::kPassphrase), api, environment, Mode::WebsocketPrivate);
}

class KucoinTokenTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto* fake : {&kucoin_test::fake_spot(), &kucoin_test::fake_futures()}) {
            fake->reset();
            fake->command({{"cmd", "set_accounts"}, {"accounts", kucoin_test::default_accounts()}});
        }
        kucoin_test::route_kucoin();
    }

    static std::vector<std::string> issued(vx_exchanges::kit::testing::FakeExchange& fake) {
        std::vector<std::string> out;
        const auto reply = fake.command({{"cmd", "tokens"}});
        for (const auto& t : reply.at("tokens").as_array())
            out.emplace_back(t.as_object().at("token").as_string());
        return out;
    }
};

// Each builder asks the REST host of its family and environment, at the
// path of its kind, with KuCoin's signature (checked by the fake).
TEST_F(KucoinTokenTest, EachBuilderAsksItsHostAndPath) {
    struct Case {
        const char* name;
        API api;
        ent::Environment environment;
        Mode kind;
        bool spot_fake;
        const char* host;
        const char* path;
        const char* stream_host;
    };
    const Case cases[] = {
        {"spot public", API::Spot, ent::Environment::Mainnet, Mode::WebsocketPublic, true, "api.kucoin.com",
         "/api/v1/bullet-public", "wss://ws-api-spot.kucoin.com/"},
        {"linear public in testnet", API::LinearContract, ent::Environment::Testnet, Mode::WebsocketPublic, false,
         "api-sandbox-futures.kucoin.com", "/api/v1/bullet-public", "wss://ws-api-futures.kucoin.com/"},
        {"spot in demo", API::Spot, ent::Environment::Demo, Mode::WebsocketPublic, true,
         "openapi-sandbox.kucoin.com", "/api/v1/bullet-public", "wss://ws-api-spot.kucoin.com/"},
        {"inverse private", API::InverseContract, ent::Environment::Mainnet, Mode::WebsocketPrivate, false,
         "api-futures.kucoin.com", "/api/v1/bullet-private", "wss://ws-api-futures.kucoin.com/"},
        {"a rest builder asks for the public token", API::Spot, ent::Environment::Mainnet, Mode::Rest, true,
         "api.kucoin.com", "/api/v1/bullet-public", "wss://ws-api-spot.kucoin.com/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fake = c.spot_fake ? kucoin_test::fake_spot() : kucoin_test::fake_futures();
        fake.reset();
        MessageBuilderKucoin builder(std::string(kucoin_test::kKey), std::string(kucoin_test::kSecret),
                                     std::string(kucoin_test::kPassphrase), c.api, c.environment, c.kind);
        auto address = run(builder.build_endpoint());
        ASSERT_TRUE(address.has_value()) << address.error().message();
        const auto requests = fake.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(path_of(requests[0]), c.path);
        EXPECT_EQ(requests[0].as_object().at("method").as_string(), "POST");
        EXPECT_EQ(requests[0].as_object().at("body").as_string(), "");
        EXPECT_EQ(requests[0].as_object().at("signature_ok"), true);
        // The fake stands in for every host; the address names the real one.
        EXPECT_EQ(builder.token_address(), std::string("https://") + c.host + c.path);
        const auto tokens = issued(fake);
        ASSERT_EQ(tokens.size(), 1u);
        const std::regex form(std::string(c.stream_host) + R"re(\?token=([^&]+)&connectId=([0-9a-f]{32}))re");
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(*address, parts, form)) << *address;
        EXPECT_EQ(parts[1].str(), tokens[0]);
    }
}

// Every address is asked for anew: a new token and a new connect id.
TEST_F(KucoinTokenTest, EveryAddressHasItsOwnTokenAndConnectId) {
    auto builder = public_builder(API::Spot);
    auto first = run(builder.build_endpoint());
    auto second = run(builder.build_endpoint());
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_NE(first->substr(first->find("&connectId=")), second->substr(second->find("&connectId=")));
    EXPECT_EQ(issued(kucoin_test::fake_spot()).size(), 2u);
}

// The failures name their cause; no token reaches their text or the log.
TEST_F(KucoinTokenTest, FailedTokenRequestsSayWhy) {
    struct Case {
        const char* name;
        boost::json::object fault;
        const char* text;
    };
    const Case cases[] = {
        {"a refused key", {{"code", "400003"}, {"msg", "KC-API-KEY not exists"}, {"status", 401}},
         "Unable to fetch bullet from Kucoin: "},
        {"a reply without data", {{"raw", R"({"code":"200000"})"}}, "Unable to parse bullet response from Kucoin: "},
        {"the server list under another key",
         {{"raw", R"({"code":"200000","data":{"token":"t0k3n-a","instance_servers":[]}})"}},
         "Unable to parse bullet response from Kucoin: "},
        {"no server offered", {{"raw", R"({"code":"200000","data":{"token":"t0k3n-b","instanceServers":[]}})"}},
         "Unable to parse bullet response from Kucoin: no instance server offered"},
        {"encrypt as text",
         {{"raw", R"({"code":"200000","data":{"token":"t0k3n-c","instanceServers":[{"endpoint":"wss://x/",)"
                  R"("encrypt":"true","protocol":"websocket","pingInterval":1,"pingTimeout":1}]}})"}},
         "Unable to parse bullet response from Kucoin: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vx_core::log::ScopedCapture capture;
        kucoin_test::fake_spot().command(
            {{"cmd", "script"}, {"path", "/api/v1/bullet-private"}, {"fault", c.fault}, {"times", 1}});
        auto address = run(private_builder(API::Spot).build_endpoint());
        ASSERT_FALSE(address.has_value());
        const auto text = address.error().message();
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        EXPECT_EQ(text.find("t0k3n"), std::string::npos) << text;
        EXPECT_FALSE(capture.sink().contains("t0k3n"));
    }
    // KuCoin's own refusal reaches the caller.
    kucoin_test::fake_spot().command({{"cmd", "set_accounts"}, {"accounts", boost::json::object{}}});
    auto refused = run(private_builder(API::Spot).build_endpoint());
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message().find("KC-API-KEY not exists"), std::string::npos) << refused.error().message();
    kucoin_test::fake_spot().command({{"cmd", "set_accounts"}, {"accounts", kucoin_test::default_accounts()}});
}

// The token reply's raw body is never logged; the token is masked wherever
// an address is shown.
TEST_F(KucoinTokenTest, TheTokenIsNeverLogged) {
    vx_core::log::ScopedCapture capture;
    auto address = run(private_builder(API::LinearContract).build_endpoint());
    ASSERT_TRUE(address.has_value());
    const auto token = issued(kucoin_test::fake_futures()).at(0);
    EXPECT_FALSE(capture.sink().contains(token));
    const auto masked = kws::mask_token(*address);
    EXPECT_EQ(masked.find(token), std::string::npos);
    EXPECT_NE(masked.find("?token=***&connectId="), std::string::npos) << masked;
}

TEST(KucoinAddressTest, AddressIsTheFirstServersEndpointWithTokenAndConnectId) {
    kws::KucoinBulletResponse reply{"200000",
                                    {"tok", {{"wss://one.test/", true, "websocket", 18000, 10000},
                                             {"wss://two.test/", true, "websocket", 18000, 10000}}}};
    EXPECT_EQ(kws::connect_address(reply, "abc").value(), "wss://one.test/?token=tok&connectId=abc");
    // KuCoin's code is not looked at: the REST client's check has refused error codes.
    reply.code = "400100";
    EXPECT_TRUE(kws::connect_address(reply, "abc").has_value());
    reply.data.instance_servers.clear();
    EXPECT_FALSE(kws::connect_address(reply, "abc").has_value());
}

TEST(KucoinAddressTest, MaskTokenHidesEveryTokenValue) {
    EXPECT_EQ(kws::mask_token("wss://h/?token=abc&connectId=1"), "wss://h/?token=***&connectId=1");
    EXPECT_EQ(kws::mask_token("wss://h/?token=abc"), "wss://h/?token=***");
    EXPECT_EQ(kws::mask_token("wss://h/?a=1&token=abc&token=def"), "wss://h/?a=1&token=***&token=***");
    EXPECT_EQ(kws::mask_token("wss://h/"), "wss://h/");
}

TEST(KucoinFramesTest, PingCarriesItsIdAsText) {
    const std::regex form(R"re(\{"id":"(\d+)","type":"ping"\})re");
    std::set<std::string> ids;
    for (int i = 0; i < 8; ++i) {
        const std::string text(kws::ping_frame().payload());
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(text, parts, form)) << text;
        EXPECT_LE(std::stoull(parts[1].str()), 4294967295ull);
        ids.insert(parts[1].str());
    }
    EXPECT_GT(ids.size(), 1u); // drawn at random
    auto auth = public_builder(API::Spot).build_auth();
    ASSERT_TRUE(auth && *auth);
    EXPECT_TRUE(std::regex_match(std::string((*auth)->payload()), form));
}

TEST(KucoinFramesTest, SubscriptionFramesAndTheirLogLine) {
    vx_core::log::ScopedCapture capture;
    const auto builder = public_builder(API::Spot);
    SubscriptionMessage plain{"/market/match:BTC-USDT", ent::CurrencyPair("BTC", "USDT"), {}};
    auto frame = builder.build_subscription(plain);
    ASSERT_TRUE(frame);
    const std::string expected = R"({"id":)" + std::to_string(kws::request_id(plain.topic, true)) +
                                 R"(,"privateChannel":false,"response":true,"topic":"/market/match:BTC-USDT","type":"subscribe"})";
    EXPECT_EQ(frame->payload(), expected);
    EXPECT_TRUE(capture.sink().contains("[build_request] Websocket subscription message " + expected));
    auto off = builder.build_unsubscription(plain);
    ASSERT_TRUE(off);
    EXPECT_NE(off->payload().find(R"("type":"unsubscribe")"), std::string::npos);
    EXPECT_NE(kws::request_id(plain.topic, true), kws::request_id(plain.topic, false));

    struct Case {
        std::map<std::string, std::string> params;
        bool private_channel;
    };
    const Case cases[] = {{{{"privateChannel", "true"}}, true},
                          {{{"privateChannel", "false"}}, true}, // the key, not its value
                          {{{"PrivateChannel", "true"}}, false},
                          {{{"depth", "5"}}, false}};
    for (const auto& c : cases) {
        SubscriptionMessage s{"/spotMarket/tradeOrders", ent::CurrencyPair("it doesn't", "matter"), c.params};
        const std::string text(builder.build_subscription(s)->payload());
        EXPECT_NE(text.find(c.private_channel ? R"("privateChannel":true)" : R"("privateChannel":false)"),
                  std::string::npos)
            << text;
    }
}

TEST(KucoinFramesTest, AnswersAreMatchedByTheirId) {
    const SubscriptionMessage s{"/market/match:BTC-USDT", ent::CurrencyPair("BTC", "USDT"), {}};
    const auto id = std::to_string(kws::request_id(s.topic, true));
    const auto builder = public_builder(API::Spot);
    using Kind = Acknowledgement::Kind;
    struct Case {
        const char* name;
        std::string frame;
        Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {"an ack with the id as text", R"({"id":")" + id + R"(","type":"ack"})", Kind::Confirms, ""},
        {"an ack with the id as a number", R"({"id":)" + id + R"(,"type":"ack"})", Kind::Confirms, ""},
        {"another request's ack", R"({"id":"1","type":"ack"})", Kind::NotMine, ""},
        {"the unsubscription's ack",
         R"({"id":")" + std::to_string(kws::request_id(s.topic, false)) + R"(","type":"ack"})", Kind::NotMine, ""},
        {"an error", R"({"id":")" + id + R"(","type":"error","code":404,"data":"topic /x is not found"})",
         Kind::Refuses, "topic /x is not found"},
        {"a welcome", R"({"id":"abc","type":"welcome"})", Kind::NotMine, ""},
        {"a push", R"({"type":"message","topic":"/market/match:BTC-USDT","data":{"id":")" + id + R"("}})",
         Kind::NotMine, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = builder.match_subscription(s, Frame::text(c.frame));
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.message, c.message);
    }
    EXPECT_EQ(builder.match_auth(Frame::text(R"({"id":"x","type":"welcome"})")).kind, Kind::Confirms);
    EXPECT_EQ(builder.match_auth(Frame::text(R"({"id":"x","type":"ack"})")).kind, Kind::NotMine);
}

} // namespace
