#pragma once

// Float texts shared by the display and diagnostic forms of the domain types.

#include <string>

namespace vx_core::utils {

// The shortest decimal digits that read back to a finite, non-zero
// magnitude of the type (Ryu's, the digits std::to_chars finds): the
// magnitude is 0.d1d2...dn x 10^point, with no trailing zero digit.
struct ShortestDecimal {
    char digits[24];
    int count = 0;
    int point = 0;
};
ShortestDecimal shortest_decimal(double magnitude) noexcept;
ShortestDecimal shortest_decimal(float magnitude) noexcept;

// The digits laid out without an exponent, padded with zeros on either side
// as far as the point needs: 0.0001, 1.5, 12000.
void append_positional(std::string& out, const ShortestDecimal& decimal);

// Shortest text that reads back to the same value, never in exponent form:
// 0.5, 100, 0.0000001, -0; NaN, inf and -inf for the non-finite values.
std::string display_float(double value);

// Shortest round-trip text as diagnostics show it: integers keep a ".0"
// (100.0), very small or large magnitudes use an exponent (1e-7, 1e16).
std::string debug_float(double value);

} // namespace vx_core::utils
