#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "vx_core/client/host_override.hpp"

namespace {

using vx_core::client::host_override;
using vx_core::client::HostOverrides;

TEST(HostOverridesTest, ReplacesListedHostsOnly) {
    const auto overrides =
        HostOverrides::parse(" api.bybit.com=localhost:8443 , , stream.bybit.com = 127.0.0.1:9443").value();
    EXPECT_EQ(overrides.apply("api.bybit.com"), "localhost:8443");
    EXPECT_EQ(overrides.apply("API.Bybit.com"), "localhost:8443");
    EXPECT_EQ(overrides.apply("stream.bybit.com"), "127.0.0.1:9443");
    EXPECT_EQ(overrides.apply("api.binance.com"), "api.binance.com");
    EXPECT_EQ(overrides.apply("api.bybit.com.evil"), "api.bybit.com.evil");
    EXPECT_TRUE(HostOverrides::parse("").value().empty());
}

TEST(HostOverridesTest, NamesTheMalformedEntry) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"api.bybit.com", "host override \"api.bybit.com\" has no \"=\""},
        {"a=b,=localhost:1", "host override \"=localhost:1\" needs a host on both sides of \"=\""},
        {"api.bybit.com= ", "host override \"api.bybit.com=\" needs a host on both sides of \"=\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = HostOverrides::parse(c.text);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), c.error);
    }
}

// Restores the setting whatever the test did.
class ScopedSetting {
public:
    explicit ScopedSetting(const char* value) {
        if (const char* old = std::getenv("ZORVANE_HOST_OVERRIDES"))
            previous_ = old;
        if (value != nullptr)
            ::setenv("ZORVANE_HOST_OVERRIDES", value, 1);
        else
            ::unsetenv("ZORVANE_HOST_OVERRIDES");
    }
    ~ScopedSetting() {
        if (previous_)
            ::setenv("ZORVANE_HOST_OVERRIDES", previous_->c_str(), 1);
        else
            ::unsetenv("ZORVANE_HOST_OVERRIDES");
    }

private:
    std::optional<std::string> previous_;
};

TEST(HostOverridesTest, FollowsTheEnvironmentSetting) {
    {
        ScopedSetting setting(nullptr);
        EXPECT_EQ(host_override("api.okx.com"), "api.okx.com");
    }
    {
        ScopedSetting setting("api.okx.com=localhost:4443");
        EXPECT_EQ(host_override("api.okx.com"), "localhost:4443");
        EXPECT_EQ(host_override("www.okx.com"), "www.okx.com");
    }
    {
        // A malformed setting changes nothing rather than half-applying.
        ScopedSetting setting("api.okx.com=localhost:4443,broken");
        EXPECT_EQ(host_override("api.okx.com"), "api.okx.com");
    }
}

} // namespace
