#pragma once

// The KuCoin REST clients against the fake KuCoin of tests/fakes: one process
// per REST host (spot, futures) per test binary, reset before every test,
// reached through ZORVANE_HOST_OVERRIDES and trusted through SSL_CERT_FILE.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/fake_support.hpp"
#include "kit/testing/request_table.hpp"
#include "kit/testing/run.hpp"
#include "kucoin/common/rest.hpp"
#include "vx_core/cache/in_memory_cache.hpp"

namespace kucoin_test {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::ExpectedRequest;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::run;

inline constexpr std::string_view kKey = "test-key";
inline constexpr std::string_view kSecret = "test-secret";
inline constexpr std::string_view kPassphrase = "test-passphrase";

// The fake's account of kKey, as it starts.
inline boost::json::object default_accounts() {
    return {{std::string(kKey), {{"secret", std::string(kSecret)}, {"passphrase", std::string(kPassphrase)}}}};
}

inline FakeExchange& fake_spot() {
    static FakeExchange fake("kucoin", {"--market", "spot"});
    return fake;
}

inline FakeExchange& fake_futures() {
    static FakeExchange fake("kucoin", {"--market", "futures"});
    return fake;
}

// Both hosts of each environment to their fake (and the stream hosts that
// the fakes' token replies name), both CAs trusted.
inline void route_kucoin() {
    const std::string spot = "127.0.0.1:" + std::to_string(fake_spot().port());
    const std::string futures = "127.0.0.1:" + std::to_string(fake_futures().port());
    const std::string overrides = "api.kucoin.com=" + spot + ",openapi-sandbox.kucoin.com=" + spot +
                                  ",api-futures.kucoin.com=" + futures + ",api-sandbox-futures.kucoin.com=" + futures +
                                  ",ws-api-spot.kucoin.com=" + spot + ",ws-api-futures.kucoin.com=" + futures;
    ::setenv("ZORVANE_HOST_OVERRIDES", overrides.c_str(), 1);
    static const std::filesystem::path trust =
        std::filesystem::temp_directory_path() / ("vx-kucoin-trust-" + std::to_string(::getpid()) + ".pem");
    std::ifstream spot_ca(fake_spot().ca_file());
    std::ifstream futures_ca(fake_futures().ca_file());
    std::stringstream pem;
    pem << spot_ca.rdbuf() << futures_ca.rdbuf();
    std::ofstream(trust) << pem.str();
    ::setenv("SSL_CERT_FILE", trust.c_str(), 1);
}

inline vx_exchanges::kucoin::rest::RestConfig config_for(vx_core::cache::SharedCache cache,
                                                         ent::Environment environment = ent::Environment::Mainnet) {
    vx_exchanges::kucoin::rest::RestConfig c;
    c.cache = std::move(cache);
    c.api_key = std::string(kKey);
    c.api_secret = std::string(kSecret);
    c.api_passphrase = std::string(kPassphrase);
    c.environment = environment;
    return c;
}

inline std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> new_cache() {
    return std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
}

// A test against one of the fakes: reset before each test, the clients
// built with a fresh cache.
class KucoinVenueTest : public vx_exchanges::kit::testing::FakeVenueTest {
protected:
    void route() override { route_kucoin(); }

    template <typename C>
    std::unique_ptr<C> build(ent::Environment environment = ent::Environment::Mainnet) {
        auto client = run(C::create(config_for(cache, environment)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().debug_string());
        return client ? std::move(*client) : nullptr;
    }

    // A limit buy with the client order id "c1".
    static ent::order::OrderRequest limit_buy(ent::CurrencyPair pair, double quantity, double price) {
        ent::order::OrderRequest request;
        request.currency_pair = std::move(pair);
        request.order_type = ent::order::OrderType::limit();
        request.quantity = quantity;
        request.price = price;
        request.client_order_id = ent::order::ClientOrderId("c1");
        return request;
    }
};

} // namespace kucoin_test
