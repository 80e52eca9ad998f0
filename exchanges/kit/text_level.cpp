#include "kit/text_level.hpp"

#include <cmath>

#include <fmt/format.h>

#include "kit/sane_push.hpp"

#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/deserializer/plain_decimal.hpp"

namespace {

// A level the book can take: the message that carries another is refused
// whole, so it changes nothing (a NaN price would become a level at 0, an
// infinite one the best bid).
bool sane(vx_core::json::Reader& r, const vx_exchanges::kit::TextLevel& level) {
    if (vx_exchanges::kit::sane_level(level.price, level.size)) [[likely]]
        return true;
    if (!(level.price > 0.0) || !std::isfinite(level.price))
        return r.fail(fmt::format("level price {} is not a finite number above 0", level.price));
    return r.fail(fmt::format("level size {} is not a finite number of at least 0", level.size));
}

} // namespace

bool vx_core::json::Codec<vx_exchanges::kit::TextLevel>::read(Reader& r, vx_exchanges::kit::TextLevel& out) {
    constexpr std::string_view kExpecting = "tuple struct Level with 2 elements";
    namespace de = vx_core::utils::deserializer;
    const int c = r.peek_ws();
    if (c != '[')
        return r.unexpected(c, "tuple struct Level");
    if (de::read_plain_decimal_pair(r, out.price, out.size))
        return sane(r, out);
    if (!r.enter())
        return false;
    bool first = true;
    bool ok = true;
    double* values[] = {&out.price, &out.size};
    for (std::size_t i = 0; i < 2 && ok; ++i) {
        bool more = false;
        if (!r.next_element(first, more))
            ok = false;
        else if (!more)
            ok = r.fail(fmt::format("invalid length {}, expected {}", i, kExpecting));
        else
            ok = de::de_str<double>(r, *values[i]);
    }
    // A third element is left for the close, which refuses it as trailing.
    return r.leave_array(ok) && sane(r, out);
}

bool vx_exchanges::kit::read_text_levels(vx_core::json::Reader& r,
                                         std::vector<vx_core::domain::exchanges::entities::market::Level>& out) {
    namespace market = vx_core::domain::exchanges::entities::market;
    // The side is read as any sequence of levels is, into a vector this
    // thread keeps, then goes out in one allocation of its exact size: it is
    // neither grown level by level nor held in room it does not use while it
    // waits to be converted.
    thread_local std::vector<TextLevel> gathered;
    if (!vx_core::json::Codec<std::vector<TextLevel>>::read(r, gathered))
        return false;
    out.clear();
    out.reserve(gathered.size());
    for (const auto& level : gathered)
        out.push_back(market::Level{level.price, level.size, market::LevelAction::Update});
    return true;
}
