#pragma once

// Float texts shared by the display and diagnostic forms of the domain types.

#include <string>

namespace vx_core::utils {

// Shortest text that reads back to the same value, never in exponent form:
// 0.5, 100, 0.0000001, -0; NaN, inf and -inf for the non-finite values.
std::string display_float(double value);

// Shortest round-trip text as diagnostics show it: integers keep a ".0"
// (100.0), very small or large magnitudes use an exponent (1e-7, 1e16).
std::string debug_float(double value);

} // namespace vx_core::utils
