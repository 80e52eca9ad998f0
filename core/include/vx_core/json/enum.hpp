#pragma once

// Enums with wire-name tables, read as serde_json reads a derived enum of
// unit variants: a JSON string naming the variant, or an object with the
// variant name as its only key and null as its value ({"Put":null}). Every
// value has one written name and any number of accepted spellings; a name
// the table does not know fails with "unknown variant `x`, expected ..."
// (listing the written names), unless the table has a catch-all value.
//
//   constexpr auto json_enum(vx_core::json::For<OptionType>) {
//       namespace json = vx_core::json;
//       return json::enum_names(json::named(OptionType::Put, "Put", "PUT", "put", "P", "p"),
//                               json::named(OptionType::Call, "Call", "CALL", "call", "C", "c"));
//   }
//
// For venues that may add values: .other(Side::Unknown) reads any unknown
// name as that value instead of failing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "vx_core/json/codec.hpp"
#include "vx_core/json/detail/messages.hpp"
#include "vx_core/json/detail/name_index.hpp"
#include "vx_core/json/record.hpp"

namespace vx_core::json {

inline constexpr std::size_t kMaxSpellings = 8;

template <typename E>
struct Named {
    E value;
    // names[0] is the written name; the rest are accepted spellings.
    std::array<std::string_view, kMaxSpellings> names{};
    std::size_t count = 0;
};

template <typename E, typename... Aliases>
constexpr Named<E> named(E value, std::string_view name, Aliases... aliases) {
    static_assert(sizeof...(Aliases) < kMaxSpellings, "too many spellings for one value");
    Named<E> n{value, {name, std::string_view(aliases)...}, 1 + sizeof...(Aliases)};
    return n;
}

template <typename E, std::size_t N>
struct EnumDesc {
    std::array<Named<E>, N> values;
    bool has_other = false;
    E other_value{};

    // Unknown names read as `value` (serde's #[serde(other)]).
    constexpr EnumDesc other(E value) const {
        EnumDesc d = *this;
        d.has_other = true;
        d.other_value = value;
        return d;
    }
};

template <typename E, typename... More>
constexpr EnumDesc<E, 1 + sizeof...(More)> enum_names(Named<E> first, More... more) {
    return EnumDesc<E, 1 + sizeof...(More)>{{first, more...}};
}

namespace detail {

void json_enum() = delete;

template <typename E>
concept AdlEnum = std::is_enum_v<E> && requires { json_enum(For<E>{}); };

template <typename E>
struct EnumCodec {
    static constexpr auto desc = json_enum(For<E>{});
    static constexpr std::size_t N = desc.values.size();

    static constexpr std::size_t kNames = [] {
        std::size_t n = 0;
        for (const auto& v : desc.values)
            n += v.count;
        return n;
    }();
    static constexpr std::size_t kMaxLen = [] {
        std::size_t longest = 0;
        for (const auto& v : desc.values) {
            for (std::size_t i = 0; i < v.count; ++i) {
                if (v.names[i].size() > longest)
                    longest = v.names[i].size();
            }
        }
        return longest;
    }();
    static constexpr auto index = [] {
        NameIndex<kNames, kMaxLen> idx;
        for (std::size_t id = 0; id < N; ++id) {
            for (std::size_t i = 0; i < desc.values[id].count; ++i)
                idx.add(desc.values[id].names[i], static_cast<std::uint16_t>(id));
        }
        idx.build();
        return idx;
    }();
    static constexpr std::array<std::string_view, N> written = [] {
        std::array<std::string_view, N> names{};
        for (std::size_t i = 0; i < N; ++i)
            names[i] = desc.values[i].names[0];
        return names;
    }();

    // The variant identifier just read; the error is placed after it.
    static bool match(Reader& r, std::string_view name, E& out) {
        const int id = index.find(name);
        if (id >= 0) {
            out = desc.values[static_cast<std::size_t>(id)].value;
            return true;
        }
        if (desc.has_other) {
            out = desc.other_value;
            return true;
        }
        return r.fail_here(unknown_variant(name, written));
    }

    static bool read(Reader& r, E& out) {
        const int c = r.peek_ws();
        std::string_view name;
        if (c == '"')
            return r.read_str(name) && match(r, name, out);
        if (c != '{')
            return r.fail_peek(c == Reader::kEnd ? Reader::Code::EofWhileParsingValue
                                                 : Reader::Code::ExpectedSomeValue);
        if (!r.enter() || !r.read_str(name, "variant identifier") || !match(r, name, out) ||
            !r.colon() || !r.read_unit())
            return false;
        const int close = r.peek_ws();
        if (close == '}')
            return r.leave_object(true);
        return r.fail_at(close == Reader::kEnd ? Reader::Code::EofWhileParsingObject
                                               : Reader::Code::ExpectedSomeValue);
    }

    static void write(Writer& w, E value) {
        for (const auto& v : desc.values) {
            if (v.value == value) {
                w.string(v.names[0]);
                return;
            }
        }
        w.null(); // a value outside the table has no name to write
    }
};

} // namespace detail

template <typename E>
    requires detail::AdlEnum<E>
struct Codec<E> {
    static bool read(Reader& r, E& out) { return detail::EnumCodec<E>::read(r, out); }
    static void write(Writer& w, E value) { detail::EnumCodec<E>::write(w, value); }
};

// The written name of an enum value (empty when the table lacks it).
template <typename E>
    requires detail::AdlEnum<E>
constexpr std::string_view wire_name(E value) {
    for (const auto& v : detail::EnumCodec<E>::desc.values) {
        if (v.value == value)
            return v.names[0];
    }
    return {};
}

} // namespace vx_core::json
