#include "vx_core/utils/fast_decimal.hpp"

#include <cstdint>

namespace vx_core::utils {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Exact powers of ten as doubles (10^22 is the last one a double holds exactly).
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

bool fast_decimal(const char* p, const char* end, double& out) noexcept {
    bool negative = false;
    if (p != end && *p == '-') {
        negative = true;
        ++p;
    }
    std::uint64_t significand = 0;
    int digits = 0;
    int exponent = 0;
    // Appends a run of digits to the significand; false when there is none.
    const auto read_digits = [&] {
        const char* const run = p;
        for (; p != end && is_digit(*p); ++p) {
            significand = significand * 10 + static_cast<std::uint64_t>(*p - '0');
            ++digits;
        }
        return p != run;
    };
    if (!read_digits())
        return false;
    if (p != end && *p == '.') {
        ++p;
        const char* const fraction = p;
        if (!read_digits())
            return false;
        exponent = -static_cast<int>(p - fraction);
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative_exponent = false;
        if (p != end && (*p == '+' || *p == '-'))
            negative_exponent = *p++ == '-';
        int value = 0;
        const char* const exponent_digits = p;
        for (; p != end && is_digit(*p) && value < 10000; ++p)
            value = value * 10 + (*p - '0');
        if (p == exponent_digits || p != end)
            return false;
        exponent += negative_exponent ? -value : value;
    }
    if (p != end || digits > 19 || significand > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22)
        return false;
    double value = static_cast<double>(significand);
    value = exponent < 0 ? value / kPow10[-exponent] : value * kPow10[exponent];
    out = negative ? -value : value;
    return true;
}

} // namespace vx_core::utils
