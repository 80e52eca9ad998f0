#pragma once

// Ready-made WebSocket frames for the stream benchmarks' servers, so that a
// burst is encoded once and written in one go.

#include <cstddef>
#include <string>

#include "vx_core/testing/ws_frame_bytes.hpp"

// `count` unmasked server text frames of `payload`.
inline std::string encode_text_frames(const std::string& payload, int count) {
    const std::string frame = vx_core::testing::ws_frame_bytes(0x81, payload); // FIN, text
    std::string out;
    out.reserve(frame.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += frame;
    return out;
}
