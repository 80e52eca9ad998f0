#pragma once

namespace vx_core::utils {

// Clinger's fast path for decimal text ("-123.45", "6.5e3"): with at most
// 2^53 as the significand and |exponent| <= 22 both operands are exact, so
// one multiplication or division rounds correctly. Returns false (and leaves
// `out` alone) when the text needs the general algorithm or is not of that
// shape; the caller then falls back to it.
bool fast_decimal(const char* p, const char* end, double& out) noexcept;

// The common shape of prices and sizes, [-]digits[.digits] with no
// exponent, at the start of [p, end), rounded exactly as fast_decimal
// rounds it. Returns where the shape ends (what follows is not looked at),
// or null, leaving `out` alone, when what starts at `p` is not of it or
// needs the general algorithm.
const char* plain_decimal_prefix(const char* p, const char* end, double& out) noexcept;

} // namespace vx_core::utils
