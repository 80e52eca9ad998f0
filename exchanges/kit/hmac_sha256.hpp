#pragma once

// An HMAC-SHA256 key made once from an API secret. It keeps the two digest
// states that follow the padded key (RFC 2104), not the secret itself, so
// the secret text can be dropped as soon as the key exists. Immutable and
// cheap to copy; any number of threads may sign with one key at once.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vx_exchanges::kit {

class HmacSha256Key {
public:
    using Digest = std::array<std::uint8_t, 32>;

    // Any byte string is a key, the empty one included.
    explicit HmacSha256Key(std::string_view secret);

    Digest sign(std::string_view message) const;
    // 64 lower-case hexadecimal digits.
    std::string sign_hex(std::string_view message) const;
    // Standard Base64 with padding.
    std::string sign_base64(std::string_view message) const;

private:
    struct State;
    std::shared_ptr<const State> state_;
};

std::string to_hex(const HmacSha256Key::Digest& digest);

} // namespace vx_exchanges::kit
