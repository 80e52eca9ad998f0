/*
 * Sorts candles of mixed intervals by the moment each one closes.
 */
#include "zorvane/runtime/replay_order.hpp"

#include <algorithm>
#include <chrono>

namespace zorvane::runtime {

namespace market = vx_core::domain::exchanges::entities::market;
using vx_core::utils::time::UtcDateTime;

UtcDateTime closing_time(const market::UnifiedCandle& candle) {
    using namespace std::chrono;
    // Months differ in length, so the month is added on the calendar and the time of day put back:
    // 1 February closes on 1 March, 28 or 29 days later.
    if (candle.interval == market::Interval::OneMonth) {
        const auto day = floor<days>(candle.start_time);
        const year_month_day date{day};
        return sys_days{date + months{1}} + (candle.start_time - day);
    }
    return candle.start_time + market::duration(candle.interval);
}

void order_by_closing_time(std::vector<market::UnifiedCandle>& candles) {
    // Stable, so candles closing together, such as 10:00 hourly and 10:55 five-minute, keep their
    // incoming order.
    std::stable_sort(candles.begin(), candles.end(), [](const market::UnifiedCandle& a, const market::UnifiedCandle& b) {
        return closing_time(a) < closing_time(b);
    });
}

} // namespace zorvane::runtime
