#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vx_core/domain/exchanges/initial_margin.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace {

using vx_core::utils::precision::get_decimal_place;
using vx_core::utils::precision::round_with_precision;

TEST(RoundWithPrecision, TruncatesInDecimal) {
    struct Case {
        std::uint32_t precision;
        double value;
        double expected;
    };
    const Case cases[] = {
        {2, 1.239, 1.23},
        {2, -1.239, -1.23},
        {2, 0.29, 0.29}, // binary 0.28999... must not become 0.28
        {2, 1.005, 1.0},
        {2, 0.57, 0.57},
        {0, 7.99, 7.0},
        {0, 5.0, 5.0},
        {3, 0.1, 0.1},
        {12, 0.1234567890129, 0.123456789012},
        {8, 0.00000001, 0.00000001},
        {2, 0.001, 0.0},
        {1, 123456789.99, 123456789.9},
        {4, 4.35, 4.35},
        {2, 1e-7, 0.0},
        {3, 1e20, 1e20},
        {5, 2.675, 2.675},
        {2, 2.675, 2.67},
        {28, 0.1, 0.1},
        {40, 0.3, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} at {}", c.value, c.precision));
        EXPECT_EQ(round_with_precision(c.precision, c.value), c.expected);
    }
}

TEST(RoundWithPrecision, ValuesWithoutDecimalFormAreReported) {
    vx_core::log::ScopedCapture capture;
    EXPECT_TRUE(std::isnan(round_with_precision(2, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(round_with_precision(2, std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(round_with_precision(2, 1e30), 1e30);
    const auto records = capture->records();
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records) {
        EXPECT_EQ(r.level, vx_core::log::Level::Error);
        EXPECT_NE(r.text.find("into a decimal"), std::string::npos) << r.text;
    }
    EXPECT_NE(records[1].text.find("inf"), std::string::npos);
}

TEST(GetDecimalPlace, CountsFractionDigitsOfTheShortestDecimal) {
    struct Case {
        double step;
        std::uint32_t expected;
    };
    const Case cases[] = {{0.001, 3}, {1.0, 0},  {0.0, 0},     {0.00025, 5}, {0.5, 1},
                          {2.5, 1},   {0.25, 2}, {100.0, 0},   {-0.05, 2},   {1e-8, 8},
                          {0.1, 1},   {0.3, 1},  {12.125, 3},  {1e21, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(get_decimal_place(c.step), c.expected);
    }
    vx_core::log::ScopedCapture capture;
    EXPECT_EQ(get_decimal_place(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_TRUE(capture->contains("into a decimal"));
}

TEST(InitialMargin, QuantityTimesPriceOverLeverage) {
    using vx_core::domain::exchanges::calculate_initial_margin;
    EXPECT_EQ(calculate_initial_margin(2, 300, 10), 60.0);
    EXPECT_EQ(calculate_initial_margin(2, 300, 1), 600.0);
    static_assert(calculate_initial_margin(1, 3, 3) == 1.0);
}

} // namespace
