// Where the copy-trade server listens: ZORVANE_COPY_TRADE_ADDRESS, read as
// host:port with an IP address for the host.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "vx_core/testing/scoped_env.hpp"
#include "zorvane/server/server.hpp"

namespace zorvane::server {
namespace {

constexpr const char* kVariable = "ZORVANE_COPY_TRADE_ADDRESS";

struct Case {
    const char* value; // null: unset
    std::optional<std::pair<std::string, std::uint16_t>> expected;
    const char* error_part;
};

TEST(ServerSettings, TheAddressSettingIsReadAndCheckedWithTheDefaultWhenUnset) {
    const Case cases[] = {
        {nullptr, std::pair{std::string("0.0.0.0"), std::uint16_t{8000}}, nullptr},
        {"", std::pair{std::string("0.0.0.0"), std::uint16_t{8000}}, nullptr},
        {"127.0.0.1:0", std::pair{std::string("127.0.0.1"), std::uint16_t{0}}, nullptr},
        {"[::1]:9000", std::pair{std::string("::1"), std::uint16_t{9000}}, nullptr},
        {"127.0.0.1", std::nullopt, "must be host:port"},
        {"127.0.0.1:65536", std::nullopt, "is not a port number"},
        {"127.0.0.1:8o", std::nullopt, "is not a port number"},
        {"127.0.0.1:", std::nullopt, "is not a port number"},
        {"localhost:8000", std::nullopt, "is not an IP address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        const vx_core::testing::ScopedEnv setting(kVariable, c.value);
        const auto settings = ServerSettings::from_environment();
        if (c.expected) {
            ASSERT_TRUE(settings.has_value()) << settings.error();
            EXPECT_EQ(settings->host, c.expected->first);
            EXPECT_EQ(settings->port, c.expected->second);
        } else {
            ASSERT_FALSE(settings.has_value());
            EXPECT_NE(fmt::format("{}", settings.error()).find(c.error_part), std::string::npos) << settings.error();
        }
    }
}

TEST(ServerSettings, TheConnectionLimitIsAWholeNumberAboveZero) {
    const struct {
        const char* value;
        std::optional<std::size_t> expected;
    } cases[] = {{nullptr, 1024}, {"", 1024}, {"8", 8}, {"0", std::nullopt}, {"-1", std::nullopt},
                 {"12x", std::nullopt}, {"99999999999999999999999", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        const vx_core::testing::ScopedEnv setting("ZORVANE_COPY_TRADE_MAX_CONNECTIONS", c.value);
        const auto settings = ServerSettings::from_environment();
        ASSERT_EQ(settings.has_value(), c.expected.has_value());
        if (c.expected)
            EXPECT_EQ(settings->max_connections, *c.expected);
        else
            EXPECT_NE(fmt::format("{}", settings.error()).find("ZORVANE_COPY_TRADE_MAX_CONNECTIONS must be"),
                      std::string::npos);
    }
}

} // namespace
} // namespace zorvane::server
