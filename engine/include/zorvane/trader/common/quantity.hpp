#pragma once

// When two quantities count as the same. Fills arrive in pieces whose float
// sum rarely equals the order quantity exactly (0.03 + 0.27 is not 0.3), so
// completion is judged within half a quantity step of the symbol: quantities
// that differ by less cannot both be valid order sizes.

#include <cmath>
#include <cstdint>

#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"

namespace zorvane::trader::common {

inline double quantity_tolerance(const vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo& info) {
    return 0.5 * std::pow(10.0, -static_cast<double>(info.quantity_precision));
}

inline bool same_quantity(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

// The largest multiple of the step 10^-precision not above `quantity`; a
// quantity that is one within float noise (a sum of fills, 0.003996 +
// 0.005994) is kept whole. Divided by the power of ten, not multiplied by
// the step: 9990 x 1e-6 reads back as 0.009989999..., which a venue's cut
// makes 0.009989.
inline double cut_to_step(std::uint32_t precision, double quantity) {
    const double scale = std::pow(10.0, static_cast<double>(precision));
    return std::floor(quantity * scale + 1e-9) / scale;
}

} // namespace zorvane::trader::common
