#pragma once

// Cutting prices and quantities to a symbol's decimal places. The arithmetic is
// decimal: a float is taken as the shortest decimal text that reads back to it
// (0.29 is 0.29, not 0.28999999999999998), digits past the precision are
// dropped (never rounded up), and the result is the float nearest that decimal.

#include <cstdint>

namespace vx_core::utils::precision {

// 1.239 -> 1.23 and -1.239 -> -1.23 at precision 2; 7.99 -> 7 at precision 0.
// NaN and infinities come back unchanged, after an error log.
double round_with_precision(std::uint32_t precision, double value);

// The decimal places of a step such as a tick size: 0.001 -> 3, 2.5 -> 1,
// 100 -> 0, 0 -> 0. A step that is not finite gives 0, after an error log.
std::uint32_t get_decimal_place(double step);

} // namespace vx_core::utils::precision
