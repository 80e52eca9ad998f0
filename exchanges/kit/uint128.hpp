#pragma once

// Unsigned 128-bit integers that a venue sends as bare JSON numbers.

#include <string>
#include <string_view>

#include "vx_core/json/reader.hpp"
#include "vx_core/json/record.hpp"
#include "vx_core/json/writer.hpp"

namespace vx_exchanges::kit {

__extension__ typedef unsigned __int128 UInt128;

// Its decimal digits.
std::string decimal_text(UInt128 value);

// Digits only, as a bare JSON number: a sign, a fraction, an exponent, quotes
// or null are the wrong type; more than 128 bits is out of range.
struct U128Number {
    static bool read(vx_core::json::Reader& r, UInt128& out);
    static void write(vx_core::json::Writer& w, UInt128 value) { w.raw(decimal_text(value)); }
};

template <typename T>
constexpr auto u128_number(std::string_view key, UInt128 T::*member) {
    return vx_core::json::field(key, member)
        .template read_with<&U128Number::read>()
        .template write_with<U128Number>();
}

} // namespace vx_exchanges::kit
