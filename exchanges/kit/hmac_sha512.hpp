#pragma once

// HMAC-SHA512 and SHA-512 for venues that sign with them (Gate.io's API v4).
// Like HmacSha256Key, the key keeps the two digest states that follow the
// padded key (RFC 2104), never the secret text. Immutable and cheap to copy.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vx_exchanges::kit {

class HmacSha512Key {
public:
    using Digest = std::array<std::uint8_t, 64>;

    // Any byte string is a key, the empty one included.
    explicit HmacSha512Key(std::string_view secret);

    Digest sign(std::string_view message) const;
    // 128 lower-case hexadecimal digits.
    std::string sign_hex(std::string_view message) const;

private:
    struct State;
    std::shared_ptr<const State> state_;
};

// The SHA-512 of the bytes as 128 lower-case hexadecimal digits.
std::string sha512_hex(std::string_view bytes);

} // namespace vx_exchanges::kit
