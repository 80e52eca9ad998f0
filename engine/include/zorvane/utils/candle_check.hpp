#pragma once

// The sanity checks a candle from a peer must pass before a strategy sees it:
// the kline download refuses a page that fails them, the live feed drops the
// bar with a warning.

#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"

namespace zorvane::utils {

// Why the candle cannot be used, or nothing: a price that is not a finite
// number above zero, a high below the low, a volume that is negative or not
// finite, or an end that is not after the start.
std::optional<std::string> candle_fault(const vx_core::domain::exchanges::entities::market::UnifiedCandle& candle);

} // namespace zorvane::utils
