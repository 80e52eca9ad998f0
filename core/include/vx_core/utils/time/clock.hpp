#pragma once

// Clock reads for request signatures and timestamps. The millisecond and
// nanosecond reads use the kernel's coarse clock (cheap, a few milliseconds of
// resolution) shifted by an epoch offset computed once per process.

#include <cstdint>
#include <string>

namespace vx_core::utils::time {

std::uint64_t get_current_milliseconds() noexcept;
std::uint64_t get_current_nanoseconds() noexcept;

// The current UTC time with exactly three fractional digits: 2024-03-29T08:00:00.123Z.
std::string get_current_timestamp();

// Whole seconds since the epoch, from the ordinary (not coarse) system clock.
std::uint64_t get_current_timestamp_in_seconds() noexcept;

} // namespace vx_core::utils::time
