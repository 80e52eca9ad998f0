#pragma once

// The Paradigm REST client against the fake Paradigm of tests/fakes: one
// process per test binary, reset before every test, reached through
// ZORVANE_HOST_OVERRIDES and trusted through SSL_CERT_FILE.

#include <memory>
#include <string>
#include <vector>

#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/fake_support.hpp"
#include "kit/testing/request_table.hpp"
#include "kit/testing/run.hpp"
#include "paradigm/future_spread_dashboard/rest/client.hpp"
#include "vx_core/cache/in_memory_cache.hpp"

namespace paradigm_test {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::new_cache;
using vx_exchanges::kit::testing::run;
using Client = vx_exchanges::paradigm::future_spread_dashboard::rest::client::Client;

inline constexpr std::string_view kKey = "test-key";
// Base64 of "test-secret": Paradigm hands out its secrets encoded.
inline constexpr std::string_view kSecret = "dGVzdC1zZWNyZXQ=";
inline constexpr std::string_view kDecodedSecret = "test-secret";
inline constexpr std::string_view kBtcDec = "DBT-BTC-FS-27DEC24_PERP";

inline FakeExchange& fake_paradigm() {
    static FakeExchange fake("paradigm");
    return fake;
}

// The names Paradigm publishes for its future spreads, per environment.
struct PublishedHosts {
    ent::Environment environment;
    std::string_view rest;
    std::string_view stream;
};
inline constexpr PublishedHosts kPublishedHosts[] = {
    {ent::Environment::Mainnet, "api.fs.prod.paradigm.co", "ws.api.fs.prod.paradigm.co"},
    {ent::Environment::Testnet, "api.fs.testnet.paradigm.co", "ws.api.fs.testnet.paradigm.co"},
};

// Only the names Paradigm publishes reach the fake: a client that dials
// any other name reaches nothing.
inline void route_paradigm() {
    fake_paradigm().route_hosts({kPublishedHosts[0].rest, kPublishedHosts[1].rest, kPublishedHosts[0].stream,
                                 kPublishedHosts[1].stream});
}

inline vx_exchanges::paradigm::future_spread_dashboard::rest::client::RestConfig config_for(
    vx_core::cache::SharedCache cache, ent::Environment environment = ent::Environment::Mainnet,
    std::string_view secret = kSecret) {
    vx_exchanges::paradigm::future_spread_dashboard::rest::client::RestConfig c;
    c.cache = std::move(cache);
    c.api_key = std::string(kKey);
    c.api_secret = std::string(secret);
    c.environment = environment;
    return c;
}

// The strategy the orders of the tests trade, and the account they book to.
inline ent::order::ExtraParams strategy_params(std::string_view name = kBtcDec) {
    return {{"strategy_name", std::string(name)}, {"account_name", "ACC-1"}};
}

inline ent::order::OrderRequest limit_order(double quantity, double price) {
    ent::order::OrderRequest request;
    request.currency_pair = {"BTC", "USD"};
    request.order_type = ent::order::OrderType::limit();
    request.quantity = quantity;
    request.price = price;
    request.extra_params = strategy_params();
    return request;
}

class FakeParadigmTest : public vx_exchanges::kit::testing::FakeVenueTest {
protected:
    FakeExchange& fake() override { return fake_paradigm(); }
    void route() override { route_paradigm(); }

    std::unique_ptr<Client> build(ent::Environment environment = ent::Environment::Mainnet) {
        auto client = run(Client::create(config_for(cache, environment)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().debug_string());
        return client ? std::move(*client) : nullptr;
    }

    std::vector<boost::json::value> sent_to(std::string_view method, std::string_view path) {
        std::vector<boost::json::value> out;
        for (const auto& request : requests()) {
            EXPECT_NE(request.as_object().at("signature_ok"), false) << request;
            if (request.as_object().at("method").as_string() == method &&
                request.as_object().at("path").as_string() == path)
                out.push_back(request);
        }
        return out;
    }
};

} // namespace paradigm_test
