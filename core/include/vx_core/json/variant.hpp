#pragma once

// std::variant read as one of serde's enum representations, declared next
// to one of the alternatives with the json_variant hook:
//
//  - untagged: the value is taken whole, then each alternative is tried on
//    it in order; the first that reads wins, and when none does the read
//    fails with "data did not match any variant of untagged enum X".
//
//      constexpr auto json_variant(json::For<std::variant<Snapshot, Delta>>) {
//          return json::untagged("BookMessage");
//      }
//
//  - internally tagged (serde's tag = "..."): an object whose tag key names
//    the alternative (a record, or std::monostate for a variant without
//    fields); the other keys are the record's. The names follow the order of
//    the alternatives and are also what the writer puts under the tag.
//
//      constexpr auto json_variant(json::For<std::variant<Trade, Quote>>) {
//          return json::tagged("Event", "type", "trade", "quote");
//      }
//
// The hook is found through the namespaces of the alternatives. A variant
// of built-in types only (std::variant<double, std::string>) has none, so it
// is declared by specialising json::Variant at global scope instead:
//
//      template <> struct vx_core::json::Variant<std::variant<double, std::string>> {
//          static constexpr auto desc = vx_core::json::untagged("StringOrFloat");
//      };
//
// Errors raised while an alternative reads the buffered value carry no
// position of their own, as with serde, and take the position of the
// enclosing object or array when it closes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "vx_core/json/codec.hpp"
#include "vx_core/json/detail/messages.hpp"
#include "vx_core/json/detail/name_index.hpp"
#include "vx_core/json/record.hpp"

namespace vx_core::json {

struct UntaggedDesc {
    std::string_view name;
};

template <std::size_t N>
struct TaggedDesc {
    std::string_view name;
    std::string_view tag;
    std::array<std::string_view, N> names;
};

constexpr UntaggedDesc untagged(std::string_view name) {
    return UntaggedDesc{name};
}

template <typename... Names>
constexpr TaggedDesc<sizeof...(Names)> tagged(std::string_view name, std::string_view tag,
                                              Names... names) {
    return TaggedDesc<sizeof...(Names)>{name, tag, {std::string_view(names)...}};
}

// The trait form of a variant declaration (a static `desc`).
template <typename V>
struct Variant;

namespace detail {

void json_variant() = delete;

template <typename V>
concept AdlVariant = requires { json_variant(For<V>{}); };

template <typename V>
concept TraitVariant = requires { Variant<V>::desc; };

template <typename V>
consteval auto make_variant_desc() {
    if constexpr (TraitVariant<V>)
        return Variant<V>::desc;
    else
        return json_variant(For<V>{});
}

template <typename V>
inline constexpr auto variant_desc = make_variant_desc<V>();

template <typename V>
inline constexpr bool is_tagged =
    !std::is_same_v<std::remove_cv_t<decltype(variant_desc<V>)>, UntaggedDesc>;

template <typename V>
struct UntaggedCodec;

template <typename... Alts>
struct UntaggedCodec<std::variant<Alts...>> {
    using V = std::variant<Alts...>;
    static constexpr const auto& desc = variant_desc<V>;
    static constexpr std::size_t N = sizeof...(Alts);

    template <std::size_t I>
    static bool try_alternative(std::string_view raw, V& out) {
        using A = std::variant_alternative_t<I, V>;
        Reader sub(raw);
        A value{};
        if (!Codec<A>::read(sub, value))
            return false;
        out.template emplace<I>(std::move(value));
        return true;
    }

    static bool read(Reader& r, V& out) {
        std::string_view raw;
        if (!r.capture(raw))
            return false;
        const bool matched = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (try_alternative<I>(raw, out) || ...);
        }(std::make_index_sequence<N>{});
        return matched || r.fail(no_untagged_match(desc.name));
    }

    static void write(Writer& w, const V& value) {
        std::visit([&](const auto& alternative) {
            Codec<std::remove_cvref_t<decltype(alternative)>>::write(w, alternative);
        }, value);
    }
};

template <typename V>
struct TaggedCodec;

template <typename... Alts>
struct TaggedCodec<std::variant<Alts...>> {
    using V = std::variant<Alts...>;
    static constexpr const auto& desc = variant_desc<V>;
    static constexpr std::size_t N = sizeof...(Alts);
    static_assert(desc.names.size() == N, "one tag name per alternative");

    static constexpr std::size_t kMaxLen = [] {
        std::size_t longest = 0;
        for (auto name : desc.names)
            longest = name.size() > longest ? name.size() : longest;
        return longest;
    }();

    static constexpr auto index = [] {
        NameIndex<N, kMaxLen> idx;
        for (std::size_t i = 0; i < N; ++i)
            idx.add(desc.names[i], static_cast<std::uint16_t>(i));
        idx.build();
        return idx;
    }();

