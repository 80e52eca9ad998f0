#pragma once

// Field codecs that venue records share. Numbers that a venue sends as text
// (or sometimes as JSON numbers) are read leniently and written back as
// text, so a record written into the symbol-info cache reads back equal.

#include <cstdint>
#include <optional>
#include <string_view>

#include "vx_core/json/record.hpp"
#include "vx_core/json/writer.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"

namespace vx_exchanges::kit {

// An unsigned integer written as a JSON string of its digits.
struct U64Text {
    static void write(vx_core::json::Writer& w, std::uint64_t value) {
        w.put('"');
        w.integer(value);
        w.put('"');
    }
};

// A double read by string_or_float and written as its plain decimal text
// in a string ("0.0001", "100", "inf").
template <typename T>
constexpr auto text_number(std::string_view key, double T::*member) {
    namespace de = vx_core::utils::deserializer;
    return vx_core::json::field(key, member)
        .template read_with<&de::string_or_float::deserialize>()
        .template write_with<vx_core::json::PlainFloatText>();
}

// An unsigned integer read by string_or_u64 and written as text.
template <typename T>
constexpr auto text_u64(std::string_view key, std::uint64_t T::*member) {
    namespace de = vx_core::utils::deserializer;
    return vx_core::json::field(key, member)
        .template read_with<&de::string_or_u64::deserialize>()
        .template write_with<U64Text>();
}

// An optional value that a venue also sends as a blank text ("" where a
// field has no value): null and a blank text read as absent, anything else
// as T reads it (its error kept). Use with .or_default() for a key that may
// be missing too.
template <typename T>
bool blank_or(vx_core::json::Reader& r, std::optional<T>& out) {
    std::string_view raw;
    if (!r.capture(raw))
        return false;
    const auto inner = raw.size() >= 2 && raw.front() == '"' ? raw.substr(1, raw.size() - 2) : std::string_view();
    if (raw == "null" || (raw.size() >= 2 && raw.front() == '"' &&
                          inner.find_first_not_of(" \t") == std::string_view::npos)) {
        out.reset();
        return true;
    }
    vx_core::json::Reader sub(raw);
    T value{};
    if (!vx_core::json::Codec<T>::read(sub, value))
        return r.adopt_error_unpositioned(sub);
    out = std::move(value);
    return true;
}

} // namespace vx_exchanges::kit
