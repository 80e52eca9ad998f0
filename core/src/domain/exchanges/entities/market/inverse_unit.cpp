#include "vx_core/domain/exchanges/entities/market/inverse_unit.hpp"

#include <cmath>

namespace vx_core::domain::exchanges::entities::market {

std::optional<double> inverse_unit_value(const UnifiedSymbolInfo& info) {
    if (!is_inverse(info.exchange))
        return std::nullopt;
    if (info.exchange != Exchange::BinanceInverse)
        return 1.0;
    const double size = info.quanto_multiplier.value_or(0.0);
    if (!(std::isfinite(size) && size > 0.0))
        return std::nullopt;
    return size;
}

} // namespace vx_core::domain::exchanges::entities::market
