#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "bybit/common/headers_builder.hpp"
#include "vx_core/client/rest/common.hpp"
#include "vx_core/client/uri.hpp"

namespace {

using namespace vx_exchanges::bybit;
using headers_builder::HeadersBuilderBybit;
using vx_core::client::Uri;
using vx_core::client::rest::common::Header;
using vx_core::client::rest::common::HTTPMethod;
using vx_core::client::rest::common::NoParams;
using vx_core::client::rest::common::RequestBuilder;

std::uint64_t fixed_clock() noexcept { return 1700000000000; }

// Moves on by one millisecond on every read.
std::atomic<std::uint64_t> g_ticks{1700000000000};
std::uint64_t ticking_clock() noexcept { return g_ticks.fetch_add(1); }

std::vector<Header> sign(const HeadersBuilderBybit& signer, HTTPMethod method, const std::string& uri,
                         std::string_view body = {}) {
    const Uri parsed = Uri::parse(uri).value();
    auto signed_request = signer.add_headers(RequestBuilder<NoParams>(method, parsed, body, nullptr, std::nullopt));
    EXPECT_TRUE(signed_request.has_value());
    return std::move(*signed_request).finish().value();
}

std::string header(const std::vector<Header>& headers, std::string_view name) {
    for (const Header& h : headers)
        if (h.name == name)
            return h.value;
    return "<absent>";
}

// Known answers computed independently (Python's hmac module) from the
// prehash timestamp + key + receive window + payload.
TEST(HeadersBuilderBybit, GoldenVectorsWithAFixedClock) {
    struct Case {
        const char* name;
        HTTPMethod method;
        std::string uri;
        std::string body;
        std::string key;
        std::string secret;
        std::uint64_t window;
        const char* signature;
    };
    const std::vector<Case> cases{
        {"GET signs the query", HTTPMethod::Get,
         "https://api.bybit.com/v5/order/realtime?category=linear&symbol=BTCUSDT", "", "test-key", "test-secret", 5000,
         "9a7c8cfd6ba1a7c498aa4dd5a7f9cfbba01fcb6eebae734ffe0d775870a1a3fb"},
        {"POST signs the body and ignores the query", HTTPMethod::Post,
         "https://api.bybit.com/v5/order/create?ignored=1",
         R"({"category":"linear","qty":"0.01","side":"Buy","symbol":"BTCUSDT"})", "test-key", "test-secret", 15000,
         "a1cdbe93667f8150c34a78114bf4861fd6af4a12357ceba247b0914dec76832b"},
        {"GET without a query signs an empty payload", HTTPMethod::Get, "https://api.bybit.com/v5/market/time", "",
         "test-key", "test-secret", 5000, "d8d5e71d8f986368aa5c13405f059ab6adb4f41df59d2f11bb056226b63457d6"},
        {"POST without a body signs an empty payload", HTTPMethod::Post, "https://api.bybit.com/v5/order/create", "",
         "test-key", "test-secret", 5000, "d8d5e71d8f986368aa5c13405f059ab6adb4f41df59d2f11bb056226b63457d6"},
        {"DELETE signs its query even with a body", HTTPMethod::Delete,
         "https://api.bybit.com/v5/order/realtime?category=linear&symbol=BTCUSDT", R"({"x":1})", "test-key",
         "test-secret", 5000, "9a7c8cfd6ba1a7c498aa4dd5a7f9cfbba01fcb6eebae734ffe0d775870a1a3fb"},
        {"empty key and secret still sign", HTTPMethod::Get, "https://api.bybit.com/v5/market/time", "", "", "",
         15000, "043b298ca62d5c5cc370cd5f0cf1f5c567939bed33546d13169f64053a8c191f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeadersBuilderBybit signer(API::LinearV5, c.key, c.secret, c.window, &fixed_clock);
        const auto headers = sign(signer, c.method, c.uri, c.body);
        ASSERT_EQ(headers.size(), 5u);
        EXPECT_EQ(headers[0].name, "X-BAPI-SIGN");
        EXPECT_EQ(headers[0].value, c.signature);
        EXPECT_EQ(headers[1].name, "X-BAPI-API-KEY");
        EXPECT_EQ(headers[1].value, c.key);
        EXPECT_EQ(headers[2].name, "X-BAPI-TIMESTAMP");
        EXPECT_EQ(headers[2].value, "1700000000000");
        EXPECT_EQ(headers[3].name, "X-BAPI-RECV-WINDOW");
        EXPECT_EQ(headers[3].value, std::to_string(c.window));
        EXPECT_EQ(headers[4].name, "Content-Type");
        EXPECT_EQ(headers[4].value, "application/json");
    }
}

TEST(HeadersBuilderBybit, EveryVersionFamilySignsAlike) {
    const std::string uri = "https://api.bybit.com/v5/order/realtime?category=linear&symbol=BTCUSDT";
    for (const API api : {API::V3, API::V5, API::SpotV5, API::LinearV5, API::InverseV5, API::OptionV5}) {
        SCOPED_TRACE(std::string(debug_string(api)));
        const HeadersBuilderBybit signer(api, "test-key", "test-secret", 5000, &fixed_clock);
        EXPECT_EQ(header(sign(signer, HTTPMethod::Get, uri), "X-BAPI-SIGN"),
                  "9a7c8cfd6ba1a7c498aa4dd5a7f9cfbba01fcb6eebae734ffe0d775870a1a3fb");
    }
}

// Known answers (Python's hmac module) for requests of the spot, option and
// copy-trading clients, each signed by its own family.
TEST(HeadersBuilderBybit, SpotOptionAndCopyTradeRequestsWithAFixedClock) {
    struct Case {
        API api;
        HTTPMethod method;
        std::string uri;
        std::string body;
        const char* signature;
    };
    const std::vector<Case> cases{
        {API::SpotV5, HTTPMethod::Post, "https://api.bybit.com/v5/order/create",
         R"({"category":"spot","isLeverage":1,"orderType":"Limit","positionIdx":"0","price":"20000","qty":"0.001",)"
         R"("reduceOnly":"false","side":"Buy","symbol":"BTCUSDT","timeInForce":"GTC"})",
         "b1fbd6a188ba073edc0b221bb59a0b480eafe783648de413919059c580bf4514"},
        {API::OptionV5, HTTPMethod::Post, "https://api.bybit.com/v5/order/create",
         R"({"category":"option","orderLinkId":"opt-1","orderType":"Limit","positionIdx":"0","price":"100",)"
         R"("qty":"0.12","reduceOnly":false,"side":"Buy","symbol":"BTC-29DEC23-40000-C","timeInForce":"GTC"})",
         "6a121967951e5ff03ddd19475f1e749bd3bc19eef48c936b67018b0d49df3dd9"},
        {API::V3, HTTPMethod::Post, "https://api.bybit.com/contract/v3/private/copytrading/order/create",
         R"({"orderType":"Market","qty":"0.5","side":"Buy","symbol":"BTCUSDT"})",
         "d7fa47348dba74a8a998e614be5504025bc01ec74240eb5c754e9d3fcfe167ad"},
        {API::V3, HTTPMethod::Get, "https://api.bybit.com/contract/v3/private/copytrading/order/list?symbol=BTCUSDT",
         "", "ef8efe1035af00b96dfccd3aa4955fc1d684a6eef3af3b31fd0a2cc293d5aba6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri + " " + c.body);
        const HeadersBuilderBybit signer(c.api, "test-key", "test-secret", 5000, &fixed_clock);
        EXPECT_EQ(header(sign(signer, c.method, c.uri, c.body), "X-BAPI-SIGN"), c.signature);
    }
}

TEST(HeadersBuilderBybit, LegacyFamiliesAddAtMostAContentType) {
    const std::string uri = "https://api.bybit.com/private/linear/order/create";
    const HeadersBuilderBybit linear(API::LinearContract, "k", "s", 5000, &fixed_clock);
    const auto post = sign(linear, HTTPMethod::Post, uri, "a=1");
    ASSERT_EQ(post.size(), 1u);
    EXPECT_EQ(post[0].name, "Content-Type");
    EXPECT_EQ(post[0].value, "application/x-www-form-urlencoded");
    EXPECT_TRUE(sign(linear, HTTPMethod::Get, uri).empty());

    const HeadersBuilderBybit spot(API::Spot, "k", "s", 5000, &fixed_clock);
    EXPECT_TRUE(sign(spot, HTTPMethod::Post, uri, "a=1").empty());
    EXPECT_TRUE(sign(spot, HTTPMethod::Get, uri).empty());
}

// The timestamp header is the one inside the signature, even while the
// clock moves on.
TEST(HeadersBuilderBybit, TimestampHeaderIsTheSignedOne) {
    const HeadersBuilderBybit signer(API::LinearV5, "test-key", "test-secret", 5000, &ticking_clock);
    const auto headers = sign(signer, HTTPMethod::Get, "https://api.bybit.com/v5/market/time");
    const std::string stamp = header(headers, "X-BAPI-TIMESTAMP");
    EXPECT_EQ(header(headers, "X-BAPI-SIGN"), signer.sign(stamp + "test-key5000"));
}

TEST(HeadersBuilderBybit, AKeyWithAControlCharacterFailsTheRequestNotTheSigner) {
    const HeadersBuilderBybit signer(API::LinearV5, "bad\nkey", "test-secret", 5000, &fixed_clock);
    const Uri uri = Uri::parse("https://api.bybit.com/v5/market/time").value();
    auto request = signer.add_headers(RequestBuilder<NoParams>(HTTPMethod::Get, uri, {}, nullptr, std::nullopt));
    ASSERT_TRUE(request.has_value());
    const auto finished = std::move(*request).finish();
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error().message().find("bad\nkey"), std::string::npos);
}

TEST(HeadersBuilderBybit, DebugTextHidesTheKeyAndTheSecret) {
    const HeadersBuilderBybit signer(API::InverseV5, "my-key", "my-very-secret", 15000, &fixed_clock);
    const std::string text = debug_string(signer);
    EXPECT_EQ(text, "HeadersBuilderBybit { api_key: <hidden>, signing_key: <hidden>, recv_window: 15000, "
                    "api: InverseV5 }");
    EXPECT_EQ(text.find("my-very-secret"), std::string::npos);
    EXPECT_EQ(text.find("my-key"), std::string::npos);
}

} // namespace
