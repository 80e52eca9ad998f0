#pragma once

// OpenSSL's own HMAC and digests, as the reference the kit's keys are checked
// against, and the keys and messages to check them with.

#include <gtest/gtest.h>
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

// Every byte value, in a pattern.
inline std::string patterned(std::size_t size) {
    std::string message(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        message[i] = static_cast<char>(i * 31 + 7);
    return message;
}

// check(key, message) for keys and messages on both sides of a digest's
// block and of the block - 8 bytes that still leave room for the length in
// the last block, and for a key longer than a block (hashed first).
template <typename Check>
void for_block_boundaries(std::size_t block, Check check) {
    for (const std::size_t key_size : {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 3 * block + 8}) {
        const std::string key(key_size, 'k');
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, block - 9, block - 8, block - 1, block,
                                       block + 1, 2 * block - 9, 2 * block - 8, 2 * block, std::size_t{1000}}) {
            SCOPED_TRACE(::testing::Message() << "key " << key_size << " bytes, message " << size << " bytes");
            check(key, patterned(size));
        }
    }
}

} // namespace vx_exchanges::kit::testing
