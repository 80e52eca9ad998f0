#pragma once

// The order in which a backtest plays its candles: each when it closes, so
// that a handler never sees a candle whose period has not ended yet.

#include <vector>

#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace zorvane::runtime {

// The opening time plus the interval; a calendar month for monthly candles.
vx_core::utils::time::UtcDateTime closing_time(const vx_core::domain::exchanges::entities::market::UnifiedCandle& candle);

// Sorts by closing time; candles closing together keep their order (the
// configured order of their intervals, then the source's).
void order_by_closing_time(std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle>& candles);

} // namespace zorvane::runtime
