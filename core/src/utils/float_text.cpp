#include "vx_core/utils/float_text.hpp"

#include "powers_of_ten.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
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

// Prices and sizes have a few decimals, and the general search costs
// several times what they need. When the magnitude reads back from "n with
// d decimals" for the fewest such d, n's digits are its shortest: below 2^48
// the integer nearest the scaled magnitude, as computed, is the only
// candidate of d decimals, and n and 10^d being exact, their quotient is
// rounded as a parse of that text is. False leaves it to the general search.
bool few_decimals(double magnitude, ShortestDecimal& out) noexcept {
    // Past twelve decimals the general search takes over.
    constexpr int kMostDecimals = 12;
    constexpr double kLimit = 281474976710656.0; // 2^48
    if (!(magnitude > 0.0 && magnitude < kLimit))
        return false;
    for (int decimals = 0; decimals <= kMostDecimals; ++decimals) {
        const double scaled = magnitude * detail::kExactPowersOfTen[decimals];
        if (!(scaled < kLimit))
            return false;
        const auto n = static_cast<std::uint64_t>(scaled + 0.5);
        if (n == 0 || static_cast<double>(n) / detail::kExactPowersOfTen[decimals] != magnitude)
            continue;
        char reversed[20];
        int length = 0;
        for (std::uint64_t rest = n; rest != 0; rest /= 10)
            reversed[length++] = static_cast<char>('0' + rest % 10);
        int zeros = 0; // only a whole number ends in zeros here
        while (reversed[zeros] == '0')
            ++zeros;
        out.count = length - zeros;
        for (int i = 0; i < out.count; ++i)
            out.digits[i] = reversed[length - 1 - i];
        out.point = length - decimals;
        return true;
    }
    return false;
}

// The digits of to_chars' shortest scientific text ("1.5e+21", "2e-07").
template <typename F>
ShortestDecimal scientific_digits(F magnitude) noexcept {
    ShortestDecimal d;
    char text[48];
    const auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    const char* p = text;
    for (; p != result.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            d.digits[d.count++] = *p;
    }
    const char* digits = p + 1;
    if (digits != result.ptr && *digits == '+')
        ++digits;
    int exponent = 0;
    std::from_chars(digits, result.ptr, exponent);
    d.point = exponent + 1;
    return d;
}

} // namespace

ShortestDecimal shortest_decimal(double magnitude) noexcept {
    if (ShortestDecimal d; few_decimals(magnitude, d))
        return d;
    return scientific_digits(magnitude);
}

ShortestDecimal shortest_decimal(float magnitude) noexcept { return scientific_digits(magnitude); }

void append_positional(std::string& out, const ShortestDecimal& d) {
    if (d.point <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-d.point), '0');
        out.append(d.digits, static_cast<std::size_t>(d.count));
    } else if (d.point >= d.count) {
        out.append(d.digits, static_cast<std::size_t>(d.count));
        out.append(static_cast<std::size_t>(d.point - d.count), '0');
    } else {
        out.append(d.digits, static_cast<std::size_t>(d.point));
        out.push_back('.');
        out.append(d.digits + d.point, static_cast<std::size_t>(d.count - d.point));
    }
}

std::string display_float(double value) {
    if (!std::isfinite(value))
        return non_finite(value);
    // The fixed text of a value with few decimals is its shortest digits laid
    // out; past 2^53 the fixed text writes a whole number's exact digits.
    if (ShortestDecimal d; few_decimals(std::fabs(value), d)) {
        std::string out;
        out.reserve(static_cast<std::size_t>(d.count) + 8);
        if (value < 0)
            out.push_back('-');
        append_positional(out, d);
        return out;
    }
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
