#pragma once

// The fixture every battery over a venue's fake shares: the fake reset and
// its hosts routed before each test, a fresh cache for the clients, and the
// market's client built from the traits (Traits::fake, route, build).

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kit/testing/run.hpp"
#include "vx_core/cache/in_memory_cache.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"

namespace vx_exchanges::kit::testing {

template <typename Traits>
class BatteryFixture : public ::testing::Test {
protected:
    using Boxed = std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;

    void SetUp() override {
        Traits::fake().reset();
        Traits::route();
    }

    // The market's client; a failure to build fails the test.
    Boxed build() {
        auto client = run(Traits::build(cache));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().debug_string());
        return client ? std::move(*client) : nullptr;
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

} // namespace vx_exchanges::kit::testing
