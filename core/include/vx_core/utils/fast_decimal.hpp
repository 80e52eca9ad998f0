#pragma once

namespace vx_core::utils {

// Clinger's fast path for decimal text ("-123.45", "6.5e3"): with at most
// 2^53 as the significand and |exponent| <= 22 both operands are exact, so
// one multiplication or division rounds correctly. Returns false (and leaves
// `out` alone) when the text needs the general algorithm or is not of that
// shape; the caller then falls back to it.
bool fast_decimal(const char* p, const char* end, double& out) noexcept;

} // namespace vx_core::utils
