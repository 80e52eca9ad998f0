#pragma once

// fmt support for domain types with a display text and a diagnostic text:
// "{}" gives to_string(value), "{:?}" gives debug_string(value), both found by
// argument-dependent lookup. A type with only a diagnostic text shows it for both.

#include <string_view>

#include <fmt/format.h>

namespace vx_core::utils {

template <typename T>
struct DisplayDebugFormatter {
    bool debug = false;

    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '?') {
            debug = true;
            ++it;
        }
        return it;
    }

    template <typename Ctx>
    auto format(const T& value, Ctx& ctx) const {
        constexpr bool has_display = requires { to_string(value); };
        constexpr bool has_debug = requires { debug_string(value); };
        static_assert(has_display || has_debug, "needs to_string or debug_string");
        if constexpr (has_display && has_debug) {
            if (debug)
                return fmt::format_to(ctx.out(), "{}", debug_string(value));
            return fmt::format_to(ctx.out(), "{}", to_string(value));
        } else if constexpr (has_display) {
            return fmt::format_to(ctx.out(), "{}", to_string(value));
        } else {
            return fmt::format_to(ctx.out(), "{}", debug_string(value));
        }
    }
};

} // namespace vx_core::utils
