#include "zorvane/runtime/candle_timer.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vx_core/utils/time/date_time.hpp"
#include "zorvane/utils/candle_check.hpp"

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

LastCandles::LastCandles(std::size_t history_length) : history_length_(std::max<std::size_t>(history_length, 1)) {}

void LastCandles::prime(const UnifiedCandle& candle) {
    auto [slot, inserted] = last_real_start_.try_emplace(candle.interval, candle.start_time);
    if (!inserted && candle.start_time > slot->second)
        slot->second = candle.start_time;
}

std::optional<std::string> LastCandles::admit(const UnifiedCandle& candle, UtcDateTime now) {
    if (auto fault = utils::candle_fault(candle))
        return fault;
    const auto length = market::duration(candle.interval);
    if (const auto last = last_real_start_.find(candle.interval); last != last_real_start_.end() &&
                                                                  candle.start_time <= last->second)
        return fmt::format("it does not open after the last {} candle, which opened at {}", candle.interval,
                           vx_core::utils::time::to_rfc3339(last->second));
    if (candle.start_time > now + length)
        return std::string("it opens more than one period after the clock");
    // The history holds history_length periods before the one in progress;
    // counted so that no date can overflow the difference.
    const std::uint64_t periods =
        history_length_ == kUnbounded ? history_length_ : static_cast<std::uint64_t>(history_length_) + 1;
    std::int64_t age = 0;
    const bool ancient = __builtin_sub_overflow(now.time_since_epoch().count(),
                                                candle.end_time.time_since_epoch().count(), &age);
    const auto length_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(length).count();
    if (ancient || (age > 0 && static_cast<std::uint64_t>(age / length_ns) >= periods))
        return fmt::format("it ended more than {} periods before the clock", periods);
    last_real_start_[candle.interval] = candle.start_time;
    record(candle);
    return std::nullopt;
}

void LastCandles::record(const UnifiedCandle& candle) {
    auto [slot, inserted] = newest_.try_emplace(candle.interval, candle);
    if (!inserted && candle.start_time >= slot->second.start_time)
        slot->second = candle;
}

std::vector<UnifiedCandle> LastCandles::due_repeats(UtcDateTime now, std::uint64_t* skipped) {
    std::vector<UnifiedCandle> due;
    for (auto& [interval, candle] : newest_) {
        const auto length = std::chrono::duration_cast<std::chrono::nanoseconds>(market::duration(interval));
        if (length.count() <= 0)
            continue;
        const auto late = std::chrono::duration_cast<std::chrono::nanoseconds>(now - candle.end_time) - length;
        if (late.count() <= 0)
            continue;
        // Periods whose end lies more than one period before now.
        const std::uint64_t missing = static_cast<std::uint64_t>((late.count() - 1) / length.count()) + 1;
        const std::uint64_t made = std::min<std::uint64_t>(missing, history_length_);
        if (missing > made) {
            const auto passed = static_cast<std::int64_t>(missing - made);
            candle.start_time += length * passed;
            candle.end_time += length * passed;
            if (skipped != nullptr)
                *skipped += missing - made;
        }
        for (std::uint64_t i = 0; i < made; ++i) {
            candle = repeated(candle);
            due.push_back(candle);
        }
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const UnifiedCandle& a, const UnifiedCandle& b) { return a.start_time < b.start_time; });
    return due;
}

} // namespace zorvane::runtime::candle_timer
