#pragma once

// Declarative records: a plain struct plus one field table. Reading follows
// serde's derived Deserialize for a struct read by serde_json:
//  - an object with keys in any order; keys the table does not name are
//    skipped (their value must still be well-formed JSON) unless the record
//    denies unknown fields; a key given twice fails with "duplicate field";
//    at the closing brace the first absent required field, in declaration
//    order, fails with "missing field";
//  - or an array of the values by position; a short one fails with
//    "invalid length N, expected struct X with M elements", a long one with
//    "trailing characters" (unless the record turns the array form off);
//  - any other value fails with "invalid type: ..., expected struct X".
// Writing gives a compact object with the members in declaration order.
//
// Declared next to the struct, in its own namespace:
//
//   struct Kline { std::string symbol; double open; std::optional<double> volume; };
//
//   constexpr auto json_record(vx_core::json::For<Kline>) {
//       namespace json = vx_core::json;
//       return json::record("Kline",
//           json::field("symbol", &Kline::symbol),
//           json::field("open", &Kline::open).alias("o").read_with<StringOrFloat>(),
//           json::field("volume", &Kline::volume));
//   }
//
// or, at global scope, as a specialisation of vx_core::json::Record<T> with
// static members `name` and `fields` (a std::tuple of fields) and, when
// wanted, `deny_unknown_fields` and `array_form`.
//
// Per field:
//  - a std::optional member may be absent (and null); any other member is
//    required unless .or_default() is given, in which case an absent key (or
//    a short array) leaves the member as the struct's default made it;
//  - .alias(...) adds accepted keys; .write_as(key) writes another key;
//  - .read_with<R>() / .write_with<W>() / .with<C>() replace the codec of the
//    member (R::read(Reader&, M&) -> bool, W::write(Writer&, const M&)); a
//    function works too: .read_with<&fn>(). As with serde's deserialize_with,
//    a field with its own reader is required even when it is a std::optional,
//    unless .or_default() is given;
//  - .skip_if_none() leaves an empty std::optional out when writing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "vx_core/json/codec.hpp"
#include "vx_core/json/detail/messages.hpp"
#include "vx_core/json/detail/name_index.hpp"
#include "vx_core/utils/type_traits.hpp"

namespace vx_core::json {

// Tag for the hooks found by argument-dependent lookup: json_record,
// json_enum and json_variant.
template <typename T>
struct For {};

// Marker: the member's own Codec.
struct DefaultCodec {};

template <auto F>
struct FnReader {
    template <typename M>
    static bool read(Reader& r, M& out) {
        return F(r, out);
    }
};

template <auto F>
struct FnWriter {
    template <typename M>
    static void write(Writer& w, const M& value) {
        F(w, value);
    }
};

template <typename Owner, typename Member, typename Rd = DefaultCodec, typename Wr = DefaultCodec,
          std::size_t NAliases = 0>
struct Field {
    using owner_type = Owner;
    using member_type = Member;
    using reader_type = Rd;
    using writer_type = Wr;

    std::string_view key;
    Member Owner::*member;
    std::array<std::string_view, NAliases> aliases{};
    std::string_view out_key{};
    bool defaulted = false;
    bool skip_none = false;

    template <typename... Names>
    constexpr auto alias(Names... names) const {
        Field<Owner, Member, Rd, Wr, NAliases + sizeof...(Names)> f{
            key, member, {}, out_key, defaulted, skip_none};
        for (std::size_t i = 0; i < NAliases; ++i)
            f.aliases[i] = aliases[i];
        std::size_t i = NAliases;
        ((f.aliases[i++] = std::string_view(names)), ...);
        return f;
    }

    template <typename R>
    constexpr auto read_with() const {
        return Field<Owner, Member, R, Wr, NAliases>{key,     member,    aliases,
                                                     out_key, defaulted, skip_none};
    }
    template <auto F>
    constexpr auto read_with() const {
        return read_with<FnReader<F>>();
    }

    template <typename W>
    constexpr auto write_with() const {
        return Field<Owner, Member, Rd, W, NAliases>{key,     member,    aliases,
                                                     out_key, defaulted, skip_none};
    }
    template <auto F>
    constexpr auto write_with() const {
        return write_with<FnWriter<F>>();
    }

    // Both directions from one type with read and write.
    template <typename C>
    constexpr auto with() const {
        return Field<Owner, Member, C, C, NAliases>{key,     member,    aliases,
                                                    out_key, defaulted, skip_none};
    }

    constexpr Field or_default() const {
        Field f = *this;
        f.defaulted = true;
        return f;
    }

    constexpr Field skip_if_none() const {
        static_assert(vx_core::utils::is_optional_v<Member>, "skip_if_none needs a std::optional member");
        Field f = *this;
        f.skip_none = true;
        return f;
    }

