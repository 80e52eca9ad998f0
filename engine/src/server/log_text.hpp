#pragma once

// Values a client sent (ids, emails, request targets, token claims) on their
// way into a log line.

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvane::server::detail {

// The most of one value a log line quotes.
inline constexpr std::size_t kLoggedBytes = 256;

// The value with quotes, backslashes and control characters (C0, DEL, C1)
// escaped, so that a newline cannot forge a record nor an escape sequence
// reach a terminal; cut to `limit` bytes at a character boundary, the cut
// saying how long the value was.
std::string log_text(std::string_view value, std::size_t limit = kLoggedBytes);

} // namespace zorvane::server::detail
