#pragma once

// The JSON form of a Binance symbol-filter union, whatever its kinds: an
// object tagged by "filterType" (the form Binance and the cache use), or
// positionally an array of the tag and exactly the kind's values. A union
// that lists OtherFilter keeps an object of a kind it does not know as it
// came: Binance adds filter kinds (MAX_NUM_ORDER_LISTS, MAX_NUM_ORDER_AMENDS
// in 2025) and one must not make the whole exchange information unreadable.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "vx_core/json/json.hpp"
#include "vx_core/json/raw.hpp"
#include "vx_core/json/variant.hpp"

namespace vx_exchanges::binance::models {

// A filter of a kind the reader does not know: its kind and its object as it came.
inline constexpr std::string_view kOtherTag = "OTHER";
struct OtherFilter {
    std::string filter_type;
    vx_core::json::RawJson raw;
    friend bool operator==(const OtherFilter&, const OtherFilter&) = default;
};

namespace filter_detail {
struct FilterKind {
    std::string filter_type;
};
constexpr auto json_record(vx_core::json::For<FilterKind>) {
    return vx_core::json::record("FilterKind", vx_core::json::field("filterType", &FilterKind::filter_type));
}
} // namespace filter_detail

constexpr auto json_record(vx_core::json::For<OtherFilter>) {
    return vx_core::json::record("OtherFilter", vx_core::json::field("raw", &OtherFilter::raw));
}

template <typename V>
struct TaggedFilterCodec {
    using Tagged = vx_core::json::detail::TaggedCodec<V>;
    static constexpr bool kKeepsOthers = [] {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return (std::is_same_v<std::variant_alternative_t<I, V>, OtherFilter> || ...);
        }(std::make_index_sequence<std::variant_size_v<V>>{});
    }();

    static bool read(vx_core::json::Reader& r, V& out) {
        if (r.peek_ws() == '[')
            return read_positional(r, out);
        if constexpr (kKeepsOthers) {
            if (r.peek_ws() == '{') {
                std::string_view raw;
                if (!r.capture(raw))
                    return false;
                auto kind = vx_core::json::from_str<filter_detail::FilterKind>(raw);
                // OtherFilter's own tag is never read as a kind.
                if (kind && (Tagged::index.find(kind->filter_type) < 0 || kind->filter_type == kOtherTag)) {
                    out = OtherFilter{std::move(kind->filter_type), vx_core::json::RawJson{std::string(raw)}};
                    return true;
                }
                vx_core::json::Reader sub(raw);
                if (!Tagged::read(sub, out))
                    return r.adopt_error_unpositioned(sub);
                return true;
            }
        }
        return Tagged::read(r, out);
    }
    static void write(vx_core::json::Writer& w, const V& value) {
        if constexpr (kKeepsOthers) {
            if (const auto* other = std::get_if<OtherFilter>(&value)) {
                vx_core::json::Codec<vx_core::json::RawJson>::write(w, other->raw);
                return;
            }
        }
        Tagged::write(w, value);
    }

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
