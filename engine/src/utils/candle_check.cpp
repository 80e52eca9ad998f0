#include "zorvane/utils/candle_check.hpp"

#include <cmath>
#include <string_view>

#include <fmt/format.h>

namespace zorvane::utils {

std::optional<std::string> candle_fault(const vx_core::domain::exchanges::entities::market::UnifiedCandle& candle) {
    const struct {
        std::string_view name;
        double value;
    } prices[] = {{"open", candle.open}, {"high", candle.high}, {"low", candle.low}, {"close", candle.close}};
    for (const auto& [name, value] : prices) {
        if (!std::isfinite(value) || value <= 0.0)
            return fmt::format("its {} price {} is not a positive number", name, value);
    }
    if (candle.high < candle.low)
        return fmt::format("its high {} is below its low {}", candle.high, candle.low);
    if (!std::isfinite(candle.volume) || candle.volume < 0.0)
        return fmt::format("its volume {} is not a number of zero or more", candle.volume);
    if (candle.end_time <= candle.start_time)
        return std::string("it does not end after it starts");
    return std::nullopt;
}

} // namespace zorvane::utils
