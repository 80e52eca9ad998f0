#pragma once

// Field codecs that venue records share. Numbers that a venue sends as text
// (or sometimes as JSON numbers) are read leniently and written back as
// text, so a record written into the symbol-info cache reads back equal.

#include <cstdint>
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

} // namespace vx_exchanges::kit
