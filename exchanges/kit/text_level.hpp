#pragma once

// An order-book level as several venues' streams send it: a JSON array of
// exactly two decimal texts, ["price", "size"] (Bybit, Gate.io spot). A
// number in place of a text, another count of values, or a level whose
// price is not a finite number above 0 or whose size is not finite or is
// negative, fails the whole message.

#include <vector>

#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/json/codec.hpp"

namespace vx_exchanges::kit {

struct TextLevel {
    double price = 0.0;
    double size = 0.0;
    friend bool operator==(const TextLevel&, const TextLevel&) = default;
};

// A book side of such levels read straight into unified levels (each an
// update), so the unified book can take the venue record's vector as it is.
// It reads and refuses exactly as a sequence of TextLevel, and the side
// takes one allocation of its exact size.
bool read_text_levels(vx_core::json::Reader& r,
                      std::vector<vx_core::domain::exchanges::entities::market::Level>& out);

} // namespace vx_exchanges::kit

template <>
struct vx_core::json::Codec<vx_exchanges::kit::TextLevel> {
    static bool read(Reader& r, vx_exchanges::kit::TextLevel& out);
};
