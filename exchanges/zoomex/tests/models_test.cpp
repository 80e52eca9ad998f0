#include <gtest/gtest.h>

#include "kit/bapi_signer.hpp"
#include "zoomex/common/api.hpp"

// Zoomex's addresses and its documented request signature.

namespace {

namespace zx = vx_exchanges::zoomex;
using vx_core::client::rest::common::HTTPMethod;
using Environment = zx::Environment;

TEST(ZoomexApi, AddressesNamesAndKeys) {
    EXPECT_EQ(zx::rest_host(Environment::Mainnet).value(), "openapi.zoomex.com");
    EXPECT_EQ(zx::rest_host(Environment::Testnet).value(), "openapi-testnet.zoomex.com");
    EXPECT_EQ(zx::rest_host(Environment::Demo).error().to_string(),
              "not implemented: Demo environment is not supported on Zoomex");
    // docs/v3/websocket/wss-authentication.mdx
    using zx::Mode;
    EXPECT_EQ(zx::base_url(zx::API::LinearContract, Environment::Mainnet, Mode::WebsocketPrivate).value(),
              "stream.zoomex.com/v3/private");
    EXPECT_EQ(zx::base_url(zx::API::InverseContract, Environment::Testnet, Mode::WebsocketPrivate).value(),
              "stream-testnet.zoomex.com/v3/private");
    EXPECT_EQ(zx::base_url(zx::API::InverseContract, Environment::Mainnet, Mode::WebsocketPublic).value(),
              "stream.zoomex.com/v5/public/inverse");
    EXPECT_EQ(zx::base_url(zx::API::LinearContract, Environment::Testnet, Mode::WebsocketPublic).value(),
              "stream-testnet.zoomex.com/v5/public/linear");
    EXPECT_FALSE(zx::private_stream_host(Environment::Demo).has_value());
    EXPECT_EQ(zx::to_string(zx::API::LinearContract), "zoomex-linear_contract");
    EXPECT_EQ(zx::to_string(zx::API::InverseContract), "zoomex-inverse_contract");
}

// docs/v3/intro.mdx: HMAC_SHA256 hex of timestamp + API key + recv_window +
// (queryString | jsonBodyString). The expected digests were worked out apart
// from this code (Python's hmac over the same strings).
TEST(ZoomexSigning, KnownAnswers) {
    const vx_exchanges::kit::BapiSigner signer("XXXXXXXX", "YYYYYYYY", 5000, "2");
    struct Row {
        HTTPMethod method;
        std::string_view query;
        std::string_view body;
        std::string_view sign;
    };
    const Row rows[] = {
        {HTTPMethod::Get, "category=linear&symbol=BTCUSDT", "ignored", "e03b830a18472f4c908ee8f76817604412adb177460e3b2e2e96929b9c868331"},
        {HTTPMethod::Post, "ignored=1", R"({"category":"linear","symbol":"BTCUSDT"})", "5baa9e9eafd9cd2da146b7c5bec9d9437085355813aa10d990662d115869baba"},
    };
    for (const Row& row : rows) {
        const auto headers = signer.headers_for(row.method, row.query, row.body, 1672219525810);
        ASSERT_EQ(headers.size(), 6u);
        EXPECT_EQ(headers[0].name, "X-BAPI-SIGN");
        EXPECT_EQ(headers[0].value, row.sign);
        EXPECT_EQ(headers[1].value, "XXXXXXXX");
        EXPECT_EQ(headers[2].value, "1672219525810");
        EXPECT_EQ(headers[3].value, "5000");
        EXPECT_EQ(headers[4].name, "X-BAPI-SIGN-TYPE");
        EXPECT_EQ(headers[4].value, "2");
        EXPECT_EQ(headers[5].value, "application/json");
    }
}

} // namespace
