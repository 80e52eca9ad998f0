#pragma once

// JSON reading of the domain enums from their spelling tables, the way serde
// reads an enum of unit variants: a JSON string naming the value, or an object
// whose only key is the name and whose value is null. An unknown name fails
// with "unknown variant `x`, expected ..." listing the value names, which for
// some enums differ from the text they are written as (Exchange writes
// "binance_spot" but lists `BinanceSpot`), and several values accept more
// spellings than the JSON layer's enum tables hold; hence this reader.

#include <optional>
#include <span>
#include <string_view>

#include "vx_core/json/codec.hpp"
#include "vx_core/json/detail/messages.hpp"
#include "vx_core/json/reader.hpp"

namespace vx_core::domain::exchanges::entities::detail {

template <typename E, std::optional<E> (*FromName)(std::string_view) noexcept,
          std::span<const std::string_view> (*VariantNames)() noexcept>
struct NameTableReader {
    // The identifier was just read; the error is placed after it.
    static bool match(json::Reader& r, std::string_view name, E& out) {
        if (const std::optional<E> value = FromName(name)) {
            out = *value;
            return true;
        }
        return r.fail_here(json::detail::unknown_variant(name, VariantNames()));
    }

    static bool read(json::Reader& r, E& out) {
        const int c = r.peek_ws();
        std::string_view name;
        if (c == '"')
            return r.read_str(name) && match(r, name, out);
        if (c != '{')
            return r.fail_peek(c == json::Reader::kEnd ? json::Reader::Code::EofWhileParsingValue
                                                       : json::Reader::Code::ExpectedSomeValue);
        if (!r.enter() || !r.read_str(name, "variant identifier") || !match(r, name, out) || !r.colon() ||
            !r.read_unit())
            return false;
        const int close = r.peek_ws();
        if (close == '}')
            return r.leave_object(true);
        return r.fail_at(close == json::Reader::kEnd ? json::Reader::Code::EofWhileParsingObject
                                                     : json::Reader::Code::ExpectedSomeValue);
    }
};

} // namespace vx_core::domain::exchanges::entities::detail
