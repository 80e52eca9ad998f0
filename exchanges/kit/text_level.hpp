#pragma once

// An order-book level as several venues' streams send it: a JSON array of
// exactly two decimal texts, ["price", "size"] (Bybit, Gate.io spot). A
// number in place of a text, or another count of values, fails the whole
// message.

#include "vx_core/json/codec.hpp"

namespace vx_exchanges::kit {

struct TextLevel {
    double price = 0.0;
    double size = 0.0;
    friend bool operator==(const TextLevel&, const TextLevel&) = default;
};

} // namespace vx_exchanges::kit

template <>
struct vx_core::json::Codec<vx_exchanges::kit::TextLevel> {
    static bool read(Reader& r, vx_exchanges::kit::TextLevel& out);
};
