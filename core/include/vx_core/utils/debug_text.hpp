#pragma once

// Pieces of the diagnostic texts of records: texts quoted and escaped, floats
// in their diagnostic form, optionals as Some(..) or None, lists in brackets,
// and anything with a debug_string found by argument-dependent lookup.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_core::utils {

std::string debug_text(std::string_view text);
inline std::string debug_text(const std::string& text) { return debug_text(std::string_view(text)); }
inline std::string debug_text(const char* text) { return debug_text(std::string_view(text)); }
inline std::string debug_text(double value) { return debug_float(value); }
inline std::string debug_text(bool value) { return value ? "true" : "false"; }
inline std::string debug_text(time::UtcDateTime value) { return time::to_rfc3339(value); }

template <std::integral I>
    requires(!std::same_as<I, bool>)
std::string debug_text(I value) {
    return fmt::format("{}", value);
}

template <typename T>
    requires requires(const T& v) { debug_string(v); }
std::string debug_text(const T& value) {
    return std::string(debug_string(value));
}

template <typename T>
std::string debug_text(const std::optional<T>& value) {
    return value ? "Some(" + debug_text(*value) + ")" : std::string("None");
}

template <typename T>
std::string debug_text(const std::vector<T>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0)
            out += ", ";
        out += debug_text(values[i]);
    }
    return out + "]";
}

} // namespace vx_core::utils
