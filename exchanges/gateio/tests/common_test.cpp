#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "gateio/common/api.hpp"
#include "gateio/common/error.hpp"
#include "gateio/common/headers_builder.hpp"
#include "gateio/common/spot_rest.hpp"

namespace {

namespace gateio = vx_exchanges::gateio;
using gateio::API;
using gateio::Environment;
using gateio::Mode;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
using vx_core::domain::exchanges::entities::Exchange;
using HTTPMethod = vx_core::client::rest::common::HTTPMethod;

TEST(GateIoApi, HostsPerFamilyEnvironmentAndMode) {
    struct Case {
        API api;
        Environment environment;
        Mode mode;
        const char* host;
    };
    const Case cases[] = {
        {API::Spot, Environment::Mainnet, Mode::Rest, "api.gateio.ws"},
        {API::Spot, Environment::Mainnet, Mode::WebsocketPublic, "api.gateio.ws/ws/v4/"},
        {API::Spot, Environment::Mainnet, Mode::WebsocketPrivate, "api.gateio.ws/ws/v4/"},
        {API::Spot, Environment::Testnet, Mode::Rest, "api-testnet.gateapi.io"},
        // Gate.io's spot stream page lists a test-network spot stream.
        {API::Spot, Environment::Testnet, Mode::WebsocketPublic, "ws-testnet.gate.com/v4/ws/spot"},
        {API::Spot, Environment::Testnet, Mode::WebsocketPrivate, "ws-testnet.gate.com/v4/ws/spot"},
        {API::LinearContract, Environment::Mainnet, Mode::Rest, "fx-api.gateio.ws"},
        {API::Option, Environment::Mainnet, Mode::Rest, "fx-api.gateio.ws"},
        {API::Option, Environment::Mainnet, Mode::WebsocketPublic, "op-ws.gateio.live/v4/ws"},
        {API::Option, Environment::Testnet, Mode::WebsocketPublic, "op-ws-testnet.gateio.live/v4/ws/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(gateio::debug_string(c.api)) + " " + std::string(gateio::to_string(c.mode)));
        const auto host = gateio::base_url(c.api, c.environment, c.mode);
        ASSERT_TRUE(host.has_value()) << host.error();
        EXPECT_EQ(*host, c.host);
    }
}

TEST(GateIoApi, RefusesWhatGateIoDoesNotServe) {
    const auto demo = gateio::base_url(API::LinearContract, Environment::Demo, Mode::Rest);
    ASSERT_FALSE(demo.has_value());
    EXPECT_EQ(demo.error().message(), "not implemented: Demo environment is not supported on GateIO");
    EXPECT_FALSE(gateio::get_cache_key(API::Spot, Environment::Demo, Mode::Rest, Exchange::GateIoSpot, "symbol_info"));
}

TEST(GateIoApi, NamesAndCacheKeys) {
    EXPECT_EQ(gateio::to_string(API::Spot), "gateio-spot");
    EXPECT_EQ(gateio::to_string(API::InverseContract), "gateio-inverse_contract");
    EXPECT_EQ(gateio::get_api_name(API::Option, Mode::WebsocketPublic), "gateio-option-websocket-public");
    EXPECT_EQ(*gateio::get_cache_key(API::Spot, Environment::Mainnet, Mode::Rest, Exchange::GateIoSpot, "symbol_info"),
              "api.gateio.ws_gate_io_spot_symbol_info");
    // One host serves futures and options (and, on Testnet, every family):
    // the key still tells the markets apart.
    for (const Environment environment : {Environment::Mainnet, Environment::Testnet}) {
        const auto linear = gateio::get_cache_key(API::LinearContract, environment, Mode::Rest, Exchange::GateIoLinear,
                                                  "symbol_info");
        const auto inverse = gateio::get_cache_key(API::InverseContract, environment, Mode::Rest,
                                                   Exchange::GateIoInverse, "symbol_info");
        const auto option =
            gateio::get_cache_key(API::Option, environment, Mode::Rest, Exchange::GateIoOption, "symbol_info");
        ASSERT_TRUE(linear && inverse && option);
        EXPECT_NE(*linear, *option);
        EXPECT_NE(*linear, *inverse);
        EXPECT_NE(*inverse, *option);
    }
}

TEST(GateIoApi, BuildUriSortsAndEncodesTheQuery) {
    // A host no test routes elsewhere.
    const auto bare = gateio::build_uri("unrouted.gateio.test", "/api/v4/spot/orders");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->as_string(), "https://unrouted.gateio.test/api/v4/spot/orders");
    const auto uri = gateio::build_uri("unrouted.gateio.test", "/api/v4/spot/orders",
                                       {{"status", "open"}, {"currency_pair", "BTC_USDT"}, {"text", "a b&c"}});
    ASSERT_TRUE(uri.has_value());
    EXPECT_EQ(uri->query(), "currency_pair=BTC_USDT&status=open&text=a%20b%26c");
}

// An order id comes from the caller: it cannot add path segments or a query.
TEST(GateIoApi, OrderIdsStayOnePathSegment) {
    EXPECT_EQ(gateio::rest::order_path("t-abc_1.2~"), "/api/v4/spot/orders/t-abc_1.2~");
    EXPECT_EQ(gateio::rest::order_path("../x?y=1#z"), "/api/v4/spot/orders/..%2Fx%3Fy%3D1%23z");
}

std::uint64_t fixed_clock() noexcept { return 1700000000; }

TEST(GateIoApi, CandleStreamNames) {
    using vx_core::domain::exchanges::entities::market::Interval;
    EXPECT_EQ(gateio::get_symbol_from_subscription("4h_ETH_USDT"), "ETH_USDT");
    EXPECT_EQ(gateio::get_symbol_from_subscription("BTCUSDT"), "");
    EXPECT_EQ(gateio::derive_candle_interval("15m_BTC_USDT"), Interval::FifteenMinute);
    EXPECT_EQ(gateio::derive_candle_interval("7d_BTC_USDT"), Interval::OneWeek);
    EXPECT_EQ(gateio::derive_candle_interval("1h_BTC_USDT"), Interval::OneHour);
    const struct {
        std::string_view name;
        std::string_view message;
    } refused[] = {
        {"1w_BTC_USDT", "internal error: entered unreachable code: Invalid interval"},
        {"10s_BTC_USDT", "internal error: entered unreachable code: Invalid interval"},
        {"1M_BTC_USDT", "internal error: entered unreachable code: Invalid interval"},
        {"8h_BTC_USDT", "not yet implemented: 8h interval is not supported yet on GateIO"},
        {"BTCUSDT", "Invalid subscription"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.name));
        const auto interval = gateio::derive_candle_interval(c.name);
        ASSERT_FALSE(interval.has_value());
        EXPECT_EQ(interval.error().message(), c.message);
    }
}

