#include "vx_core/utils/precision/precision.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_core::utils::precision {

namespace {

constexpr std::string_view kTarget = "vx_core::utils::precision";
// The largest magnitude a 28-digit decimal holds.
constexpr double kDecimalMax = 79228162514264337593543950335.0;

// A finite float as its shortest round-trip decimal: value = 0.digits... read
// as digits[0].digits[1..] x 10^exponent.
struct Digits {
    bool negative = false;
    char digits[20]{};
    int count = 0;
    int exponent = 0;
};

Digits to_decimal(double value) {
    const ShortestDecimal found = shortest_decimal(std::fabs(value));
    Digits d;
    d.negative = std::signbit(value);
    std::memcpy(d.digits, found.digits, static_cast<std::size_t>(found.count));
    d.count = found.count;
    d.exponent = found.point - 1;
    return d;
}

// Callers pass prices, quantities and steps; anything a 28-digit decimal
// cannot hold is reported, then handled as well as the float allows.
void report_without_decimal_form(double value) {
    if (!std::isfinite(value) || std::fabs(value) > kDecimalMax)
        VX_ERROR(kTarget, "Failed to convert {} into a decimal", value);
}

} // namespace

double round_with_precision(std::uint32_t precision, double value) {
    report_without_decimal_form(value);
    if (!std::isfinite(value) || value == 0.0)
        return value;
    const Digits d = to_decimal(value);
    // Digit i stands for 10^(exponent - i); keep those worth at least 10^-precision.
    const long long keep = static_cast<long long>(d.exponent) + precision + 1;
    if (keep <= 0)
        return 0.0;
    const int kept = keep < d.count ? static_cast<int>(keep) : d.count;
    if (kept == d.count)
        return value; // nothing past the precision
    char text[40];
    char* out = text;
    if (d.negative)
        *out++ = '-';
    for (int i = 0; i < kept; ++i)
        *out++ = d.digits[i];
    *out++ = 'e';
    out = std::to_chars(out, text + sizeof text, d.exponent - (kept - 1)).ptr;
    double result = 0.0;
    const auto [end, ec] = std::from_chars(text, out, result);
    if (ec != std::errc() || end != out) {
        VX_ERROR(kTarget, "Failed to parse {} as a float: {}", std::string_view(text, out),
                 std::make_error_code(ec).message());
        return value;
    }
    return result;
}

std::uint32_t get_decimal_place(double step) {
    if (step == 0.0)
        return 0;
    report_without_decimal_form(step);
    if (!std::isfinite(step))
        return 0;
    const Digits d = to_decimal(step);
    const int places = (d.count - 1) - d.exponent;
    return places > 0 ? static_cast<std::uint32_t>(places) : 0;
}

} // namespace vx_core::utils::precision
