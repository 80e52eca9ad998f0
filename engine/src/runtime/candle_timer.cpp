#include "zorvane/runtime/candle_timer.hpp"

#include <algorithm>

namespace zorvane::runtime::candle_timer {

namespace market = vx_core::domain::exchanges::entities::market;

std::chrono::nanoseconds shortest_period(const std::vector<Interval>& intervals) {
    std::chrono::nanoseconds shortest{0};
    for (const auto interval : intervals) {
        const auto length = market::duration(interval);
        if (shortest.count() == 0 || length < shortest)
            shortest = length;
    }
    return shortest;
}

UtcDateTime period_start(UtcDateTime time, std::chrono::nanoseconds period) {
    if (period.count() <= 0)
        return time;
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
    auto floored = since_epoch - since_epoch % period;
    if (since_epoch % period < std::chrono::nanoseconds(0))
        floored -= period; // truncate toward the past before the epoch too
    return UtcDateTime(std::chrono::duration_cast<UtcDateTime::duration>(floored));
}

UtcDateTime next_boundary(UtcDateTime now, std::chrono::nanoseconds period) {
    if (period.count() <= 0)
        return now;
    return period_start(now, period) + period;
}

UnifiedCandle repeated(const UnifiedCandle& candle) {
    const auto length = market::duration(candle.interval);
    UnifiedCandle next = candle;
    next.start_time = candle.start_time + length;
    next.end_time = candle.end_time + length;
    next.open = next.high = next.low = candle.close;
    next.volume = 0.0;
    return next;
}

void LastCandles::record(const UnifiedCandle& candle) {
    auto [slot, inserted] = newest_.try_emplace(candle.interval, candle);
    if (!inserted && candle.start_time >= slot->second.start_time)
        slot->second = candle;
}

std::vector<UnifiedCandle> LastCandles::due_repeats(UtcDateTime now) {
    std::vector<UnifiedCandle> due;
    for (auto& [interval, candle] : newest_) {
        const auto length = market::duration(interval);
        if (length.count() <= 0)
            continue;
        while (now - candle.end_time > length) {
            candle = repeated(candle);
            due.push_back(candle);
        }
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const UnifiedCandle& a, const UnifiedCandle& b) { return a.start_time < b.start_time; });
    return due;
}

} // namespace zorvane::runtime::candle_timer
