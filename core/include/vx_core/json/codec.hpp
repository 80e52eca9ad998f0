#pragma once

// Codec<T>: how a C++ type reads from a Reader and writes to a Writer, as
// serde's impl for the matching Rust type does. This header covers the
// built-in types; records, enums and variants get theirs from record.hpp,
// enum.hpp and variant.hpp.
//
//   static bool read(Reader&, T& out);   // `out` starts value-initialised
//   static void write(Writer&, const T&);
//
// A custom reader or writer for one field has the same shape (see record.hpp).

#include <array>
#include <concepts>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "vx_core/json/detail/messages.hpp"
#include "vx_core/json/reader.hpp"
#include "vx_core/json/writer.hpp"

namespace vx_core::json {

template <typename T>
struct Codec;

template <typename T>
concept Readable = requires(Reader& r, T& out) {
    { Codec<T>::read(r, out) } -> std::same_as<bool>;
};

template <>
struct Codec<bool> {
    static bool read(Reader& r, bool& out) { return r.read_bool(out); }
    static void write(Writer& w, bool value) { w.boolean(value); }
};

template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
struct Codec<I> {
    static bool read(Reader& r, I& out) { return r.read_integer(out); }
    static void write(Writer& w, I value) { w.integer(value); }
};

template <>
struct Codec<double> {
    static bool read(Reader& r, double& out) { return r.read_f64(out); }
    static void write(Writer& w, double value) { w.number(value); }
};

template <>
struct Codec<float> {
    static bool read(Reader& r, float& out) { return r.read_f32(out); }
    static void write(Writer& w, float value) { w.number(value); }
};

template <>
struct Codec<std::string> {
    static bool read(Reader& r, std::string& out) { return r.read_string(out); }
    static void write(Writer& w, const std::string& value) { w.string(value); }
};

// The unit value, null (an untagged alternative that is null, for instance).
template <>
struct Codec<std::monostate> {
    static bool read(Reader& r, std::monostate&) { return r.read_unit(); }
    static void write(Writer& w, std::monostate) { w.null(); }
};

// null is none, anything else is read as T.
template <typename T>
struct Codec<std::optional<T>> {
    static bool read(Reader& r, std::optional<T>& out) {
        if (r.peek_ws() == 'n') {
            out.reset();
            return r.read_unit();
        }
        out.emplace();
        return Codec<T>::read(r, *out);
    }
    static void write(Writer& w, const std::optional<T>& value) {
        if (value)
            Codec<T>::write(w, *value);
        else
            w.null();
    }
};

template <typename T, typename A>
struct Codec<std::vector<T, A>> {
    static bool read(Reader& r, std::vector<T, A>& out) {
        const int c = r.peek_ws();
        if (c != '[')
            return r.unexpected(c, "a sequence");
        if (!r.enter())
            return false;
        out.clear();
        bool first = true;
        bool ok = true;
        for (;;) {
            bool more = false;
            if (!r.next_element(first, more)) {
                ok = false;
                break;
            }
            if (!more)
                break;
            if constexpr (std::is_same_v<T, bool>) {
                bool value = false;
                ok = Codec<bool>::read(r, value);
                out.push_back(value);
            } else {
                ok = Codec<T>::read(r, out.emplace_back());
            }
            if (!ok)
                break;
        }
        return r.leave_array(ok);
    }
    static void write(Writer& w, const std::vector<T, A>& value) {
        w.put('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first)
                w.put(',');
            first = false;
            Codec<T>::write(w, item);
        }
        w.put(']');
    }
};

// serde's [T; N]: exactly N elements.
template <typename T, std::size_t N>
struct Codec<std::array<T, N>> {
    static bool read(Reader& r, std::array<T, N>& out) {
        const int c = r.peek_ws();
        if (c != '[')
            return r.unexpected(c, expecting());
        if (!r.enter())
            return false;
        bool first = true;
        bool ok = true;
        for (std::size_t i = 0; i < N && ok; ++i) {
            bool more = false;
            if (!r.next_element(first, more))
                ok = false;
            else if (!more)
                ok = r.fail(detail::invalid_length(i, expecting()));
            else
                ok = Codec<T>::read(r, out[i]);
        }
        return r.leave_array(ok);
    }
    static void write(Writer& w, const std::array<T, N>& value) {
        w.put('[');
        for (std::size_t i = 0; i < N; ++i) {
            if (i > 0)
                w.put(',');
            Codec<T>::write(w, value[i]);
        }
        w.put(']');
    }

private:
    static std::string expecting() { return fmt::format("an array of length {}", N); }
};

namespace detail {

// Maps with text keys; a repeated key keeps the last value, as serde's maps do.
template <typename Map>
struct MapCodec {
    using Value = typename Map::mapped_type;

    static bool read(Reader& r, Map& out) {
        const int c = r.peek_ws();
        if (c != '{')
            return r.unexpected(c, "a map");
        if (!r.enter())
            return false;
        out.clear();
        bool first = true;
        bool ok = true;
        for (;;) {
            bool more = false;
            std::string_view key_view;
            if (!r.next_key(first, more, key_view)) {
                ok = false;
                break;
            }
            if (!more)
                break;
            std::string key(key_view);
            Value value{};
            if (!r.colon() || !Codec<Value>::read(r, value)) {
                ok = false;
                break;
            }
            out.insert_or_assign(std::move(key), std::move(value));
        }
        return r.leave_object(ok);
    }

    static void write(Writer& w, const Map& value) {
        w.put('{');
        bool first = true;
        for (const auto& [key, item] : value) {
            if (!first)
                w.put(',');
            first = false;
            w.key(key);
            Codec<Value>::write(w, item);
        }
        w.put('}');
    }
};

} // namespace detail

template <typename T, typename C, typename A>
struct Codec<std::map<std::string, T, C, A>> : detail::MapCodec<std::map<std::string, T, C, A>> {};

template <typename T, typename H, typename E, typename A>
struct Codec<std::unordered_map<std::string, T, H, E, A>>
    : detail::MapCodec<std::unordered_map<std::string, T, H, E, A>> {};

} // namespace vx_core::json
