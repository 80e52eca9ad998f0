#pragma once

// JSON form of UtcDateTime: RFC 3339 text, written in UTC with a trailing Z
// (fractional seconds only when not zero), read with any UTC offset.

#include "vx_core/json/codec.hpp"
#include "vx_core/utils/time/date_time.hpp"

template <>
struct vx_core::json::Codec<vx_core::utils::time::UtcDateTime> {
    static bool read(Reader& r, vx_core::utils::time::UtcDateTime& out);
    static void write(Writer& w, vx_core::utils::time::UtcDateTime value);
};
