#pragma once

// WebSocket frames as raw bytes, for peers that write them by hand: crafted
// or broken frames in tests, ready-made bursts in benchmarks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx_core::testing {

// One frame as RFC 6455 (5.2) lays it out: `first` is the FIN, RSV and
// opcode byte, the length takes its shortest form, and a mask key, when
// given, masks the payload as a client must.
inline std::string ws_frame_bytes(std::uint8_t first, std::string_view payload,
                                  std::optional<std::array<unsigned char, 4>> mask = std::nullopt) {
    std::string out(1, static_cast<char>(first));
    const std::uint8_t masked = mask ? 0x80 : 0;
    if (payload.size() < 126) {
        out += static_cast<char>(masked | payload.size());
    } else if (payload.size() <= 0xFFFF) {
        out += static_cast<char>(masked | 126);
        out += static_cast<char>(payload.size() >> 8);
        out += static_cast<char>(payload.size() & 0xFF);
    } else {
        out += static_cast<char>(masked | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF);
    }
    if (!mask) {
        out += payload;
        return out;
    }
    out.append(reinterpret_cast<const char*>(mask->data()), 4);
    for (std::size_t i = 0; i < payload.size(); ++i)
        out += static_cast<char>(payload[i] ^ (*mask)[i % 4]);
    return out;
}

} // namespace vx_core::testing
