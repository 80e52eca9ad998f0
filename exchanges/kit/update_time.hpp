#pragma once

// When a venue last changed a record, from the stamp it sends.

#include <cstdint>
#include <optional>

#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::kit {

// Absent for a stamp of 0 (the venues send 0, or nothing, for a record they
// never changed) and for one no time can hold.
std::optional<vx_core::utils::time::UtcDateTime> update_time_of_millis(std::uint64_t millis) noexcept;
std::optional<vx_core::utils::time::UtcDateTime> update_time_of_seconds(std::uint64_t seconds) noexcept;

} // namespace vx_exchanges::kit
