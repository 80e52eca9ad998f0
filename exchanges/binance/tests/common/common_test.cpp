#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "binance/common/api.hpp"
#include "binance/common/error.hpp"
#include "binance/common/headers_builder.hpp"
#include "vx_core/client/rest/common.hpp"

// Hosts, names, the signed address and the error table of the Binance common layer.

namespace {

using namespace vx_exchanges::binance;
namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::common::ExchangeErrorKind;

std::uint64_t fixed_clock() noexcept { return 1700000000000; }

std::string host(API api, ent::Environment environment, bool stream) {
    auto found = base_url(api, environment, stream);
    return found ? std::string(*found) : "<" + found.error().to_string() + ">";
}

// The hosts of each market and environment as Binance's REST and stream
// schemas name them (their "servers"), each stream kind on its own path
// where Binance routes by kind; Demo has none.
TEST(BinanceHosts, EachMarketAndEnvironmentReachesBinancesDocumentedHosts) {
    using enum API;
    using ent::Environment;
    const auto stream = [](API api, Environment environment, StreamRoute route) {
        auto found = stream_url(api, environment, route);
        return found ? std::string(*found) : "<" + found.error().to_string() + ">";
    };
    struct Case {
        API api;
        Environment environment;
        std::string rest, market, books, user;
    };
    const std::vector<Case> cases{
        {LinearContract, Environment::Mainnet, "fapi.binance.com", "fstream.binance.com/market/ws",
         "fstream.binance.com/public/ws", "fstream.binance.com/private/ws"},
        {LinearContract, Environment::Testnet, "testnet.binancefuture.com", "fstream.binancefuture.com/market/ws",
         "fstream.binancefuture.com/public/ws", "fstream.binancefuture.com/private/ws"},
        {InverseContract, Environment::Mainnet, "dapi.binance.com", "dstream.binance.com/ws", "dstream.binance.com/ws",
         "dstream.binance.com/ws"},
        {InverseContract, Environment::Testnet, "testnet.binancefuture.com", "dstream.binancefuture.com/ws",
         "dstream.binancefuture.com/ws", "dstream.binancefuture.com/ws"},
        {Option, Environment::Mainnet, "eapi.binance.com", "fstream.binance.com/market/ws",
         "fstream.binance.com/public/ws", "fstream.binance.com/private/ws"},
        {Option, Environment::Testnet, "testnet.binancefuture.com", "fstream.binancefuture.com/market/ws",
         "fstream.binancefuture.com/public/ws", "fstream.binancefuture.com/private/ws"},
        {Spot, Environment::Mainnet, "api.binance.com", "stream.binance.com:443/ws", "stream.binance.com:443/ws",
         "stream.binance.com:443/ws"},
        {Spot, Environment::Testnet, "testnet.binance.vision", "testnet.binance.vision/ws",
         "testnet.binance.vision/ws", "testnet.binance.vision/ws"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(debug_string(c.api)) + " " + std::string(ent::to_string(c.environment)));
        EXPECT_EQ(host(c.api, c.environment, false), c.rest);
        EXPECT_EQ(host(c.api, c.environment, true), c.market);
        EXPECT_EQ(stream(c.api, c.environment, StreamRoute::Market), c.market);
        EXPECT_EQ(stream(c.api, c.environment, StreamRoute::Book), c.books);
        EXPECT_EQ(stream(c.api, c.environment, StreamRoute::Private), c.user);
    }
    for (const API api : {InverseContract, LinearContract, Spot, Option}) {
        for (const bool stream_host : {false, true})
            EXPECT_EQ(host(api, Environment::Demo, stream_host),
                      "<not implemented: Demo environment is not supported on Binance>");
        EXPECT_EQ(stream(api, Environment::Demo, StreamRoute::Private),
                  "<not implemented: Demo environment is not supported on Binance>");
    }
}

TEST(BinanceNames, ClientNamesCacheKeysAndDepthTopics) {
    EXPECT_EQ(to_string(API::Spot), "binance-spot");
    EXPECT_EQ(to_string(API::LinearContract), "binance-linear_contract");
    EXPECT_EQ(get_api_name(API::Option, Mode::WebsocketPublic), "binance-option-websocket-public");
    EXPECT_EQ(get_api_name(API::LinearContract, Mode::WebsocketPrivate), "binance-linear_contract-websocket-private");
    EXPECT_EQ(get_api_name(API::Spot, Mode::Rest), "binance-spot-rest");

    const auto mainnet = get_cache_key(API::Spot, ent::Environment::Mainnet, false, "symbol_info");
    const auto testnet = get_cache_key(API::Spot, ent::Environment::Testnet, false, "symbol_info");
    ASSERT_TRUE(mainnet && testnet);
    EXPECT_EQ(*mainnet, "api.binance.com_symbol_info");
    EXPECT_NE(*mainnet, *testnet);
    EXPECT_FALSE(get_cache_key(API::Spot, ent::Environment::Demo, false, "symbol_info").has_value());

    EXPECT_EQ(construct_depth_topic(ent::Exchange::BinanceSpot, "ETHBTC", std::nullopt, std::nullopt),
              "ethbtc@depth@100ms");
    EXPECT_EQ(construct_depth_topic(ent::Exchange::BinanceSpot, "ETHBTC", "20", std::nullopt), "ethbtc@depth@100ms");
    EXPECT_EQ(construct_depth_topic(ent::Exchange::BinanceLinear, "BTCUSDT", std::nullopt, "1000"),
              "btcusdt@depth@1000ms");
}

// Known answers: the HMAC-SHA256 of each query under "test-secret", computed
// independently (Python's hmac module).
TEST(BinanceSigning, SignsTheExactQuerySentWithTheTimestampAmongTheParameters) {
    const vx_exchanges::kit::HmacSha256Key key("test-secret");
    struct Case {
        std::string name;
        std::map<std::string, std::string> params;
        bool sign;
        bool timestamp;
        std::string uri;
    };
    const std::vector<Case> cases{
        {"parameters in any order come out sorted",
         {{"symbol", "BTCUSDT"}, {"side", "BUY"}},
         true,
         true,
         "https://api.binance.com/api/v3/order?side=BUY&symbol=BTCUSDT&timestamp=1700000000000&signature="
         "5355000c2412b1bf35dc2f9e7912f16aac8bfd31554ed275dc5e1702254e1af3"},
        {"an empty map signs the timestamp alone",
         {},
         true,
         true,
         "https://api.binance.com/api/v3/order?timestamp=1700000000000&signature="
         "dccf2651b1d8329665bfddb0798eccd4650d986a9cfe5547b2f5822131e7620b"},
        {"a stale timestamp is replaced",
         {{"type", "LIMIT"}, {"timestamp", "1"}, {"timeInForce", "GTC"}, {"symbol", "BTCUSDT"}, {"side", "BUY"},
          {"quantity", "0.123"}, {"price", "30000"}},
         true,
         true,
         "https://api.binance.com/api/v3/order?price=30000&quantity=0.123&side=BUY&symbol=BTCUSDT&timeInForce=GTC&"
         "timestamp=1700000000000&type=LIMIT&signature=138b89137887336c8fda6caa396d244c1e0f9e15e0123ef609e3e3032174da15"},
        {"public requests carry neither", {{"symbol", "BTCUSDT"}, {"limit", "20"}}, false, false,
         "https://api.binance.com/api/v3/order?limit=20&symbol=BTCUSDT"},
        {"no parameters, no query", {}, false, false, "https://api.binance.com/api/v3/order"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        auto uri = build_uri("api.binance.com", "/api/v3/order", c.params, key, c.sign, c.timestamp, &fixed_clock);
        ASSERT_TRUE(uri.has_value()) << uri.error();
        EXPECT_EQ(uri->as_string(), c.uri);
        if (c.timestamp) {
            EXPECT_EQ(c.params.at("timestamp"), "1700000000000") << "the caller's map keeps the timestamp";
        }
        EXPECT_FALSE(c.params.contains("signature"));
    }
}

TEST(BinanceSigning, TheSignatureCoversTheEncodedText) {
    const vx_exchanges::kit::HmacSha256Key key("test-secret");
    std::map<std::string, std::string> params{{"newClientOrderId", "a b&c"}};
    auto uri = build_uri("api.binance.com", "/api/v3/order", params, key, true, true, &fixed_clock);
    ASSERT_TRUE(uri.has_value()) << uri.error();
    const std::string query(uri->query());
    const std::size_t at = query.rfind("&signature=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(query.find("a b"), std::string::npos) << query;
    EXPECT_EQ(query.substr(at + 11), key.sign_hex(query.substr(0, at)));
}

TEST(BinanceHeaders, EveryRequestGetsTheKeyAndNoTextShowsTheSecret) {
    const headers_builder::HeadersBuilderBinance signer(API::Spot, "the-key", "the-secret", 5000);
    for (const auto method : {vx_core::client::rest::common::HTTPMethod::Get,
                              vx_core::client::rest::common::HTTPMethod::Post,
                              vx_core::client::rest::common::HTTPMethod::Delete}) {
        const auto uri = vx_core::client::Uri::parse("https://api.binance.com/api/v3/depth?symbol=BTCUSDT");
        ASSERT_TRUE(uri.has_value());
        auto built = signer.add_headers(vx_core::client::rest::common::RequestBuilder<vx_core::client::rest::common::NoParams>(
            method, *uri, "", nullptr, std::nullopt));
        ASSERT_TRUE(built.has_value());
        auto headers = std::move(*built).finish();
        ASSERT_TRUE(headers.has_value());
        // No request has a body, so none names a content type.
        const std::vector<vx_core::client::rest::common::Header> expected{{"X-MBX-APIKEY", "the-key"}};
        EXPECT_EQ(*headers, expected);
    }
    const std::string text = headers_builder::debug_string(signer);
    EXPECT_EQ(text.find("the-secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("the-key"), std::string::npos) << text;
    EXPECT_NE(text.find("recv_window: 5000"), std::string::npos) << text;
}

TEST(BinanceErrors, CodeTable) {
    struct Case {
        std::int64_t code;
        ExchangeErrorKind kind;
        std::string message;
        std::int64_t reported;
    };
    const std::vector<Case> cases{
        {-1003, ExchangeErrorKind::RateLimit, "m", -1003},
        {-1015, ExchangeErrorKind::RateLimit, "m", -1003},
        {-1014, ExchangeErrorKind::OrderNotFound, "m", -1014},
        {-2014, ExchangeErrorKind::Authentication, "m", -2014},
        {-2015, ExchangeErrorKind::Authentication, "m", -2015},
        {-2017, ExchangeErrorKind::Authentication, "m", -2017},
        {-4056, ExchangeErrorKind::Authentication, "m", -4056},
        {-4057, ExchangeErrorKind::Authentication, "m", -4057},
        {-2016, ExchangeErrorKind::Unknown, "m", -2016},
        {-4055, ExchangeErrorKind::Unknown, "m", -4055},
        {-4058, ExchangeErrorKind::Unknown, "m", -4058},
        {-1004, ExchangeErrorKind::ServiceUnavailable, "m", -1004},
        {-1008, ExchangeErrorKind::ServiceUnavailable, "m", -1008},
        {-1009, ExchangeErrorKind::Unknown, "m", -1009},
        {-1100, ExchangeErrorKind::Unknown, "m", -1100},
        {-1101, ExchangeErrorKind::UnviableParameter, "m", -1101},
        {-1106, ExchangeErrorKind::UnviableParameter, "m", -1106},
        {-1107, ExchangeErrorKind::Unknown, "m", -1107},
        {-1108, ExchangeErrorKind::InvalidOrder, "m", -1108},
        {-1136, ExchangeErrorKind::InvalidOrder, "m", -1136},
        {-1137, ExchangeErrorKind::Unknown, "m", -1137},
        {0, ExchangeErrorKind::Unknown, "m", 0},
        {5, ExchangeErrorKind::Unknown, "m", 5},
    };
    const error::ErrorHandlerBinance handler;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        vx_core::client::rest::common::RestResponse reply;
        reply.status = 400;
        reply.content = R"({"msg":"m","extra":[1],"code":)" + std::to_string(c.code) + "}";
        const auto error = handler.check_error(reply);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->code(), c.reported);
        if (c.kind == ExchangeErrorKind::RateLimit) {
            EXPECT_FALSE(error->error_type().retry_after.has_value());
        }
    }
}

TEST(BinanceErrors, WhatIsNotAnErrorBodyIsAnAnswer) {
    const error::ErrorHandlerBinance handler;
    for (const std::string body :
         {"", "not json", "<html>bad gateway</html>", R"({"code":"-1003","msg":"m"})", R"({"code":-1003.5,"msg":"m"})",
          R"({"code":-1003})", R"({"code":-1003,"msg":1})", R"({"orderId":1,"symbol":"BTCUSDT"})", "[]",
          R"({"code":-1003,"msg":"m","code":-1003})", R"({"code":-1003,"msg":"m"} x)"}) {
        SCOPED_TRACE(body);
        vx_core::client::rest::common::RestResponse reply;
        reply.status = 200;
        reply.content = body;
        EXPECT_FALSE(handler.check_error(reply).has_value());
    }
}

} // namespace
