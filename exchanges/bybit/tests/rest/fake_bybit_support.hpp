#pragma once

// The Bybit REST clients against the fake Bybit exchange of tests/fakes: one
// process per test binary, reset before every test, reached through
// ZORVANE_HOST_OVERRIDES and trusted through SSL_CERT_FILE.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "bybit/common/v5_rest.hpp"
#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/fake_support.hpp"
#include "kit/testing/request_table.hpp"
#include "kit/testing/run.hpp"

namespace bybit_test {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::ExpectedRequest;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::header_of;
using vx_exchanges::kit::testing::path_of;
using vx_exchanges::kit::testing::run;

inline constexpr std::string_view kKey = "test-key";
inline constexpr std::string_view kSecret = "test-secret";

inline FakeExchange& fake_bybit() {
    static FakeExchange fake("bybit");
    return fake;
}

inline boost::json::value parse(std::string_view text) { return boost::json::parse(text); }

inline void route_bybit() { fake_bybit().route_hosts({"api.bybit.com", "api-testnet.bybit.com"}); }

// A REST client's config with the fake's key and secret.
inline vx_exchanges::bybit::v5::RestConfig rest_config(vx_core::cache::SharedCache cache,
                                                      ent::Environment environment = ent::Environment::Testnet,
                                                      std::string key = std::string(kKey),
                                                      std::string secret = std::string(kSecret)) {
    vx_exchanges::bybit::v5::RestConfig config;
    config.cache = std::move(cache);
    config.api_key = std::move(key);
    config.api_secret = std::move(secret);
    config.environment = environment;
    return config;
}

class FakeBybitTest : public vx_exchanges::kit::testing::FakeVenueTest {
protected:
    FakeExchange& fake() override { return fake_bybit(); }
    void route() override { route_bybit(); }

    vx_exchanges::bybit::v5::RestConfig config(ent::Environment environment = ent::Environment::Testnet,
                                               std::string key = std::string(kKey),
                                               std::string secret = std::string(kSecret)) const {
        return rest_config(cache, environment, std::move(key), std::move(secret));
    }

    // Places `request` on a reset fake and checks what went out: one signed
    // POST /v5/order/create whose body (keys ascending) is `body` as parsed
    // data, and that the fake took it, for the pair shown as `shown`.
    template <typename Client>
    void expect_placed_as(const Client& client, const ent::order::OrderRequest& request, std::string_view body,
                          std::string_view shown) {
        fake().reset();
        auto placed = run(client.place_order(request));
        const auto sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(vx_exchanges::kit::testing::matches(sent[0],
                                                        {"POST", "/v5/order/create", {}, boost::json::parse(body)}));
        EXPECT_TRUE(vx_exchanges::kit::testing::keys_ascending(sent[0].as_object().at("body").as_string()));
        EXPECT_EQ(sent[0].as_object().at("signature_ok"), true);
        ASSERT_TRUE(placed.has_value()) << placed.error();
        EXPECT_FALSE(placed->exchange_order_id.value.empty());
        EXPECT_EQ(placed->symbol, shown);
    }
};

// A client of market C built from the config; a failure fails the test.
template <typename C>
std::unique_ptr<C> make(vx_exchanges::bybit::v5::RestConfig config) {
    auto client = run(C::create(std::move(config)));
    EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().debug_string());
    return client ? std::move(*client) : nullptr;
}

// Short limits keep the timeout tests quick.
inline vx_exchanges::bybit::v5::RequestLimits short_limits(std::chrono::milliseconds timeout) {
    vx_exchanges::bybit::v5::RequestLimits limits;
    limits.timeout = timeout;
    return limits;
}

} // namespace bybit_test
