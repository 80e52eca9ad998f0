#pragma once

#include <chrono>
#include <string>

namespace vx_core::utils {

// A time span as diagnostics show it: the largest unit of s, ms, µs and ns in
// which it is at least one, with the rest as a trimmed fraction (1.5s, 100ms, 0ns).
std::string debug_duration(std::chrono::nanoseconds duration);

} // namespace vx_core::utils
