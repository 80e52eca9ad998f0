#pragma once

// The Zoomex REST clients against the fake Zoomex of tests/fakes: one
// process per test binary, reset before every test, reached through
// ZORVANE_HOST_OVERRIDES and trusted through SSL_CERT_FILE.

#include <memory>
#include <string>
#include <vector>

#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/fake_support.hpp"
#include "kit/testing/request_table.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/cache/in_memory_cache.hpp"
#include "zoomex/inverse/rest/client.hpp"
#include "zoomex/linear/rest/client.hpp"

namespace zoomex_test {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::new_cache;
using vx_exchanges::kit::testing::run;
using LinearClient = vx_exchanges::zoomex::linear::rest::client::Client;
using InverseClient = vx_exchanges::zoomex::inverse::rest::client::Client;

inline constexpr std::string_view kKey = "test-key";
inline constexpr std::string_view kSecret = "test-secret";

inline FakeExchange& fake_zoomex() {
    static FakeExchange fake("zoomex");
    return fake;
}

inline void route_zoomex() {
    fake_zoomex().route_hosts(
        {"openapi.zoomex.com", "openapi-testnet.zoomex.com", "stream.zoomex.com", "stream-testnet.zoomex.com"});
}

inline vx_exchanges::zoomex::linear::rest::client::RestConfig config_for(
    vx_core::cache::SharedCache cache, ent::Environment environment = ent::Environment::Mainnet) {
    vx_exchanges::zoomex::linear::rest::client::RestConfig c;
    c.cache = std::move(cache);
    c.api_key = std::string(kKey);
    c.api_secret = std::string(kSecret);
    c.environment = environment;
    return c;
}

class FakeZoomexTest : public vx_exchanges::kit::testing::FakeVenueTest {
protected:
    FakeExchange& fake() override { return fake_zoomex(); }
    void route() override { route_zoomex(); }

    std::unique_ptr<LinearClient> linear(ent::Environment environment = ent::Environment::Mainnet) {
        auto client = run(LinearClient::create(config_for(cache, environment)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().debug_string());
        return client ? std::move(*client) : nullptr;
    }

    std::unique_ptr<InverseClient> inverse(ent::Environment environment = ent::Environment::Mainnet) {
        auto client = run(InverseClient::create(config_for(cache, environment)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().debug_string());
        return client ? std::move(*client) : nullptr;
    }
};

} // namespace zoomex_test
