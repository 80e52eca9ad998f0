#pragma once

// Where a tick-to-trade measurement splits the engine's own time from the
// peer's: the moment bytes of a stream frame came up from the socket (after
// TLS) and the moment a REST request starts its write (its encryption and
// the write itself follow at once). Off unless a benchmark turns it on; then
// each point costs a clock read and a store.

#include <atomic>
#include <cstdint>

namespace vx_core::runtime::latency_probe {

namespace detail {
extern std::atomic<bool> g_enabled;
void stamp_frame_read() noexcept;
void stamp_request_written() noexcept;
} // namespace detail

// Steady-clock nanoseconds (CLOCK_MONOTONIC) of the latest of each point;
// 0 before the first.
struct Stamps {
    std::int64_t frame_read_ns = 0;
    std::int64_t request_written_ns = 0;
};

void enable(bool on) noexcept;
Stamps last() noexcept;

inline void frame_read() noexcept {
    if (detail::g_enabled.load(std::memory_order_relaxed))
        detail::stamp_frame_read();
}

inline void request_written() noexcept {
    if (detail::g_enabled.load(std::memory_order_relaxed))
        detail::stamp_request_written();
}

} // namespace vx_core::runtime::latency_probe
