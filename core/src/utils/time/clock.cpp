#include "vx_core/utils/time/clock.hpp"

#include <time.h>

#include <chrono>

#include "vx_core/utils/time/date_time.hpp"

namespace vx_core::utils::time {

namespace {

std::int64_t to_nanos(const timespec& ts) noexcept {
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Epoch time minus the coarse monotonic clock, taken once.
std::int64_t epoch_offset() noexcept {
    static const std::int64_t offset = [] {
        timespec realtime{};
        timespec coarse{};
        clock_gettime(CLOCK_REALTIME, &realtime);
        clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
        return to_nanos(realtime) - to_nanos(coarse);
    }();
    return offset;
}

std::int64_t coarse_epoch_nanos() noexcept {
    const std::int64_t offset = epoch_offset();
    timespec coarse{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    return to_nanos(coarse) + offset;
}

} // namespace

std::uint64_t get_current_milliseconds() noexcept {
    return static_cast<std::uint64_t>(coarse_epoch_nanos() / 1'000'000);
}

std::uint64_t get_current_nanoseconds() noexcept { return static_cast<std::uint64_t>(coarse_epoch_nanos()); }

std::string get_current_timestamp() {
    const auto millis = std::chrono::milliseconds(static_cast<std::int64_t>(get_current_milliseconds()));
    return to_rfc3339_millis(UtcDateTime(std::chrono::duration_cast<std::chrono::nanoseconds>(millis)));
}

std::uint64_t get_current_timestamp_in_seconds() noexcept {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

} // namespace vx_core::utils::time
