#include "vx_core/utils/precision/precision.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_core::utils::precision {

namespace {

constexpr std::string_view kTarget = "vx_core::utils::precision";
// The largest magnitude a 28-digit decimal holds.
constexpr double kDecimalMax = 79228162514264337593543950335.0;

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
    const ShortestDecimal d = shortest_decimal(std::fabs(value));
    // Digit i stands for 10^(exponent - i); keep those worth at least 10^-precision.
    const int exponent = d.point - 1;
    const long long keep = static_cast<long long>(exponent) + precision + 1;
    if (keep <= 0)
        return 0.0;
    const int kept = keep < d.count ? static_cast<int>(keep) : d.count;
    if (kept == d.count)
        return value; // nothing past the precision
    char text[40];
    char* out = text;
    if (std::signbit(value))
        *out++ = '-';
    for (int i = 0; i < kept; ++i)
        *out++ = d.digits[i];
    *out++ = 'e';
    out = std::to_chars(out, text + sizeof text, exponent - (kept - 1)).ptr;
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
    const ShortestDecimal d = shortest_decimal(std::fabs(step));
    // The last digit stands for 10^(point - count).
    const int places = d.count - d.point;
    return places > 0 ? static_cast<std::uint32_t>(places) : 0;
}

} // namespace vx_core::utils::precision
