#pragma once

// The Binance REST clients against the fake Binance exchange of tests/fakes:
// one process per test binary, reset before every test, reached through
// ZORVANE_HOST_OVERRIDES and trusted through SSL_CERT_FILE.

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "binance/common/rest.hpp"
#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/request_table.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/cache/in_memory_cache.hpp"

namespace binance_test {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::ExpectedRequest;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::run;

inline constexpr std::string_view kKey = "test-key";
inline constexpr std::string_view kSecret = "test-secret";

inline FakeExchange& fake_binance() {
    static FakeExchange fake("binance");
    return fake;
}

inline void route_binance() {
    fake_binance().route_hosts({"api.binance.com", "testnet.binance.vision", "fapi.binance.com", "dapi.binance.com",
                                "testnet.binancefuture.com", "eapi.binance.com"});
}

inline vx_exchanges::binance::rest::RestConfig config_for(vx_core::cache::SharedCache cache,
                                                          ent::Environment environment = ent::Environment::Testnet,
                                                          std::string key = std::string(kKey),
                                                          std::string secret = std::string(kSecret)) {
    vx_exchanges::binance::rest::RestConfig c;
    c.cache = std::move(cache);
    c.api_key = std::move(key);
    c.api_secret = std::move(secret);
    c.environment = environment;
    return c;
}

inline ent::order::OrderRequest order(std::string base, std::string quote, ent::order::OrderType type,
                                      ent::order::OrderSide side, double quantity, double price) {
    ent::order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair(std::move(base), std::move(quote));
    request.order_type = type;
    request.side = side;
    request.quantity = quantity;
    request.price = price;
    return request;
}

// Short limits keep the timeout tests quick.
inline vx_exchanges::binance::rest::RequestLimits short_limits(std::chrono::milliseconds timeout) {
    vx_exchanges::binance::rest::RequestLimits limits;
    limits.timeout = timeout;
    return limits;
}

inline std::string path_of(const boost::json::value& request) {
    return std::string(request.as_object().at("path").as_string());
}

inline std::string query_of(const boost::json::value& request) {
    return std::string(request.as_object().at("query").as_string());
}

// The query's keys in the order they were sent.
inline std::vector<std::string> keys_of(const boost::json::value& request) {
    std::vector<std::string> keys;
    const std::string query = query_of(request);
    std::size_t start = 0;
    while (start < query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        keys.push_back(pair.substr(0, pair.find('=')));
        start = end + 1;
    }
    return keys;
}

// The parameters of the one request sent to `path`, without timestamp and
// signature; a signed request must have passed the fake's check, an
// unsigned one carries no signature.
inline std::map<std::string, std::string> sent_params(FakeExchange& fake, std::string_view path,
                                                      bool signed_request = true) {
    std::map<std::string, std::string> out;
    std::size_t found = 0;
    for (const auto& request : fake.requests()) {
        if (path_of(request) != path)
            continue;
        ++found;
        if (signed_request)
            EXPECT_EQ(request.as_object().at("signature_ok"), true) << request;
        else
            EXPECT_EQ(query_of(request).find("signature"), std::string::npos) << request;
        for (const auto& [key, value] : request.as_object().at("params").as_object())
            if (key != "timestamp" && key != "signature")
                out[std::string(key)] = std::string(value.as_string());
    }
    EXPECT_EQ(found, 1u) << path;
    return out;
}

} // namespace binance_test
