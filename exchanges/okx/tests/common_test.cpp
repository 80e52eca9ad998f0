#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "okx/common/api.hpp"
#include "okx/common/error.hpp"
#include "okx/common/headers_builder.hpp"
#include "vx_core/client/uri.hpp"

// The OKX common layer: hosts, names and keys, the client order id rule,
// candle channels, the request signer (known answers under a fixed clock)
// and the error decoder's code table.

namespace {

namespace okx = vx_exchanges::okx;
namespace ent = vx_core::domain::exchanges::entities;
using vx_core::client::rest::common::HTTPMethod;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
using okx::headers_builder::HeadersBuilderOkx;

constexpr std::uint64_t kStamp = 1709622489123; // 2024-03-05T07:08:09.123Z

std::uint64_t fixed_clock() noexcept { return kStamp; }

TEST(OkxApi, HostsByEnvironmentAndKind) {
    using okx::API;
    using okx::Mode;
    EXPECT_EQ(*okx::base_url(API::Spot, ent::Environment::Mainnet, Mode::Rest), "aws.okx.com");
    EXPECT_EQ(*okx::base_url(API::Option, ent::Environment::Demo, Mode::Rest), "www.okx.com");
    // Testnet gets a REST host; its requests are refused when signed.
    EXPECT_EQ(*okx::base_url(API::Spot, ent::Environment::Testnet, Mode::Rest), "www.okx.com");
    EXPECT_EQ(*okx::base_url(API::LinearContract, ent::Environment::Mainnet, Mode::WebsocketPrivate),
              "wsaws.okx.com:8443/ws/v5/private");
    EXPECT_EQ(*okx::base_url(API::Spot, ent::Environment::Demo, Mode::WebsocketPublic),
              "wspap.okx.com:8443/ws/v5/public?brokerId=9999");
    for (const Mode mode : {Mode::WebsocketPublic, Mode::WebsocketPrivate}) {
        auto refused = okx::base_url(API::Spot, ent::Environment::Testnet, mode);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message(), "not implemented: Testnet is not supported on OKX");
    }
    // The business stream: candles, and the account's algo orders.
    EXPECT_EQ(*okx::business_url(ent::Environment::Mainnet), "wsaws.okx.com:8443/ws/v5/business");
    EXPECT_EQ(*okx::business_url(ent::Environment::Demo), "wspap.okx.com:8443/ws/v5/business?brokerId=9999");
    auto refused = okx::business_url(ent::Environment::Testnet);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "not implemented: Testnet is not supported on OKX");
}

TEST(OkxApi, NamesAndCacheKeysKeepMarketsApart) {
    EXPECT_EQ(okx::to_string(okx::API::InverseContract), "okx-inverse_contract");
    EXPECT_EQ(okx::get_api_name(okx::API::Spot, okx::Mode::WebsocketPublic), "okx-spot-websocket-public");
    const auto spot = okx::get_cache_key(okx::API::Spot, ent::Environment::Mainnet, okx::Mode::Rest, "symbol_info");
    const auto swap =
        okx::get_cache_key(okx::API::LinearContract, ent::Environment::Mainnet, okx::Mode::Rest, "symbol_info");
    const auto demo = okx::get_cache_key(okx::API::Spot, ent::Environment::Demo, okx::Mode::Rest, "symbol_info");
    EXPECT_EQ(*spot, "aws.okx.com_okx-spot_symbol_info");
    EXPECT_NE(*spot, *swap);
    EXPECT_NE(*spot, *demo);
}

TEST(OkxApi, SimulatedTradingHeaderValue) {
    EXPECT_EQ(*okx::env_to_header_value(ent::Environment::Mainnet), "0");
    EXPECT_EQ(*okx::env_to_header_value(ent::Environment::Demo), "1");
    EXPECT_FALSE(okx::env_to_header_value(ent::Environment::Testnet).has_value());
}