    // Re-reads the object as the alternative, without the tag key.
    template <std::size_t I>
    static bool read_alternative(Reader& r, std::string_view raw, V& out) {
        using A = std::variant_alternative_t<I, V>;
        if constexpr (std::is_same_v<A, std::monostate>) {
            out.template emplace<I>();
            return true;
        } else {
            static_assert(IsRecord<A>, "a tagged alternative is a record or std::monostate");
            Reader sub(raw);
            sub.ignore_key_once(desc.tag);
            A value{};
            if (!Codec<A>::read(sub, value))
                return r.adopt_error_unpositioned(sub);
            out.template emplace<I>(std::move(value));
            return true;
        }
    }

    using ReadFn = bool (*)(Reader&, std::string_view, V&);
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<ReadFn, N>{&read_alternative<I>...};
    }(std::make_index_sequence<N>{});

    // Reads the object once as the alternative its first key names. Only a
    // read that succeeds, with the tag met once, counts; r is moved past the
    // object then and left as it was otherwise.
    template <std::size_t I>
    static bool read_named_first(Reader& r, std::string_view rest, V& out) {
        using A = std::variant_alternative_t<I, V>;
        if constexpr (std::is_same_v<A, std::monostate>) {
            return false;
        } else {
            Reader sub(rest);
            sub.nest_within(r);
            sub.ignore_key_once(desc.tag);
            A value{};
            if (!Codec<A>::read(sub, value) || sub.ignored_key_passes() != 1)
                return false;
            r.advance(sub.offset());
            out.template emplace<I>(std::move(value));
            return true;
        }
    }

    static constexpr auto first_readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<ReadFn, N>{&read_named_first<I>...};
    }(std::make_index_sequence<N>{});

    // Venues put the tag first: the object is then read once. Anything else,
    // or any failure, takes the checked path below, so a failure reads as it
    // always did.
    static bool read_tag_first(Reader& r, V& out) {
        const std::string_view rest = r.text().substr(r.offset());
        Reader head(rest);
        bool first = true;
        bool more = false;
        std::string_view key;
        std::string_view name;
        if (!head.enter() || !head.next_key(first, more, key) || !more || key != desc.tag || !head.colon() ||
            head.peek_ws() != '"' || !head.read_str(name, "variant identifier"))
            return false;
        const int variant = index.find(name);
        return variant >= 0 && first_readers[static_cast<std::size_t>(variant)](r, rest, out);
    }

    // Checks the object as serde's tagged-content pass does (the tag read as
    // a variant identifier, the other values as any value), then re-reads it.
    static bool read(Reader& r, V& out) {
        const int c = r.peek_ws();
        if (c != '{')
            return r.unexpected(c, fmt::format("internally tagged enum {}", desc.name));
        if (read_tag_first(r, out))
            return true;
        const std::size_t begin = r.offset();
        if (!r.enter())
            return false;
        int variant = -1;
        const bool ok = [&] {
            bool first = true;
            for (;;) {
                bool more = false;
                std::string_view key;
                if (!r.next_key(first, more, key))
                    return false;
                if (!more)
                    break;
                if (key == desc.tag) {
                    if (variant >= 0)
                        return r.fail(duplicate_field(desc.tag));
                    std::string_view name;
                    if (!r.colon() || !r.read_str(name, "variant identifier"))
                        return false;
                    variant = index.find(name);
                    if (variant < 0)
                        return r.fail_here(unknown_variant(name, desc.names));
                } else {
                    std::string_view value;
                    if (!r.colon() || !r.capture(value))
                        return false;
                }
            }
            return variant >= 0 || r.fail(missing_field(desc.tag));
        }();
        if (!r.leave_object(ok))
            return false;
        const std::string_view raw = r.text().substr(begin, r.offset() - begin);
        return readers[static_cast<std::size_t>(variant)](r, raw, out);
    }

    template <std::size_t I>
    static void write_alternative(Writer& w, const V& value) {
        using A = std::variant_alternative_t<I, V>;
        w.put('{');
        w.key(desc.tag);
        w.string(desc.names[I]);
        if constexpr (!std::is_same_v<A, std::monostate>) {
            bool first = false;
            RecordCodec<A>::write_members(w, std::get<I>(value), first);
        }
        w.put('}');
    }

    static void write(Writer& w, const V& value) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((value.index() == I ? (write_alternative<I>(w, value), true) : false) || ...);
        }(std::make_index_sequence<N>{});
    }
};

template <typename V>
using VariantCodec = std::conditional_t<is_tagged<V>, TaggedCodec<V>, UntaggedCodec<V>>;

} // namespace detail

template <typename... Alts>
    requires(detail::AdlVariant<std::variant<Alts...>> || detail::TraitVariant<std::variant<Alts...>>)
struct Codec<std::variant<Alts...>> {
    using V = std::variant<Alts...>;
    static bool read(Reader& r, V& out) { return detail::VariantCodec<V>::read(r, out); }
    static void write(Writer& w, const V& value) { detail::VariantCodec<V>::write(w, value); }
};

} // namespace vx_core::json
