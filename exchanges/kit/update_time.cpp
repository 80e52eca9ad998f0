#include "kit/update_time.hpp"

#include <limits>

namespace vx_exchanges::kit {

std::optional<vx_core::utils::time::UtcDateTime> update_time_of_millis(std::uint64_t millis) noexcept {
    if (millis == 0 || millis > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(millis));
}

std::optional<vx_core::utils::time::UtcDateTime> update_time_of_seconds(std::uint64_t seconds) noexcept {
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 1000;
    if (seconds > kMax)
        return std::nullopt;
    return update_time_of_millis(seconds * 1000);
}

} // namespace vx_exchanges::kit
