#pragma once

// Field readers for venue records that send one value in several shapes: a
// number as a JSON number or as text, "" or "UNKNOWN" for a missing value,
// "INF" for an unbounded one. Each is a JSON field hook:
//
//   json::field("qty", &Order::qty).read_with<&deserializer::string_or_float::deserialize>()
//
// The untagged readers take the value whole, then try text, then number, then
// (the optional ones) null, and fail with "data did not match any variant of
// untagged enum {tag}" when no shape fits.

#include <cstdint>
#include <optional>
#include <string>

#include "vx_core/json/reader.hpp"
#include "vx_core/json/writer.hpp"

namespace vx_core::utils::deserializer {

namespace string_or_float {
// Commas dropped ("1,000.25"), "INF" is +infinity.
bool deserialize(json::Reader& r, double& out);
} // namespace string_or_float

namespace string_or_float_opt {
// As string_or_float, and "", "UNKNOWN" and null are none.
bool deserialize(json::Reader& r, std::optional<double>& out);
// null for none, else the plain decimal text as a JSON string ("100", "0.0000001").
void serialize(json::Writer& w, const std::optional<double>& value);
} // namespace string_or_float_opt

namespace string_or_i64 {
// "INF" is the largest i64; no commas in text.
bool deserialize(json::Reader& r, std::int64_t& out);
} // namespace string_or_i64

namespace string_or_u64 {
// "INF" is the largest u64.
bool deserialize(json::Reader& r, std::uint64_t& out);
} // namespace string_or_u64

namespace string_or_u64_opt {
// As string_or_u64, and "", "UNKNOWN" and null are none.
bool deserialize(json::Reader& r, std::optional<std::uint64_t>& out);
} // namespace string_or_u64_opt

namespace string_or_bool {
// A JSON boolean, or the text true or false.
bool deserialize(json::Reader& r, bool& out);
} // namespace string_or_bool

// A JSON string parsed by the target type's text parser. Instantiated for
// u8, i8, i32, i64, u64, unsigned __int128, double, bool and std::string.
template <typename T>
bool de_str(json::Reader& r, T& out);

// As de_str, and the empty text is none. Instantiated for i8, u64, double
// and std::string.
template <typename T>
bool de_str_accept_blank(json::Reader& r, std::optional<T>& out);

// A float written as a JSON number when finite and as the text "inf", "-inf"
// or "NaN" otherwise, so that a record written and read back keeps
// unbounded limits (a plain JSON number has no infinity).
struct LosslessFloat {
    static bool read(json::Reader& r, double& out);
    static void write(json::Writer& w, double value);
};

struct LosslessFloatOpt {
    static bool read(json::Reader& r, std::optional<double>& out);
    static void write(json::Writer& w, const std::optional<double>& value);
};

// The text readers themselves, shared with code that gets text outside JSON.
// The float syntax: optional sign, digits with optional fraction and
// exponent, or inf, infinity, nan in any letter case; nothing around it.
std::optional<double> parse_float_text(std::string_view text) noexcept;

} // namespace vx_core::utils::deserializer