TEST(OkxApi, ClientOrderIds) {
    struct Case {
        std::string id;
        bool valid;
    };
    const std::vector<Case> cases{{"abc123", true},          {std::string(32, 'a'), true}, {std::string(33, 'a'), false},
                                  {"", false},               {"a-b", false},               {"a_b", false},
                                  {"a b", false},            {"\xc3\xa9t\xc3\xa9", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto checked = okx::validate_client_order_id(c.id);
        EXPECT_EQ(checked.has_value(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(checked.error().message(),
                      "ClientOrderId can only exists a combination of case-sensitive alphanumerics, all numbers, or "
                      "all letters of up to 32 characters.");
        }
    }
}

TEST(OkxApi, CandleChannels) {
    using ent::market::Interval;
    EXPECT_EQ(*okx::derive_candle_interval("candle1D"), Interval::OneDay);
    EXPECT_EQ(*okx::derive_candle_interval("candle1Dutc"), Interval::OneDay);
    EXPECT_EQ(*okx::derive_candle_interval("candle1m"), Interval::OneMinute);
    EXPECT_EQ(*okx::derive_candle_interval("candle1M"), Interval::OneMonth);
    EXPECT_EQ(*okx::derive_candle_interval("candle3D"), Interval::ThreeDay);
    EXPECT_FALSE(okx::derive_candle_interval("candle1d").has_value());
    EXPECT_FALSE(okx::derive_candle_interval("trades").has_value());
}

std::optional<okx::headers_builder::HeaderParams> mainnet() {
    return okx::headers_builder::signing_params(ent::Environment::Mainnet);
}

std::string header(const std::vector<vx_core::client::rest::common::Header>& headers, std::string_view name) {
    for (const auto& h : headers)
        if (h.name == name)
            return h.value;
    return "<absent>";
}

TEST(OkxSigner, KnownAnswers) {
    const HeadersBuilderOkx signer(okx::API::Spot, "test-key", "test-secret", "test-passphrase", &fixed_clock);
    struct Case {
        std::string name;
        HTTPMethod method;
        std::string query;
        std::string body;
        std::string signature;
    };
    const std::vector<Case> cases{
        {"GET with its query", HTTPMethod::Get, "ccy=BTC", "", "fBQB7W5o+OKvjBEdfl8zFpsZs2R+tKcjhUGQT4ScY3M="},
        {"GET without a query", HTTPMethod::Get, "", "", "Pl9vLYZiGhJEr2/luhq6HlZWBWzN3geDMbraFq0/5Ks="},
        {"POST with its body", HTTPMethod::Post, "", R"({"instId":"BTC-USDT","sz":"1"})",
         "8rROupieny0UgTwazKosLr+1jC6/lT7S8MNl8Pbz/ts="},
        {"POST without a body", HTTPMethod::Post, "", "", "fh6IkCwPifwHMPiAIAGIilCtqvasqgViXsMQozGWAxQ="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.method == HTTPMethod::Get ? "/api/v5/account/balance" : "/api/v5/trade/order";
        auto headers = signer.headers_for(c.method, path, c.query, c.body, mainnet(), kStamp);
        ASSERT_TRUE(headers.has_value()) << headers.error();
        ASSERT_EQ(headers->size(), 6u);
        EXPECT_EQ(header(*headers, "OK-ACCESS-SIGN"), c.signature);
        EXPECT_EQ(header(*headers, "OK-ACCESS-TIMESTAMP"), "2024-03-05T07:08:09.123Z");
        EXPECT_EQ(header(*headers, "OK-ACCESS-KEY"), "test-key");
        EXPECT_EQ(header(*headers, "OK-ACCESS-PASSPHRASE"), "test-passphrase");
        EXPECT_EQ(header(*headers, "x-simulated-trading"), "0");
        EXPECT_EQ(header(*headers, "Content-Type"), "application/json");
    }
}

TEST(OkxSigner, SignsTheRequestAsBuilt) {
    const HeadersBuilderOkx signer(okx::API::Spot, "test-key", "test-secret", "test-passphrase", &fixed_clock);
    auto uri = vx_core::client::Uri::parse("https://aws.okx.com/api/v5/account/balance?ccy=BTC");
    ASSERT_TRUE(uri.has_value());
    using Builder = vx_core::client::rest::common::RequestBuilder<vx_core::client::rest::common::NoParams>;
    auto built = signer.add_headers(Builder(HTTPMethod::Get, *uri, "", nullptr, mainnet()));
    ASSERT_TRUE(built.has_value()) << built.error();
    EXPECT_EQ(header(built->headers(), "OK-ACCESS-SIGN"), "fBQB7W5o+OKvjBEdfl8zFpsZs2R+tKcjhUGQT4ScY3M=");
}

// A request that does not say its environment is refused, never signed as
// demo trading; Testnet and unknown names are refused too.
TEST(OkxSigner, RefusesRequestsWithoutTheirEnvironment) {
    const HeadersBuilderOkx signer(okx::API::Spot, "test-key", "test-secret", "test-passphrase", &fixed_clock);
    using Params = std::optional<okx::headers_builder::HeaderParams>;
    const std::vector<std::pair<std::string, Params>> cases{
        {"no parameters", std::nullopt},
        {"no environment entry", okx::headers_builder::HeaderParams{}},
        {"not a text", okx::headers_builder::HeaderParams{{"environment", 1}}},
        {"unknown name", okx::headers_builder::HeaderParams{{"environment", "live"}}},
        {"testnet", okx::headers_builder::signing_params(ent::Environment::Testnet)},
    };
    for (const auto& [name, params] : cases) {
        SCOPED_TRACE(name);
        auto headers = signer.headers_for(HTTPMethod::Get, "/api/v5/account/balance", "", "", params, kStamp);
        EXPECT_FALSE(headers.has_value());
    }
    auto demo = signer.headers_for(HTTPMethod::Get, "/api/v5/account/balance", "", "",
                                   okx::headers_builder::signing_params(ent::Environment::Demo), kStamp);
    ASSERT_TRUE(demo.has_value());
    EXPECT_EQ(header(*demo, "x-simulated-trading"), "1");
}

TEST(OkxSigner, DebugTextHidesTheKeyAndSecrets) {
    const HeadersBuilderOkx signer(okx::API::Option, "test-key", "test-secret", "test-passphrase", &fixed_clock);
    const std::string text = okx::headers_builder::debug_string(signer);
    EXPECT_EQ(text.find("test-key"), std::string::npos);
    EXPECT_EQ(text.find("test-secret"), std::string::npos);
    EXPECT_EQ(text.find("test-passphrase"), std::string::npos);
}

TEST(OkxErrors, CodeTable) {
    struct Case {
        std::string body;
        std::optional<ExchangeErrorKind> kind; // none: no error
        std::optional<std::int64_t> code;
    };
    const std::vector<Case> cases{
        {R"({"code":"0","msg":"","data":[]})", std::nullopt, std::nullopt},
        {R"({"code":0,"msg":"ok"})", std::nullopt, std::nullopt},
        {R"({"code":"50011","msg":"Too Many Requests"})", ExchangeErrorKind::RateLimit, 50011},
        {R"({"code":"52916","msg":"no funds"})", ExchangeErrorKind::InsufficientFunds, 52916},
        {R"({"code":"50099","msg":"x"})", ExchangeErrorKind::Unknown, 50099},
        {R"({"code":"50100","msg":"x"})", ExchangeErrorKind::Authentication, 50100},
        {R"({"code":"50120","msg":"x"})", ExchangeErrorKind::Authentication, 50120},
        {R"({"code":"50121","msg":"x"})", ExchangeErrorKind::Unknown, 50121},
        {R"({"code":"51000","msg":"x"})", ExchangeErrorKind::InvalidOrder, 51000},
        {R"({"code":"51326","msg":"x"})", ExchangeErrorKind::InvalidOrder, 51326},
        {R"({"code":"51327","msg":"x"})", ExchangeErrorKind::Unknown, 51327},
        // A refused order: code 1 (or 2 for a batch), the order's own code
        // inside decides.
        {R"({"code":"1","msg":"All operations failed","data":[{"sCode":"51008","sMsg":"no"}]})",
         ExchangeErrorKind::InvalidOrder, 51008},
        {R"({"code":"2","msg":"partially","data":[{"sCode":"0"},{"sCode":"50011","sMsg":"slow"}]})",
         ExchangeErrorKind::RateLimit, 50011},
        {R"({"code":"1","msg":"All operations failed","data":[{"sCode":"0"}]})", ExchangeErrorKind::Unknown, 1},
        {R"({"code":"1","msg":"All operations failed","data":[["51008"]]})", ExchangeErrorKind::Unknown, 1},
        {R"({"code":"1","msg":"All operations failed","data":[{"sCode":"x51008"}]})", ExchangeErrorKind::Unknown, 1},
        {R"({"code":"-1","msg":"x"})", ExchangeErrorKind::Unknown, -1},
        {R"({"code":"0"})", ExchangeErrorKind::ParsingError, std::nullopt},
        {R"({"code":"0.5","msg":""})", ExchangeErrorKind::ParsingError, std::nullopt},
        {"", ExchangeErrorKind::ParsingError, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        vx_core::client::rest::common::RestResponse reply;
        reply.status = 200;
        reply.content = c.body;
        const auto error = okx::error::ErrorHandlerOkx{}.check_error(reply);
        ASSERT_EQ(error.has_value(), c.kind.has_value());
        if (!error)
            continue;
        EXPECT_EQ(error->kind(), *c.kind);
        EXPECT_EQ(error->code(), c.code);
    }
    vx_core::client::rest::common::RestResponse refusal;
    refusal.status = 200;
    refusal.content = R"({"code":"1","msg":"All operations failed","data":[{"ordId":"","sCode":"51008",)"
                      R"("sMsg":"Order failed. Insufficient USDT balance in account."}]})";
    const auto error = okx::error::ErrorHandlerOkx{}.check_error(refusal);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "All operations failed: 51008 Order failed. Insufficient USDT balance in account.");
}

} // namespace