TEST(HeadersBuilderGateIo, SignsTheQueryAndBodyAsSentWhateverTheMethod) {
    const gateio::headers_builder::HeadersBuilderGateIo signer(API::Spot, "test-key", "test-secret", 5000, &fixed_clock);
    // A PATCH whose URI carries a query and which sends a body: both are signed.
    const auto headers = signer.headers_for(HTTPMethod::Patch, "/api/v4/spot/orders/123",
                                            "account=cross_margin&currency_pair=BTC_USDT", R"({"a":1})", 1700000000);
    ASSERT_EQ(headers.size(), 5u);
    EXPECT_EQ(headers[0].name, "KEY");
    EXPECT_EQ(headers[0].value, "test-key");
    EXPECT_EQ(headers[1].name, "SIGN");
    EXPECT_EQ(headers[1].value, "d904b9ebdd986d8e308c84e550aabd113d4a78ea9e742df5fdd17108126934f58d138918591fd140277bf8c"
                                "53d358929f2968d2802f8d4adb005b483d2b616e4");
    EXPECT_EQ(headers[2].name, "Timestamp");
    EXPECT_EQ(headers[2].value, "1700000000");
    EXPECT_EQ(headers[3].name, "Content-Type");
    EXPECT_EQ(headers[4].name, "Accept");
    EXPECT_EQ(headers[4].value, "application/json");
}

TEST(HeadersBuilderGateIo, EmptyKeyStillSignsWithTheEmptyHmacKey) {
    const gateio::headers_builder::HeadersBuilderGateIo signer(API::Spot, "", "", 5000, &fixed_clock);
    const auto headers = signer.headers_for(HTTPMethod::Get, "/api/v4/spot/currency_pairs", "", "", 1700000000);
    EXPECT_EQ(headers[0].value, "");
    EXPECT_EQ(headers[1].value, "e2b4585f1c0ad4e43d31edbd8b9cf8dafcdabe6a7ecf300027f1dab5a587fc9c09ce4cf03837b1745d8c4d"
                                "6642be0722f3fadb6bd72582be472bde8090a489ee");
    EXPECT_EQ(gateio::headers_builder::HeadersBuilderGateIo::signing_text(HTTPMethod::Get, "", "", "", 7),
              "GET\n/\n\ncf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877e"
              "ec2f63b931bd47417a81a538327af927da3e\n7");
}

