#pragma once

// The OKX REST clients against the fake OKX exchange of tests/fakes: one
// process per test binary, reset before every test, reached through
// ZORVANE_HOST_OVERRIDES and trusted through SSL_CERT_FILE.

#include <memory>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/fake_support.hpp"
#include "kit/testing/request_table.hpp"
#include "kit/testing/run.hpp"
#include "okx/common/rest.hpp"
#include "vx_core/cache/in_memory_cache.hpp"

namespace okx_test {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::ExpectedRequest;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::header_of;
using vx_exchanges::kit::testing::path_of;
using vx_exchanges::kit::testing::run;

inline constexpr std::string_view kKey = "test-key";
inline constexpr std::string_view kSecret = "test-secret";
inline constexpr std::string_view kPassphrase = "test-passphrase";
inline constexpr std::string_view kDemoKey = "demo-key";
inline constexpr std::string_view kDemoSecret = "demo-secret";
inline constexpr std::string_view kDemoPassphrase = "demo-passphrase";

inline FakeExchange& fake_okx() {
    static FakeExchange fake("okx");
    return fake;
}

inline void route_okx() { fake_okx().route_hosts({"aws.okx.com", "www.okx.com"}); }

inline vx_exchanges::okx::rest::RestConfig okx_config(vx_core::cache::SharedCache cache,
                                                      ent::Environment environment = ent::Environment::Mainnet) {
    vx_exchanges::okx::rest::RestConfig c;
    c.cache = std::move(cache);
    const bool demo = environment == ent::Environment::Demo;
    c.api_key = std::string(demo ? kDemoKey : kKey);
    c.api_secret = std::string(demo ? kDemoSecret : kSecret);
    c.api_passphrase = std::string(demo ? kDemoPassphrase : kPassphrase);
    c.environment = environment;
    return c;
}

class FakeOkxTest : public vx_exchanges::kit::testing::FakeVenueTest {
protected:
    FakeExchange& fake() override { return fake_okx(); }
    void route() override { route_okx(); }

    vx_exchanges::okx::rest::RestConfig config(ent::Environment environment = ent::Environment::Mainnet) const {
        return okx_config(cache, environment);
    }

    // A client of the market on the fake, the requests of its construction
    // forgotten.
    template <typename C>
    std::unique_ptr<C> make(ent::Environment environment = ent::Environment::Mainnet) {
        auto client = run(C::create(config(environment)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().debug_string());
        clear_requests();
        return client ? std::move(*client) : nullptr;
    }
};

inline ent::order::OrderRequest limit_order(ent::CurrencyPair pair, double quantity, double price,
                                            std::optional<ent::order::ExtraParams> params = std::nullopt) {
    ent::order::OrderRequest request;
    request.currency_pair = std::move(pair);
    request.order_type = ent::order::OrderType::limit();
    request.quantity = quantity;
    request.price = price;
    request.extra_params = std::move(params);
    return request;
}

// The BTC-USD call of the fake's list: 29 March 2024, strike 50000.
inline ent::order::ExtraParams btc_call() {
    return {{"option_delivery_date", "1711699200000"}, {"option_price", "50000"}, {"option_type", "call"}};
}

} // namespace okx_test
