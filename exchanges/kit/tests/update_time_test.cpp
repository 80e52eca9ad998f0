// A venue's last-change stamp as a time.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "kit/update_time.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace {

using vx_exchanges::kit::update_time_of_millis;
using vx_exchanges::kit::update_time_of_seconds;

std::optional<std::string> text(std::optional<vx_core::utils::time::UtcDateTime> time) {
    if (!time)
        return std::nullopt;
    return vx_core::utils::time::to_rfc3339(*time);
}

TEST(UpdateTimeTest, StampsBecomeTimesAndZeroOrUnholdableOnesAreAbsent) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* name;
        std::uint64_t stamp;
        bool seconds;
        std::optional<std::string> expected;
    } cases[] = {
        {"millis", 1'709'629'687'120, false, "2024-03-05T09:08:07.120Z"},
        {"seconds", 1'709'629'687, true, "2024-03-05T09:08:07Z"},
        {"zero millis", 0, false, std::nullopt},
        {"zero seconds", 0, true, std::nullopt},
        {"one millisecond", 1, false, "1970-01-01T00:00:00.001Z"},
        {"millis past a nanosecond count", 10'000'000'000'000, false, std::nullopt},
        {"millis past a signed count", kMax, false, std::nullopt},
        {"seconds that overflow as millis", kMax / 10, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(c.seconds ? update_time_of_seconds(c.stamp) : update_time_of_millis(c.stamp)), c.expected);
    }
}

} // namespace
