#include "vx_core/runtime/latency_probe.hpp"

#include <chrono>

namespace vx_core::runtime::latency_probe {
namespace {

std::atomic<std::int64_t> g_frame_read{0};
std::atomic<std::int64_t> g_request_written{0};

std::int64_t now_ns() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

namespace detail {

std::atomic<bool> g_enabled{false};

void stamp_frame_read() noexcept { g_frame_read.store(now_ns(), std::memory_order_relaxed); }

void stamp_request_written() noexcept { g_request_written.store(now_ns(), std::memory_order_relaxed); }

} // namespace detail

void enable(bool on) noexcept {
    if (!on) {
        g_frame_read.store(0, std::memory_order_relaxed);
        g_request_written.store(0, std::memory_order_relaxed);
    }
    detail::g_enabled.store(on, std::memory_order_relaxed);
}

Stamps last() noexcept {
    return Stamps{g_frame_read.load(std::memory_order_relaxed), g_request_written.load(std::memory_order_relaxed)};
}

} // namespace vx_core::runtime::latency_probe
