#pragma once

// The Gate.io REST clients against the fake Gate.io of tests/fakes: one
// process per test binary, reset before every test, reached through
// ZORVANE_HOST_OVERRIDES and trusted through SSL_CERT_FILE.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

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

// A fixture over the fake: reset and routed before every test, one cache.
class GateIoClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_gateio().reset();
        route_gateio();
    }

    template <typename C>
    std::unique_ptr<C> build(ent::Environment environment = ent::Environment::Mainnet) {
        auto client = run(C::create(config_for(cache, environment)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().debug_string());
        return client ? std::move(*client) : nullptr;
    }

    // The recorded requests to `path`, every recorded one signed as sent.
    std::vector<boost::json::value> sent_to(std::string_view path) {
        std::vector<boost::json::value> out;
        for (const auto& request : fake_gateio().requests()) {
            EXPECT_NE(request.as_object().at("signature_ok"), false) << request;
            if (request.as_object().at("path").as_string() == path)
                out.push_back(request);
        }
        return out;
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache = new_cache();
};

} // namespace gateio_test
