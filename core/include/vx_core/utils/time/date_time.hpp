#pragma once

// UTC date-times with nanosecond resolution and their RFC 3339 texts.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx_core::utils::time {

using UtcDateTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// Floor division, so -1 is 1969-12-31T23:59:59.999Z. Absent when the instant
// lies outside what a nanosecond count can hold (about 1677 to 2262).
std::optional<UtcDateTime> get_datetime_from_millis(std::int64_t millis) noexcept;

// RFC 3339 in UTC with a trailing Z. Fractional seconds appear only when not
// zero, with 3, 6 or 9 digits, whichever holds them exactly.
std::string to_rfc3339(UtcDateTime time);

// RFC 3339 in UTC with exactly three fractional digits.
std::string to_rfc3339_millis(UtcDateTime time);

// Reads RFC 3339 text with any UTC offset ("Z", "+02:00", "-05:30") and an
// optional fraction of up to nine digits; 't' and ' ' are taken in place of
// 'T'. Absent on malformed text or an instant out of range.
std::optional<UtcDateTime> parse_rfc3339(std::string_view text) noexcept;

} // namespace vx_core::utils::time
