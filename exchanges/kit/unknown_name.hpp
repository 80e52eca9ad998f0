#pragma once

// An enumeration a venue keeps growing (Bybit's RPI time in force came years
// after its order records): a name we do not know reads as the enum's
// unknown value, so one new word never makes a whole push or list
// unreadable. Anything that is not a name fails as the enum's reader fails.

#include <optional>
#include <string_view>

#include "vx_core/json/json.hpp"

namespace vx_exchanges::kit {

template <typename E, std::optional<E> (*FromName)(std::string_view) noexcept, E Unknown>
struct UnknownNameAs {
    static bool read(vx_core::json::Reader& r, E& out) {
        if (r.peek_ws() != '"')
            return vx_core::json::Codec<E>::read(r, out);
        std::string_view name;
        if (!r.read_str(name))
            return false;
        out = FromName(name).value_or(Unknown);
        return true;
    }
};

} // namespace vx_exchanges::kit
