#pragma once

// Standard Base64 (RFC 4648: A-Z, a-z, 0-9, "+", "/", "=" padding) for the
// venues whose API secret is itself Base64 (Paradigm signs with the decoded
// bytes). Decoding is strict: no white space, no missing or extra padding.

#include <expected>
#include <string>
#include <string_view>

namespace vx_exchanges::kit {

// The decoded bytes, or the reason the text is no canonical Base64 (which
// never quotes the text: it is a secret).
std::expected<std::string, std::string> base64_decode(std::string_view text);

} // namespace vx_exchanges::kit
