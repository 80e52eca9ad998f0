#pragma once

// The JSON form of a Binance symbol-filter union, whatever its kinds: an
// object tagged by "filterType" (the form Binance and the cache use), or
// positionally an array of the tag and exactly the kind's values.

#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "vx_core/json/json.hpp"
#include "vx_core/json/variant.hpp"

namespace vx_exchanges::binance::models {

template <typename V>
struct TaggedFilterCodec {
    using Tagged = vx_core::json::detail::TaggedCodec<V>;

    static bool read(vx_core::json::Reader& r, V& out) {
        if (r.peek_ws() == '[')
            return read_positional(r, out);
        return Tagged::read(r, out);
    }
    static void write(vx_core::json::Writer& w, const V& value) { Tagged::write(w, value); }

private:
    // The values of kind I after its tag, by position.
    template <std::size_t I>
    static bool read_kind(vx_core::json::Reader& r, V& out, bool& first) {
        using A = std::variant_alternative_t<I, V>;
        using Fields = vx_core::json::detail::RecordCodec<A>;
        A value{};
        const bool ok = [&]<std::size_t... J>(std::index_sequence<J...>) {
            return ([&] {
                bool more = false;
                if (!r.next_element(first, more))
                    return false;
                if (!more)
                    return r.fail(vx_core::json::detail::invalid_length(
                        J, fmt::format("struct variant SymbolFilters::{} with {} element{}",
                                       vx_core::json::record_desc<A>.name, Fields::N, Fields::N == 1 ? "" : "s")));
                return Fields::template read_field<J>(r, value);
            }() && ...);
        }(std::make_index_sequence<Fields::N>{});
        if (ok)
            out.template emplace<I>(std::move(value));
        return ok;
    }

    static bool read_positional(vx_core::json::Reader& r, V& out) {
        if (!r.enter())
            return false;
        bool first = true;
        const bool ok = [&] {
            bool more = false;
            if (!r.next_element(first, more))
                return false;
            if (!more)
                return r.fail(vx_core::json::detail::missing_field(Tagged::desc.tag));
            std::string_view name;
            if (!r.read_str(name, "variant identifier"))
                return false;
            const int kind = Tagged::index.find(name);
            if (kind < 0)
                return r.fail_here(vx_core::json::detail::unknown_variant(name, Tagged::desc.names));
            return [&]<std::size_t... I>(std::index_sequence<I...>) {
                bool read = false;
                ((static_cast<std::size_t>(kind) == I ? (read = read_kind<I>(r, out, first), true) : false) || ...);
                return read;
            }(std::make_index_sequence<std::variant_size_v<V>>{});
        }();
        return r.leave_array(ok);
    }
};

} // namespace vx_exchanges::binance::models
