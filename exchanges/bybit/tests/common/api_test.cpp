#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bybit/common/api.hpp"

namespace {

using namespace vx_exchanges::bybit;

TEST(BybitApi, AddressesPerFamilyEnvironmentAndKind) {
    struct Case {
        API api;
        Environment environment;
        Mode mode;
        std::string expected; // empty: refused with "not yet implemented"
    };
    const std::vector<Case> cases{
        {API::LinearV5, Environment::Mainnet, Mode::Rest, "api.bybit.com"},
        {API::LinearV5, Environment::Testnet, Mode::Rest, "api-testnet.bybit.com"},
        {API::SpotV5, Environment::Testnet, Mode::WebsocketPublic, "stream-testnet.bybit.com/v5/public/spot"},
        {API::InverseV5, Environment::Mainnet, Mode::WebsocketPublic, "stream.bybit.com/v5/public/inverse"},
        {API::OptionV5, Environment::Mainnet, Mode::WebsocketPrivate, "stream.bybit.com/v5/private"},
        {API::LinearContract, Environment::Mainnet, Mode::WebsocketPublic, "stream.bybit.com/realtime_public"},
        {API::LinearContract, Environment::Testnet, Mode::WebsocketPrivate,
         "stream-testnet.bybit.com/realtime_private"},
        {API::Spot, Environment::Mainnet, Mode::WebsocketPublic, "stream.bybit.com/spot/quote/ws/v1"},
        {API::LinearCopyTrade, Environment::Testnet, Mode::WebsocketPrivate,
         "stream-testnet.bybit.com/realtime_private"},
        {API::V3, Environment::Testnet, Mode::Rest, "api-testnet.bybit.com"},
        {API::V5, Environment::Mainnet, Mode::Rest, "api.bybit.com"},
        {API::LinearCopyTrade, Environment::Mainnet, Mode::Rest, ""},
        {API::LinearCopyTrade, Environment::Mainnet, Mode::WebsocketPublic, ""},
        {API::V5, Environment::Mainnet, Mode::WebsocketPublic, ""},
        {API::V3, Environment::Mainnet, Mode::WebsocketPrivate, ""},
        {API::AccountAsset, Environment::Mainnet, Mode::Rest, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(debug_string(c.api)) + " " + std::string(to_string(c.mode)));
        const auto address = base_url(c.api, c.environment, c.mode);
        if (c.expected.empty()) {
            ASSERT_FALSE(address.has_value());
            EXPECT_EQ(address.error().message(), "not yet implemented");
        } else {
            ASSERT_TRUE(address.has_value()) << address.error();
            EXPECT_EQ(*address, c.expected);
        }
    }
}

// Demo is refused before the family and kind are looked at, so even a
// combination without address gives the Demo text.
TEST(BybitApi, DemoIsRefusedForEveryFamily) {
    for (const API api : {API::OptionV5, API::LinearV5, API::AccountAsset, API::LinearCopyTrade}) {
        for (const Mode mode : {Mode::Rest, Mode::WebsocketPublic, Mode::WebsocketPrivate}) {
            const auto address = base_url(api, Environment::Demo, mode);
            ASSERT_FALSE(address.has_value());
            EXPECT_EQ(address.error().message(), "not implemented: Demo environment is not supported on Bybit");
        }
    }
    const auto key = get_cache_key(API::LinearV5, Environment::Demo, Mode::Rest, "symbol_info");
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().message(), "not implemented: Demo environment is not supported on Bybit");
}

TEST(BybitApi, NamesAndCacheKeys) {
    EXPECT_EQ(to_string(API::LinearV5), "bybit-linear_v5");
    EXPECT_EQ(to_string(API::LinearCopyTrade), "bybit-linear_copy_trade");
    EXPECT_EQ(debug_string(API::LinearV5), "LinearV5");
    EXPECT_EQ(get_api_name(API::InverseV5, Mode::WebsocketPublic), "bybit-inverse_v5-websocket-public");
    EXPECT_EQ(get_api_name(API::V3, Mode::Rest), "bybit-v3-rest");
    EXPECT_EQ(get_api_name(API::SpotV5, Mode::WebsocketPrivate), "bybit-spot_v5-websocket-private");
    EXPECT_EQ(get_cache_key(API::SpotV5, Environment::Testnet, Mode::Rest, "symbol_info").value(),
              "bybit-spot_v5-rest_api-testnet.bybit.com_symbol_info");
    EXPECT_EQ(get_cache_key(API::LinearV5, Environment::Mainnet, Mode::Rest, "symbol_info").value(),
              "bybit-linear_v5-rest_api.bybit.com_symbol_info");
}

TEST(BybitApi, BuildUriOrdersTheQueryByKey) {
    std::map<std::string, std::string> params;
    params["symbol"] = "BTCUSDT";
    params["category"] = "linear";
    const auto uri = build_uri("api.bybit.com", "/v5/order/realtime", params);
    ASSERT_TRUE(uri.has_value()) << uri.error();
    EXPECT_EQ(uri->as_string(), "https://api.bybit.com/v5/order/realtime?category=linear&symbol=BTCUSDT");
    EXPECT_EQ(uri->query(), "category=linear&symbol=BTCUSDT");

    EXPECT_EQ(build_uri("api.bybit.com", "/v5/market/kline", std::nullopt)->as_string(),
              "https://api.bybit.com/v5/market/kline");
    EXPECT_EQ(build_uri("api.bybit.com", "/v5/market/kline", std::map<std::string, std::string>{})->as_string(),
              "https://api.bybit.com/v5/market/kline");
    // A host override with a port is an authority like any other.
    EXPECT_EQ(build_uri("127.0.0.1:8443", "/v5/market/kline", std::nullopt)->authority(), "127.0.0.1:8443");
    EXPECT_FALSE(build_uri("api bybit", "/v5/market/kline", std::nullopt).has_value());
}

TEST(BybitApi, SymbolFromTopic) {
    EXPECT_EQ(get_symbol_from_topic("kline.1.BTCUSDT"), "BTCUSDT");
    EXPECT_EQ(get_symbol_from_topic("tickers"), "tickers");
    EXPECT_EQ(get_symbol_from_topic("orderbook.50."), "");
    EXPECT_EQ(get_symbol_from_topic(""), "");
}

} // namespace
