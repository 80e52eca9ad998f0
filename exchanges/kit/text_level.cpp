#include "kit/text_level.hpp"

#include <fmt/format.h>

#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/deserializer/plain_decimal.hpp"

bool vx_core::json::Codec<vx_exchanges::kit::TextLevel>::read(Reader& r, vx_exchanges::kit::TextLevel& out) {
    constexpr std::string_view kExpecting = "tuple struct Level with 2 elements";
    namespace de = vx_core::utils::deserializer;
    const int c = r.peek_ws();
    if (c != '[')
        return r.unexpected(c, "tuple struct Level");
    if (de::read_plain_decimal_pair(r, out.price, out.size))
        return true;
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
    return r.leave_array(ok);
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
