#pragma once

// What the candle timer of a live run decides at each tick. The market-data
// server sends a bar only for a period with trades; the timer stands in for
// the missing ones with flat candles, so a strategy hears of every period of
// a quiet market.

#include <chrono>
#include <map>
#include <vector>

#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace zorvane::runtime::candle_timer {

using vx_core::domain::exchanges::entities::market::Interval;
using vx_core::domain::exchanges::entities::market::UnifiedCandle;
using vx_core::utils::time::UtcDateTime;

// Ticks come this long after each period boundary, so a bar of the period
// just ended normally arrives first.
inline constexpr std::chrono::seconds kTickLag{3};

// The length of the shortest interval: the timer's period. Zero for none.
std::chrono::nanoseconds shortest_period(const std::vector<Interval>& intervals);

// The opening of the period of length `period` that holds `time`: `time`
// truncated down to a whole multiple of `period` from the epoch.
UtcDateTime period_start(UtcDateTime time, std::chrono::nanoseconds period);

// The first boundary after `now` (a whole multiple of `period` from the epoch).
UtcDateTime next_boundary(UtcDateTime now, std::chrono::nanoseconds period);

// The newest candle of each interval: the feed's bars and the timer's
// repeats alike.
class LastCandles {
public:
    // A bar from the feed; an older one than what is kept is ignored.
    void record(const UnifiedCandle& candle);

    // The flat candles due at `now`, oldest first: for each interval whose
    // newest candle ended more than its own length before `now`, one candle
    // per missing period, each moved by the interval's own length from the
    // one before, open = high = low = close = the last close and volume 0.
    // Each becomes its interval's newest candle.
    std::vector<UnifiedCandle> due_repeats(UtcDateTime now);

    const std::map<Interval, UnifiedCandle>& newest() const noexcept { return newest_; }

private:
    std::map<Interval, UnifiedCandle> newest_;
};

// The flat candle of the period after `candle`.
UnifiedCandle repeated(const UnifiedCandle& candle);

} // namespace zorvane::runtime::candle_timer
