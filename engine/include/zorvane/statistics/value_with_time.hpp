#pragma once

// One point of a time series: the trader's wallet-balance, available-balance,
// equity and drawdown series, and the two halves of a market update.

#include <string>

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace zorvane::statistics {

template <typename T>
struct ValueWithTime {
    T value{};
    vx_core::utils::time::UtcDateTime timestamp{};

    friend bool operator==(const ValueWithTime&, const ValueWithTime&) = default;
};

// ValueWithTime { value: 1.0, timestamp: 2024-01-01T00:00:00Z }
template <typename T>
std::string debug_string(const ValueWithTime<T>& point) {
    return fmt::format("ValueWithTime {{ value: {}, timestamp: {} }}", vx_core::utils::debug_text(point.value),
                       vx_core::utils::debug_text(point.timestamp));
}

} // namespace zorvane::statistics