    constexpr Field write_as(std::string_view name) const {
        Field f = *this;
        f.out_key = name;
        return f;
    }

    constexpr std::string_view write_key() const { return out_key.empty() ? key : out_key; }

    // Absent in an object is fine: a default, or a plain std::optional.
    constexpr bool may_be_absent() const {
        return defaulted || (vx_core::utils::is_optional_v<Member> && std::is_same_v<Rd, DefaultCodec>);
    }
};

template <typename Owner, typename Member>
constexpr Field<Owner, Member> field(std::string_view key, Member Owner::*member) {
    return Field<Owner, Member>{key, member};
}

template <typename Fields>
struct RecordDesc {
    std::string_view name;
    Fields fields;
    bool deny_unknown = false;
    bool array_form = true;

    // serde's deny_unknown_fields: an undeclared key fails the read.
    constexpr RecordDesc deny_unknown_fields() const {
        RecordDesc d = *this;
        d.deny_unknown = true;
        return d;
    }
    // Only the object form is accepted; an array fails as an invalid type.
    constexpr RecordDesc object_only() const {
        RecordDesc d = *this;
        d.array_form = false;
        return d;
    }
};

template <typename... F>
constexpr RecordDesc<std::tuple<F...>> record(std::string_view name, F... fields) {
    return RecordDesc<std::tuple<F...>>{name, std::tuple<F...>(fields...)};
}

// The trait form of a record declaration (specialise it at global scope).
template <typename T>
struct Record;

namespace detail {

void json_record() = delete;

template <typename T>
concept TraitRecord = requires {
    Record<T>::name;
    Record<T>::fields;
};

template <typename T>
concept AdlRecord = requires { json_record(For<T>{}); };

template <typename T>
consteval auto make_record_desc() {
    if constexpr (TraitRecord<T>) {
        using Fields = std::remove_cvref_t<decltype(Record<T>::fields)>;
        RecordDesc<Fields> d{Record<T>::name, Record<T>::fields};
        if constexpr (requires { Record<T>::deny_unknown_fields; })
            d.deny_unknown = Record<T>::deny_unknown_fields;
        if constexpr (requires { Record<T>::array_form; })
            d.array_form = Record<T>::array_form;
        return d;
    } else {
        return json_record(For<T>{});
    }
}

} // namespace detail

template <typename T>
concept IsRecord = detail::TraitRecord<T> || detail::AdlRecord<T>;

template <typename T>
    requires IsRecord<T>
inline constexpr auto record_desc = detail::make_record_desc<T>();

namespace detail {

template <typename T>
struct RecordCodec {
    static constexpr const auto& desc = record_desc<T>;
    using Fields = std::remove_cvref_t<decltype(desc.fields)>;
    static constexpr std::size_t N = std::tuple_size_v<Fields>;
    template <std::size_t I>
    using FieldAt = std::tuple_element_t<I, Fields>;

    static_assert(N < 65535, "too many fields");

    static constexpr std::size_t kNames = std::apply(
        [](const auto&... f) { return (std::size_t{0} + ... + (1 + f.aliases.size())); },
        desc.fields);

    static constexpr std::size_t kMaxLen = std::apply(
        [](const auto&... f) {
            std::size_t longest = 0;
            auto take = [&](std::string_view s) {
                if (s.size() > longest)
                    longest = s.size();
            };
            ((take(f.key), [&] {
                 for (auto a : f.aliases)
                     take(a);
             }()),
             ...);
            return longest;
        },
        desc.fields);

    static constexpr auto index = [] {
        NameIndex<kNames, kMaxLen> idx;
        std::uint16_t id = 0;
        std::apply(
            [&](const auto&... f) {
                ((idx.add(f.key, id),
                  [&] {
                      for (auto a : f.aliases)
                          idx.add(a, id);
                  }(),
                  ++id),
                 ...);
            },
            desc.fields);
        idx.build();
        return idx;
    }();

    static constexpr std::array<std::string_view, N> keys = std::apply(
        [](const auto&... f) { return std::array<std::string_view, N>{f.key...}; }, desc.fields);

    // A key that no other field (nor alias) spells: a match on it alone
    // names its field, as the index would.
    static constexpr std::array<bool, N> sole_key = [] {
        std::array<bool, N> sole{};
        for (std::size_t i = 0; i < N; ++i) {
            std::size_t spellings = 0;
            for (std::size_t j = 0; j < index.count; ++j)
                spellings += index.names[j] == keys[i] ? 1 : 0;
            sole[i] = spellings == 1;
        }
        return sole;
    }();

