#pragma once

// A field a venue sends as a blank text ("") when it has no value, read as
// absent.

#include <optional>
#include <string_view>
#include <utility>

#include "vx_core/json/json.hpp"

namespace vx_exchanges::kit {

// An optional value that a venue also sends as a blank text ("" where a
// field has no value): null and a blank text read as absent, anything else
// as T reads it (its error kept). Use with .or_default() for a key that may
// be missing too.
template <typename T>
bool blank_or(vx_core::json::Reader& r, std::optional<T>& out) {
    std::string_view raw;
    if (!r.capture(raw))
        return false;
    const auto inner = raw.size() >= 2 && raw.front() == '"' ? raw.substr(1, raw.size() - 2) : std::string_view();
    if (raw == "null" || (raw.size() >= 2 && raw.front() == '"' &&
                          inner.find_first_not_of(" \t") == std::string_view::npos)) {
        out.reset();
        return true;
    }
    vx_core::json::Reader sub(raw);
    T value{};
    if (!vx_core::json::Codec<T>::read(sub, value))
        return r.adopt_error_unpositioned(sub);
    out = std::move(value);
    return true;
}

} // namespace vx_exchanges::kit
