#pragma once

// Values kept for later: RawJson holds the text of one JSON value as it came
// (serde_json's RawValue), boost::json::value holds it as a tree (serde_json's
// Value). Both are checked as JSON when read.

#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "vx_core/json/codec.hpp"

namespace vx_core::json {

struct RawJson {
    std::string text; // one JSON value, as written in the input

    friend bool operator==(const RawJson&, const RawJson&) = default;
};

template <>
struct Codec<RawJson> {
    static bool read(Reader& r, RawJson& out);
    // Written back unchanged (an empty RawJson is written as null).
    static void write(Writer& w, const RawJson& value);
};

// Numbers keep serde_json's kinds: u64, i64 or double. Keys repeated in an
// object keep the last value. Objects are written in their stored order.
template <>
struct Codec<boost::json::value> {
    static bool read(Reader& r, boost::json::value& out);
    static void write(Writer& w, const boost::json::value& value);
};

} // namespace vx_core::json
