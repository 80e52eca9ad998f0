#pragma once

// What the candle timer of a live run decides at each tick. The market-data
// server sends a bar only for a period with trades; the timer stands in for
// the missing ones with flat candles, so a strategy hears of every period of
// a quiet market.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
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

// The newest candle of each interval (the feed's bars and the timer's repeats
// alike) and the bars a peer may still send. A bar must open after the last
// real candle of its interval (primed or from the feed), no more than one
// period after the clock and not so long before it that it could not be in
// the history any more; flat candles follow only real bars from the feed, and
// a tick makes at most `history_length` of them per interval.
class LastCandles {
public:
    // `history_length`: the run's candle history length (at least 1 is used).
    explicit LastCandles(std::size_t history_length = kUnbounded);

    static constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

    // The newest candle of a primed history: later bars must open after it.
    // No flat candle is made from it.
    void prime(const UnifiedCandle& candle);

    // Why the bar cannot be used at `now`, or nothing: then it is recorded as
    // its interval's last real candle (and its newest, unless a flat candle
    // of a later period was handed on already).
    std::optional<std::string> admit(const UnifiedCandle& candle, UtcDateTime now);

    // A bar from the feed without the checks; an older one than what is kept
    // is ignored.
    void record(const UnifiedCandle& candle);

    // The flat candles due at `now`, oldest first: for each interval whose
    // newest candle ended more than its own length before `now`, one candle
    // per missing period, each moved by the interval's own length from the
    // one before, open = high = low = close = the last close and volume 0.
    // Only the last `history_length` missing periods of an interval are made
    // (older ones would drop out of the history at once); `skipped` adds up
    // the periods passed over. Each becomes its interval's newest candle.
    std::vector<UnifiedCandle> due_repeats(UtcDateTime now, std::uint64_t* skipped = nullptr);

    const std::map<Interval, UnifiedCandle>& newest() const noexcept { return newest_; }

private:
    std::size_t history_length_;
    std::map<Interval, UnifiedCandle> newest_;
    std::map<Interval, UtcDateTime> last_real_start_;
};

// The flat candle of the period after `candle`.
UnifiedCandle repeated(const UnifiedCandle& candle);

} // namespace zorvane::runtime::candle_timer
