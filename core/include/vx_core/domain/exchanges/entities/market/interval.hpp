#pragma once

// The candle length of the whole system. "1m" is a minute, "1M" a month.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/text_form.hpp"
#include "vx_core/domain/exchanges/entities/detail/name_codec.hpp"
#include "vx_core/json/codec.hpp"

namespace vx_core::domain::exchanges::entities::market {

enum class Interval : std::uint8_t {
    Tick = 0,
    OneMinute = 1,
    ThreeMinute = 2,
    FiveMinute = 3,
    FifteenMinute = 4,
    ThirtyMinute = 5,
    OneHour = 6,
    TwoHour = 7,
    FourHour = 8,
    SixHour = 9,
    TwelveHour = 10,
    OneDay = 11,
    ThreeDay = 12,
    OneWeek = 13,
    OneMonth = 14,
};

inline constexpr std::size_t kIntervalCount = 15;

// "tick", "1m", ..., "1M".
std::string_view to_string(Interval interval) noexcept;
// The value name: "FiveMinute".
std::string_view debug_string(Interval interval) noexcept;

// The span a candle covers; a tick is half a second and a month 28 days.
std::chrono::nanoseconds duration(Interval interval) noexcept;

// The text parser: display texts, minute counts up to 720, and "1D", "3D",
// "1W". Fails with "Invalid interval: {}".
std::expected<Interval, utils::Error> interval_from_str(std::string_view text);

// The names the JSON reader accepts: value names, display texts and minute
// counts up to 1440, but not "tick", "1D", "3D" or "1W".
std::optional<Interval> interval_from_json_name(std::string_view text) noexcept;
std::span<const std::string_view> interval_variant_names() noexcept;

// The venue's candle interval text. Fails with "Interval {} for exchange {}
// not supported" where the venue has no such candles or no candles at all.
std::expected<std::string, utils::Error> to_exchange_format(Interval interval, Exchange exchange);

inline std::ostream& operator<<(std::ostream& os, Interval interval) { return os << to_string(interval); }

} // namespace vx_core::domain::exchanges::entities::market

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::market::Interval>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::market::Interval> {};

// JSON: read only (there is no writer), from the spelling table; see detail/name_codec.hpp.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::market::Interval>
    : vx_core::domain::exchanges::entities::detail::NameTableReader<vx_core::domain::exchanges::entities::market::Interval, &vx_core::domain::exchanges::entities::market::interval_from_json_name, &vx_core::domain::exchanges::entities::market::interval_variant_names> {
};
