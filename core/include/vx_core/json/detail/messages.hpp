#pragma once

// serde's data-error texts, built only when a read fails.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vx_core::json::detail {

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`" (serde's OneOf).
std::string one_of(std::span<const std::string_view> names);

std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown field `x`, expected ..." or "..., there are no fields".
std::string unknown_field(std::string_view key, std::span<const std::string_view> expected);
// "unknown variant `x`, expected ..." or "..., there are no variants".
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected);
// "invalid length {length}, expected {expected}".
std::string invalid_length(std::size_t length, std::string_view expected);
std::string no_untagged_match(std::string_view enum_name);

} // namespace vx_core::json::detail
