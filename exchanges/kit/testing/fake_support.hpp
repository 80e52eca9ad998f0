#pragma once

// What every venue's tests against its fake share: reading the fake's
// recorded requests, scripting faults, and a fixture that resets the fake
// before every test and hands the clients a fresh cache.

#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include "kit/testing/fake_exchange.hpp"
#include "vx_core/cache/in_memory_cache.hpp"

namespace vx_exchanges::kit::testing {

inline std::string path_of(const boost::json::value& request) {
    return std::string(request.as_object().at("path").as_string());
}

// Header names are matched without regard to case; "<absent>" when missing.
inline std::string header_of(const boost::json::value& request, std::string_view name) {
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    for (const auto& [key, value] : request.as_object().at("headers").as_object()) {
        if (lower(key) == lower(name))
            return std::string(value.as_string());
    }
    return "<absent>";
}

// A fresh shared cache, as the factory hands the connectors.
inline std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> new_cache() {
    return std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
}

// The venue's test fixture names its fake and the hosts it stands for.
class FakeVenueTest : public ::testing::Test {
protected:
    virtual FakeExchange& fake() = 0;
    virtual void route() = 0;

    void SetUp() override {
        fake().reset();
        route();
    }

    boost::json::array requests() { return fake().requests(); }

    // The requests to `path`, every recorded request having been signed as
    // sent (none the fake could not verify, none unsigned).
    std::vector<boost::json::value> signed_requests_to(std::string_view path) {
        std::vector<boost::json::value> out;
        for (const auto& request : requests()) {
            EXPECT_EQ(request.as_object().at("signature_ok"), true) << request;
            if (request.as_object().at("path").as_string() == path)
                out.push_back(request);
        }
        return out;
    }
    void clear_requests() { fake().command({{"cmd", "clear_requests"}}); }

    void script(std::string_view path, boost::json::object fault, int times = 1) {
        fake().command({{"cmd", "script"}, {"path", path}, {"fault", std::move(fault)}, {"times", times}});
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

} // namespace vx_exchanges::kit::testing