TEST(HeadersBuilderGateIo, DebugTextHidesTheKeyAndTheSecret) {
    const gateio::headers_builder::HeadersBuilderGateIo signer(API::Option, "the-key", "very-secret-text", 5000);
    const std::string text = gateio::headers_builder::debug_string(signer);
    EXPECT_EQ(text.find("very-secret-text"), std::string::npos) << text;
    EXPECT_EQ(text.find("the-key"), std::string::npos) << text;
    EXPECT_NE(text.find("Option"), std::string::npos) << text;
    EXPECT_NE(text.find("5000"), std::string::npos) << text;
}

// The kind the label stands for, and the label with Gate.io's explanation
// as the message.
TEST(ErrorHandlerGateIo, LabelsGiveTheirKindsAndKeepTheirWords) {
    struct Case {
        const char* content;
        std::optional<ExchangeErrorKind> kind;
        const char* message = "";
    };
    const Case cases[] = {
        {R"({"label":"BALANCE_NOT_ENOUGH","message":"Not enough balance"})", ExchangeErrorKind::InsufficientFunds,
         "BALANCE_NOT_ENOUGH: Not enough balance"},
        {R"({"label":"INVALID_SIGNATURE","message":"x","detail":1})", ExchangeErrorKind::Authentication,
         "INVALID_SIGNATURE: x"},
        {R"({"label":"ORDER_NOT_FOUND","message":"x"})", ExchangeErrorKind::InvalidOrder, "ORDER_NOT_FOUND: x"},
        {R"({"label":"NOT_FOUND","message":"x"})", ExchangeErrorKind::UnviableParameter, "NOT_FOUND: x"},
        {R"({"label":"invalid_key","message":"x"})", ExchangeErrorKind::Unknown, "invalid_key: x"},
        {R"(["INVALID_KEY","x"])", ExchangeErrorKind::Authentication, "INVALID_KEY: x"},
        {R"({"label":"ORDER_NOT_FOUND","detail":"Order not found"})", ExchangeErrorKind::InvalidOrder,
         "ORDER_NOT_FOUND: Order not found"},
        {R"({"label":"INVALID_PARAM_VALUE","message":""})", ExchangeErrorKind::UnviableParameter,
         "INVALID_PARAM_VALUE"},
        {R"({"label":"BALANCE_NOT_ENOUGH","detail":{"limit":100}})", ExchangeErrorKind::InsufficientFunds,
         R"(BALANCE_NOT_ENOUGH: {"limit":100})"},
        {R"({"label":"INVALID_KEY"})", std::nullopt},
        {R"([{"id":"1"}])", std::nullopt},
        {"", std::nullopt},
        {"<html>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        vx_core::client::rest::common::RestResponse response;
        response.content = c.content;
        const auto error = gateio::error::ErrorHandlerGateIo{}.check_error(response);
        ASSERT_EQ(error.has_value(), c.kind.has_value());
        if (error) {
            EXPECT_EQ(error->kind(), *c.kind);
            EXPECT_EQ(error->message(), c.message);
            EXPECT_FALSE(error->code().has_value());
        }
    }
}

// After a 429, the wait until Gate.io's reset timestamp (seconds, or
// milliseconds), none without a readable one, none below zero.
TEST(ErrorHandlerGateIo, RateLimitsWaitUntilTheReset) {
    using std::chrono::seconds;
    const auto now = std::chrono::duration_cast<seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    struct Case {
        std::optional<std::string> header;
        std::optional<std::int64_t> at_least_s;
    };
    for (const Case& c : {Case{std::to_string(now + 30), 28}, Case{std::to_string((now + 30) * 1000), 28},
                          Case{std::to_string(now - 30), 0}, Case{"soon", std::nullopt}, Case{"", std::nullopt},
                          Case{std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.header.value_or("(none)"));
        vx_core::client::rest::common::RestResponse response{429, "", {}};
        if (c.header)
            response.headers.append("X-Gate-RateLimit-Reset-Timestamp", *c.header);
        const auto wait = gateio::error::ErrorHandlerGateIo{}.rate_limit_wait(response);
        ASSERT_EQ(wait.has_value(), c.at_least_s.has_value());
        if (wait) {
            EXPECT_GE(*wait, seconds(*c.at_least_s));
            EXPECT_LE(*wait, seconds(30));
        }
    }
}

} // namespace