    // Peers send a record's keys in one order, mostly the declared one: the
    // field after the last one read is tried before the index.
    static int find_key(std::string_view key, std::size_t next) noexcept {
        if (next < N && sole_key[next] && key.size() == keys[next].size() &&
            same_bytes(key.data(), keys[next].data(), key.size()))
            return static_cast<int>(next);
        return index.find(key);
    }

    static constexpr std::array<bool, N> required = std::apply(
        [](const auto&... f) { return std::array<bool, N>{!f.may_be_absent()...}; }, desc.fields);

    static constexpr std::array<bool, N> defaulted = std::apply(
        [](const auto&... f) { return std::array<bool, N>{f.defaulted...}; }, desc.fields);

    template <std::size_t I>
    static bool read_field(Reader& r, T& out) {
        constexpr const auto& f = std::get<I>(desc.fields);
        using F = FieldAt<I>;
        auto& member = out.*(f.member);
        if constexpr (std::is_same_v<typename F::reader_type, DefaultCodec>)
            return Codec<typename F::member_type>::read(r, member);
        else
            return F::reader_type::read(r, member);
    }

    using ReadFn = bool (*)(Reader&, T&);
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<ReadFn, N>{&read_field<I>...};
    }(std::make_index_sequence<N>{});

    static std::string expecting() { return fmt::format("struct {}", desc.name); }

    static bool read(Reader& r, T& out) {
        const int c = r.peek_ws();
        if (c == '{')
            return read_object(r, out);
        if (c == '[' && desc.array_form)
            return read_array(r, out);
        return r.unexpected(c, expecting());
    }

    static bool read_object(Reader& r, T& out) {
        if (!r.enter())
            return false;
        const std::string_view ignored = r.take_ignored_key();
        std::array<bool, N == 0 ? 1 : N> seen{};
        const bool ok = [&] {
            bool first = true;
            std::size_t next = 0;
            for (;;) {
                bool more = false;
                std::string_view key;
                if (!r.next_key(first, more, key))
                    return false;
                if (!more)
                    break;
                const int id = !ignored.empty() && key == ignored ? -2 : find_key(key, next);
                if (id < 0) {
                    if (id == -1 && desc.deny_unknown)
                        return r.fail(unknown_field(key, keys));
                    if (id == -2)
                        r.passed_ignored_key();
                    if (!r.colon() || !r.skip())
                        return false;
                    continue;
                }
                if (seen[static_cast<std::size_t>(id)])
                    return r.fail(duplicate_field(keys[static_cast<std::size_t>(id)]));
                seen[static_cast<std::size_t>(id)] = true;
                next = static_cast<std::size_t>(id) + 1;
                if (!r.colon() || !readers[static_cast<std::size_t>(id)](r, out))
                    return false;
            }
            for (std::size_t i = 0; i < N; ++i) {
                if (required[i] && !seen[i])
                    return r.fail(missing_field(keys[i]));
            }
            return true;
        }();
        return r.leave_object(ok);
    }

    static bool read_array(Reader& r, T& out) {
        if (!r.enter())
            return false;
        bool first = true;
        const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (read_element<I>(r, out, first) && ...);
        }(std::make_index_sequence<N>{});
        return r.leave_array(ok);
    }

    template <std::size_t I>
    static bool read_element(Reader& r, T& out, bool& first) {
        bool more = false;
        if (!r.next_element(first, more))
            return false;
        if (!more) {
            if (defaulted[I])
                return true;
            return r.fail(invalid_length(I, fmt::format("struct {} with {} elements", desc.name, N)));
        }
        return read_field<I>(r, out);
    }

    template <std::size_t I>
    static void write_field(Writer& w, const T& value, bool& first) {
        constexpr const auto& f = std::get<I>(desc.fields);
        using F = FieldAt<I>;
        const auto& member = value.*(f.member);
        if constexpr (vx_core::utils::is_optional_v<typename F::member_type>) {
            if (f.skip_none && !member.has_value())
                return;
        }
        if (!first)
            w.put(',');
        first = false;
        w.key(f.write_key());
        if constexpr (std::is_same_v<typename F::writer_type, DefaultCodec>)
            Codec<typename F::member_type>::write(w, member);
        else
            F::writer_type::write(w, member);
    }

    // The members only, after whatever the caller already wrote in the object.
    static void write_members(Writer& w, const T& value, bool& first) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (write_field<I>(w, value, first), ...);
        }(std::make_index_sequence<N>{});
    }

    static void write(Writer& w, const T& value) {
        w.put('{');
        bool first = true;
        write_members(w, value, first);
        w.put('}');
    }
};

} // namespace detail

template <typename T>
    requires IsRecord<T>
struct Codec<T> {
    static bool read(Reader& r, T& out) { return detail::RecordCodec<T>::read(r, out); }
    static void write(Writer& w, const T& value) { detail::RecordCodec<T>::write(w, value); }
};

} // namespace vx_core::json
