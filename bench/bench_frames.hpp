#pragma once

// Ready-made WebSocket frames for the stream benchmarks' servers, so that a
// burst is encoded once and written in one go.

#include <cstddef>
#include <string>

// `count` unmasked server text frames of `payload`, as RFC 6455 lays them
// out (payloads under 64 KiB).
inline std::string encode_text_frames(const std::string& payload, int count) {
    std::string header;
    header.push_back(static_cast<char>(0x81)); // FIN, text
    if (payload.size() < 126) {
        header.push_back(static_cast<char>(payload.size()));
    } else {
        header.push_back(static_cast<char>(126));
        header.push_back(static_cast<char>((payload.size() >> 8) & 0xff));
        header.push_back(static_cast<char>(payload.size() & 0xff));
    }
    std::string out;
    out.reserve((header.size() + payload.size()) * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += header + payload;
    return out;
}
