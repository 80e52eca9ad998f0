#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "vx_core/utils/float_text.hpp"

namespace {

using vx_core::utils::display_float;
using vx_core::utils::shortest_decimal;

// The shortest digits as "d1d2...dn e point", from to_chars' scientific text.
std::string general_digits(double magnitude) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.')
            digits.push_back(text[i]);
    }
    return digits + " e" + std::to_string(std::stoi(text.substr(e + 1)) + 1);
}

std::string digits_of(double magnitude) {
    const auto d = shortest_decimal(magnitude);
    return std::string(d.digits, static_cast<std::size_t>(d.count)) + " e" + std::to_string(d.point);
}

std::string general(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

TEST(DisplayFloat, WritesTheShortestTextThatReadsBack) {
    const struct {
        double value;
        std::string text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {0.01, "0.01"},
        {-0.5, "-0.5"},
        {20000.0, "20000"},
        {65000.5, "65000.5"},
        {0.00012345, "0.00012345"},
        {1e-7, "0.0000001"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1000000000000000000000"},
        {123456789.123, "123456789.123"},
        {281474976710655.0, "281474976710655"},
        {281474976710656.0, "281474976710656"},
        {5e-324, "0." + std::string(323, '0') + "5"}, // the smallest subnormal, written out
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_float(c.value), c.text) << general(c.value);
}

// The quick path for few decimals must agree with the general search for
// every value: decimal prices and sizes, their neighbours one unit in the
// last place away, values near the powers of two up to and past the path's
// bound, and arbitrary bit patterns.
TEST(DisplayFloat, AgreesWithTheGeneralSearch) {
    std::mt19937_64 random(20261220);
    auto check = [](double value) {
        if (std::isfinite(value)) {
            ASSERT_EQ(display_float(value), general(value)) << general(value);
            if (value != 0) {
                ASSERT_EQ(digits_of(std::fabs(value)), general_digits(std::fabs(value))) << general(value);
            }
        }
    };
    for (int decimals = 0; decimals <= 14; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        std::uniform_int_distribution<std::int64_t> units(0, 10'000'000'000LL);
        for (int i = 0; i < 20000; ++i) {
            const double value = static_cast<double>(units(random)) / scale;
            check(value);
            check(-value);
            check(std::nextafter(value, 0.0));
            check(std::nextafter(value, 1e300));
        }
    }
    for (double bound = 1.0; bound < 1e17; bound *= 2.0) {
        for (double value = std::nextafter(bound, 0.0), n = 0; n < 8; ++n, value = std::nextafter(value, 1e300))
            check(value);
    }
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        check(value);
    }
    std::uniform_real_distribution<double> plain(0.0, 1e6);
    for (int i = 0; i < 200000; ++i)
        check(plain(random));
}

} // namespace
