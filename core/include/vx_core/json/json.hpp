#pragma once

// The JSON record layer: read a whole text into a declared type, write one
// back. Errors and texts are serde_json's (see reader.hpp, record.hpp).
//
//   auto kline = vx_core::json::from_str<Kline>(text); // std::expected<Kline, Error>
//   std::string text = vx_core::json::to_string(kline.value());

#include <expected>
#include <string>
#include <string_view>

#include "vx_core/json/codec.hpp"
#include "vx_core/json/enum.hpp"
#include "vx_core/json/error.hpp"
#include "vx_core/json/reader.hpp"
#include "vx_core/json/record.hpp"
#include "vx_core/json/variant.hpp"
#include "vx_core/json/writer.hpp"

namespace vx_core::json {

// The text must hold exactly one value, with only whitespace around it.
// Reading with R::read(Reader&, T&) instead of Codec<T> (a custom reader).
template <typename T, typename R = Codec<T>>
std::expected<T, Error> from_str(std::string_view text) {
    Reader reader(text);
    T value{};
    if (!R::read(reader, value) || !reader.finish())
        return std::unexpected(reader.take_error());
    return value;
}

// Appends the compact JSON text of `value` to `out`.
template <typename T>
void write_to(std::string& out, const T& value) {
    Writer writer(out);
    Codec<T>::write(writer, value);
}

template <typename T>
std::string to_string(const T& value) {
    std::string out;
    write_to(out, value);
    return out;
}

} // namespace vx_core::json
