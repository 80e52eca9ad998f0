#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <limits>
#include <thread>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/utils/time/clock.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "vx_core/utils/time/option_delivery.hpp"

namespace {

using namespace vx_core::utils::time;
using vx_core::domain::exchanges::entities::Exchange;

TEST(DateTime, FromMillisUsesFloorDivision) {
    struct Case {
        std::int64_t millis;
        std::string_view text;
    };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {1711699200000, "2024-03-29T08:00:00Z"},
        {1711699200123, "2024-03-29T08:00:00.123Z"},
        {-86'400'001, "1969-12-30T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.millis);
        const auto time = get_datetime_from_millis(c.millis);
        ASSERT_TRUE(time);
        EXPECT_EQ(to_rfc3339(*time), c.text);
        EXPECT_EQ(parse_rfc3339(c.text), time);
    }
    EXPECT_FALSE(get_datetime_from_millis(std::numeric_limits<std::int64_t>::max()));
}

TEST(DateTime, Rfc3339Texts) {
    EXPECT_EQ(to_rfc3339(UtcDateTime(std::chrono::nanoseconds(1'500))), "1970-01-01T00:00:00.000001500Z");
    EXPECT_EQ(to_rfc3339(UtcDateTime(std::chrono::microseconds(1'500))), "1970-01-01T00:00:00.001500Z");
    EXPECT_EQ(to_rfc3339_millis(UtcDateTime(std::chrono::seconds(0))), "1970-01-01T00:00:00.000Z");

    struct Case {
        std::string_view text;
        std::optional<std::string_view> utc;
    };
    const Case cases[] = {
        {"2024-03-29T10:30:00+02:30", "2024-03-29T08:00:00Z"},
        {"2024-03-29T03:00:00-05:00", "2024-03-29T08:00:00Z"},
        {"2024-03-29t08:00:00.1z", "2024-03-29T08:00:00.100Z"},
        {"2024-02-30T08:00:00Z", std::nullopt},
        {"2024-03-29T08:00:00", std::nullopt},
        {"2024-03-29T08:00Z", std::nullopt},
        {"2024-03-29T08:00:00Zx", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto time = parse_rfc3339(c.text);
        ASSERT_EQ(time.has_value(), c.utc.has_value());
        if (time) {
            EXPECT_EQ(to_rfc3339(*time), *c.utc);
        }
    }
}

TEST(OptionDeliveryDate, VenueCodes) {
    struct Case {
        std::string_view millis;
        Exchange exchange;
        std::string_view code;
    };
    const Case cases[] = {
        {"1711699200000", Exchange::OkxOption, "240329"},
        {"1711699200000", Exchange::BinanceOption, "240329"},
        {"1711699200000", Exchange::BybitOption, "29MAR24"},
        {"1712304000000", Exchange::BybitOption, "5APR24"}, // no padding of the day
        {"1711699200000", Exchange::GateIoOption, "20240329"},
        {"x", Exchange::GateIoOption, ""},
        {"", Exchange::OkxOption, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.millis);
        EXPECT_EQ(get_option_delivery_date(c.millis, c.exchange), c.code);
    }
    vx_core::log::ScopedCapture capture;
    EXPECT_EQ(get_option_delivery_date("1711699200000", Exchange::BybitLinear), "NOTIMPLEMENTED");
    ASSERT_EQ(capture->records().size(), 1u);
    EXPECT_EQ(capture->records()[0].level, vx_core::log::Level::Warn);
    EXPECT_EQ(capture->records()[0].text, "Only option need delivery date");
}

TEST(Clock, ReadsAgreeWithTheSystemClock) {
    const auto system_ms = static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    const auto ms = static_cast<std::int64_t>(get_current_milliseconds());
    const auto ns = static_cast<std::int64_t>(get_current_nanoseconds());
    // The coarse clock lags by at most a few ticks.
    EXPECT_LT(std::abs(ms - system_ms), 1000);
    EXPECT_LT(std::abs(ns / 1'000'000 - ms), 1000);
    EXPECT_LT(std::abs(static_cast<std::int64_t>(get_current_timestamp_in_seconds()) - system_ms / 1000), 2);

    std::uint64_t previous = get_current_milliseconds();
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = get_current_milliseconds();
        EXPECT_GE(now, previous);
        previous = now;
    }
    const std::string stamp = get_current_timestamp();
    // yyyy-mm-ddThh:mm:ss.mmmZ
    const std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    ASSERT_EQ(stamp.size(), shape.size()) << stamp;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        else
            EXPECT_EQ(stamp[i], shape[i]) << stamp;
    }
}

} // namespace
