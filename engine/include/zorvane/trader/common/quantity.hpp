#pragma once

// When two quantities count as the same. Fills arrive in pieces whose float
// sum rarely equals the order quantity exactly (0.03 + 0.27 is not 0.3), so
// completion is judged within half a quantity step of the symbol: quantities
// that differ by less cannot both be valid order sizes.

#include <cmath>

#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"

namespace zorvane::trader::common {

inline double quantity_tolerance(const vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo& info) {
    return 0.5 * std::pow(10.0, -static_cast<double>(info.quantity_precision));
}

inline bool same_quantity(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

} // namespace zorvane::trader::common
