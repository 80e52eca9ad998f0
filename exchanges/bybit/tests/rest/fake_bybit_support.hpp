#pragma once

// The Bybit REST clients against the fake Bybit exchange of tests/fakes: one
// process per test binary, reset before every test, reached through
// ZORVANE_HOST_OVERRIDES and trusted through SSL_CERT_FILE.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "bybit/common/v5_rest.hpp"
#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/request_table.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/cache/in_memory_cache.hpp"

namespace bybit_test {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::ExpectedRequest;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::run;

inline constexpr std::string_view kKey = "test-key";
inline constexpr std::string_view kSecret = "test-secret";

inline FakeExchange& fake_bybit() {
    static FakeExchange fake("bybit");
    return fake;
}

inline boost::json::value parse(std::string_view text) { return boost::json::parse(text); }

class FakeBybitTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_bybit().reset();
        fake_bybit().route_hosts({"api.bybit.com", "api-testnet.bybit.com"});
    }

    vx_exchanges::bybit::v5::RestConfig config(ent::Environment environment = ent::Environment::Testnet,
                                               std::string key = std::string(kKey),
                                               std::string secret = std::string(kSecret)) const {
        vx_exchanges::bybit::v5::RestConfig c;
        c.cache = cache;
        c.api_key = std::move(key);
        c.api_secret = std::move(secret);
        c.environment = environment;
        return c;
    }

    FakeExchange& fake() { return fake_bybit(); }
    boost::json::array requests() { return fake().requests(); }

    void script(std::string_view path, boost::json::object fault, int times = 1) {
        fake().command({{"cmd", "script"}, {"path", path}, {"fault", std::move(fault)}, {"times", times}});
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

// Short limits keep the timeout tests quick.
inline vx_exchanges::bybit::v5::RequestLimits short_limits(std::chrono::milliseconds timeout) {
    vx_exchanges::bybit::v5::RequestLimits limits;
    limits.timeout = timeout;
    return limits;
}

inline std::string path_of(const boost::json::value& request) {
    return std::string(request.as_object().at("path").as_string());
}

inline std::string header_of(const boost::json::value& request, std::string_view name) {
    for (const auto& [key, value] : request.as_object().at("headers").as_object()) {
        std::string lower(key);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string wanted(name);
        for (char& c : wanted)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == wanted)
            return std::string(value.as_string());
    }
    return "<absent>";
}

} // namespace bybit_test
