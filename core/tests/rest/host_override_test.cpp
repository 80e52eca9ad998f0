#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vx_core/client/host_override.hpp"
#include "vx_core/testing/scoped_env.hpp"

namespace {

using vx_core::client::host_override;
using vx_core::client::host_overrides_fault;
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
class ScopedSetting : vx_core::testing::ScopedEnv {
public:
    explicit ScopedSetting(const char* value) : ScopedEnv("ZORVANE_HOST_OVERRIDES", value) {}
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
        // A malformed setting changes nothing rather than half-applying; the
        // transports refuse to connect while it stands.
        ScopedSetting setting("api.okx.com=localhost:4443,broken");
        EXPECT_EQ(host_override("api.okx.com"), "api.okx.com");
    }
}

TEST(HostOverridesTest, FaultNamesTheBadEntryOfTheCurrentSetting) {
    const struct {
        const char* setting; // null: unset
        std::optional<std::string> fault;
    } cases[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"api.okx.com=localhost:4443", std::nullopt},
        {"garbage,api.bybit.com=127.0.0.1:9443",
         "ZORVANE_HOST_OVERRIDES: host override \"garbage\" has no \"=\"; no connection is made"},
        {"api.bybit.com=127.0.0.1:9443,stream.bybit.com=",
         "ZORVANE_HOST_OVERRIDES: host override \"stream.bybit.com=\" needs a host on both sides of \"=\"; no "
         "connection is made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        ScopedSetting setting(c.setting);
        EXPECT_EQ(host_overrides_fault(), c.fault);
    }
    // Mended, the setting is used again.
    ScopedSetting broken("garbage");
    ASSERT_TRUE(host_overrides_fault());
    ScopedSetting mended("api.okx.com=localhost:4443");
    EXPECT_EQ(host_overrides_fault(), std::nullopt);
    EXPECT_EQ(host_override("api.okx.com"), "localhost:4443");
}

} // namespace
