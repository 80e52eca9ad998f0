#include "vx_core/utils/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vx_core::utils {

namespace {

std::string non_finite(double value) {
    if (std::isnan(value))
        return "NaN";
    return value < 0 ? "-inf" : "inf";
}

std::string shortest(double value, std::chars_format format) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string display_float(double value) {
    if (!std::isfinite(value))
        return non_finite(value);
    return shortest(value, std::chars_format::fixed);
}

std::string debug_float(double value) {
    if (!std::isfinite(value))
        return non_finite(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
        std::string text = shortest(value, std::chars_format::fixed);
        if (text.find('.') == std::string::npos)
            text += ".0";
        return text;
    }
    // to_chars writes 1.5e-07; diagnostics want 1.5e-7 and 1e16.
    std::string text = shortest(value, std::chars_format::scientific);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const int exponent = std::atoi(text.c_str() + e + 1);
    return mantissa + "e" + std::to_string(exponent);
}

} // namespace vx_core::utils
