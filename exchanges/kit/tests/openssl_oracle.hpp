#pragma once

// OpenSSL's own HMAC and digests, as the reference the kit's keys are checked
// against, and messages of any length with every byte value in them.

#include <openssl/evp.h>

#include <cstddef>
#include <string>

namespace vx_exchanges::kit::testing {

inline std::string lower_hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return hex;
}

// Lower-case hex of the HMAC of `message` under `key` with `digest`
// ("SHA256", "SHA512"); empty if OpenSSL refused.
inline std::string openssl_hmac_hex(const char* digest, const std::string& key, const std::string& message) {
    unsigned char out[EVP_MAX_MD_SIZE] = {};
    std::size_t length = 0;
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, digest, nullptr, key.data(), key.size(),
                  reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, sizeof out,
                  &length) == nullptr)
        return {};
    return lower_hex(out, length);
}

inline std::string openssl_sha512_hex(const std::string& bytes) {
    unsigned char out[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &length, EVP_sha512(), nullptr) != 1)
        return {};
    return lower_hex(out, length);
}

inline std::string patterned(std::size_t size) {
    std::string message(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        message[i] = static_cast<char>(i * 31 + 7);
    return message;
}

} // namespace vx_exchanges::kit::testing
