#include "zorvane/runtime/replay_order.hpp"

#include <chrono>

namespace zorvane::runtime {

namespace market = vx_core::domain::exchanges::entities::market;
using vx_core::utils::time::UtcDateTime;

UtcDateTime closing_time(UtcDateTime start_time, market::Interval interval) {
    using namespace std::chrono;
    if (interval == market::Interval::OneMonth) {
        const auto day = floor<days>(start_time);
        const year_month_day date{day};
        return sys_days{date + months{1}} + (start_time - day);
    }
    return start_time + market::duration(interval);
}

} // namespace zorvane::runtime
