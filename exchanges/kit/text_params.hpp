#pragma once

// Readers for the text values of a caller's extra parameters, with the
// failure texts of the standard number and boolean parsers ("invalid digit
// found in string", "cannot parse float from empty string", ...), which the
// connectors' refusal messages quote.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vx_exchanges::kit {

// An optional leading '+', then decimal digits only.
std::expected<std::uint8_t, std::string> parse_u8(std::string_view text);
std::expected<std::uint64_t, std::string> parse_u64(std::string_view text);
// An optional sign, then decimal digits only.
std::expected<std::int64_t, std::string> parse_i64(std::string_view text);
// Exactly "true" or "false".
std::expected<bool, std::string> parse_bool(std::string_view text);
// A whole float literal: sign, digits, fraction, exponent, or inf, infinity,
// nan in any letter case; no blanks, no commas.
std::expected<double, std::string> parse_f64(std::string_view text);

// The text in double quotes with quotes, backslashes and control characters
// escaped, as refusal messages show a caller's value.
std::string quoted(std::string_view text);

} // namespace vx_exchanges::kit
