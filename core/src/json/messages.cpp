/*
 * Words the messages for fields, variants, lengths and untagged enums that do not match what was
 * expected, with field and variant names in backticks. The functions for unknown names handle an
 * empty list themselves and leave the wording of the others to one_of().
 */
#include "vx_core/json/detail/messages.hpp"

#include <fmt/format.h>

namespace vx_core::json::detail {

std::string one_of(std::span<const std::string_view> names) {
    if (names.size() == 1)
        return fmt::format("`{}`", names[0]);
    if (names.size() == 2)
        return fmt::format("`{}` or `{}`", names[0], names[1]);
    // Three names give "one of `a`, `b`, `c`". An empty span would also end up here and leave "one
    // of " with nothing behind it, so the callers below test for that first.
    std::string text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += fmt::format("`{}`", names[i]);
    }
    return text;
}

std::string missing_field(std::string_view key) {
    return fmt::format("missing field `{}`", key);
}

std::string duplicate_field(std::string_view key) {
    return fmt::format("duplicate field `{}`", key);
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> expected) {
    if (expected.empty())
        return fmt::format("unknown field `{}`, there are no fields", key);
    return fmt::format("unknown field `{}`, expected {}", key, one_of(expected));
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
    if (expected.empty())
        return fmt::format("unknown variant `{}`, there are no variants", name);
    return fmt::format("unknown variant `{}`, expected {}", name, one_of(expected));
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string no_untagged_match(std::string_view enum_name) {
    return fmt::format("data did not match any variant of untagged enum {}", enum_name);
}

} // namespace vx_core::json::detail
