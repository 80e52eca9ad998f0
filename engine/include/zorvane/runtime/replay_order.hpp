#pragma once

// The order in which a backtest plays its candles: each when it closes, so
// that a handler never sees a candle whose period has not ended yet.

#include <algorithm>
#include <vector>

#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace zorvane::runtime {

// The opening time plus the interval; a calendar month for monthly candles.
vx_core::utils::time::UtcDateTime closing_time(vx_core::utils::time::UtcDateTime start_time,
                                               vx_core::domain::exchanges::entities::market::Interval interval);

inline vx_core::utils::time::UtcDateTime closing_time(
    const vx_core::domain::exchanges::entities::market::UnifiedCandle& candle) {
    return closing_time(candle.start_time, candle.interval);
}

// Sorts candles (anything with a start_time and an interval) by closing time;
// candles closing together keep their order (the configured order of their
// intervals, then the source's).
template <typename Candle>
void order_by_closing_time(std::vector<Candle>& candles) {
    const auto earlier = [](const Candle& a, const Candle& b) {
        return closing_time(a.start_time, a.interval) < closing_time(b.start_time, b.interval);
    };
    // One interval's candles come in order already.
    if (!std::is_sorted(candles.begin(), candles.end(), earlier))
        std::stable_sort(candles.begin(), candles.end(), earlier);
}

} // namespace zorvane::runtime
