#pragma once

// The Gate.io REST clients against the fake Gate.io of tests/fakes: one
// process per test binary, reset before every test, reached through
// ZORVANE_HOST_OVERRIDES and trusted through SSL_CERT_FILE.

#include <string>

#include "gateio/common/spot_rest.hpp"
#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/request_table.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/cache/in_memory_cache.hpp"

namespace gateio_test {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::ExpectedRequest;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::run;

inline constexpr std::string_view kKey = "test-key";
inline constexpr std::string_view kSecret = "test-secret";

inline FakeExchange& fake_gateio() {
    static FakeExchange fake("gateio");
    return fake;
}

inline void route_gateio() {
    fake_gateio().route_hosts({"api.gateio.ws", "fx-api.gateio.ws", "fx-api-testnet.gateio.ws"});
}

inline vx_exchanges::gateio::rest::RestConfig config_for(vx_core::cache::SharedCache cache,
                                                         ent::Environment environment = ent::Environment::Mainnet) {
    vx_exchanges::gateio::rest::RestConfig c;
    c.cache = std::move(cache);
    c.api_key = std::string(kKey);
    c.api_secret = std::string(kSecret);
    c.environment = environment;
    return c;
}

inline std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> new_cache() {
    return std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
}

} // namespace gateio_test
