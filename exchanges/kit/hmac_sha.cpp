#include "kit/hmac_sha256.hpp"
#include "kit/hmac_sha512.hpp"

#include <cstring>

// The digest states are SHA-2's own structs rather than EVP contexts: an EVP
// context copy goes through the provider (an allocation and a dispatch per
// digest), and on a path run once per order that cold code costs more than
// the hashing (a signature after a pause: ~17 µs through EVP, ~9 µs so).
// OpenSSL 3 marks these functions deprecated but keeps them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "vx_core/utils/ascii.hpp"

namespace vx_exchanges::kit {

namespace {

struct Sha256 {
    using Ctx = SHA256_CTX;
    static constexpr std::size_t kBlock = 64;
    static constexpr std::size_t kSize = 32;
    static void init(Ctx& ctx) { SHA256_Init(&ctx); }
    static void update(Ctx& ctx, const void* data, std::size_t size) { SHA256_Update(&ctx, data, size); }
    static void final(Ctx& ctx, std::uint8_t* out) { SHA256_Final(out, &ctx); }
};

struct Sha512 {
    using Ctx = SHA512_CTX;
    static constexpr std::size_t kBlock = 128;
    static constexpr std::size_t kSize = 64;
    static void init(Ctx& ctx) { SHA512_Init(&ctx); }
    static void update(Ctx& ctx, const void* data, std::size_t size) { SHA512_Update(&ctx, data, size); }
    static void final(Ctx& ctx, std::uint8_t* out) { SHA512_Final(out, &ctx); }
};

// The digest of `size` bytes at `data` into `out`; the state is wiped after.
template <typename H>
void digest_of(const void* data, std::size_t size, std::uint8_t* out) {
    typename H::Ctx ctx;
    H::init(ctx);
    H::update(ctx, data, size);
    H::final(ctx, out);
    OPENSSL_cleanse(&ctx, sizeof ctx);
}

// The digest states that have absorbed the inner and the outer padded key.
// They stand for the key, so they are wiped when the key goes.
template <typename H>
struct PadStates {
    typename H::Ctx inner;
    typename H::Ctx outer;

    explicit PadStates(std::string_view secret) {
        std::uint8_t key[H::kBlock] = {};
        if (secret.size() > H::kBlock) {
            digest_of<H>(secret.data(), secret.size(), key);
        } else {
            std::memcpy(key, secret.data(), secret.size());
        }
        std::uint8_t pad[H::kBlock];
        for (std::size_t i = 0; i < H::kBlock; ++i)
            pad[i] = static_cast<std::uint8_t>(key[i] ^ 0x36);
        H::init(inner);
        H::update(inner, pad, H::kBlock);
        for (std::size_t i = 0; i < H::kBlock; ++i)
            pad[i] = static_cast<std::uint8_t>(key[i] ^ 0x5c);
        H::init(outer);
        H::update(outer, pad, H::kBlock);
        OPENSSL_cleanse(key, sizeof key);
        OPENSSL_cleanse(pad, sizeof pad);
    }
    PadStates(const PadStates&) = delete;
    PadStates& operator=(const PadStates&) = delete;
    ~PadStates() {
        OPENSSL_cleanse(&inner, sizeof inner);
        OPENSSL_cleanse(&outer, sizeof outer);
    }
};

// Signing copies the shared states: any number of threads sign at once.
template <typename H>
std::array<std::uint8_t, H::kSize> sign_with(const PadStates<H>& states, std::string_view message) {
    std::array<std::uint8_t, H::kSize> inner_digest{};
    std::array<std::uint8_t, H::kSize> out{};
    typename H::Ctx ctx = states.inner;
    H::update(ctx, message.data(), message.size());
    H::final(ctx, inner_digest.data());
    ctx = states.outer;
    H::update(ctx, inner_digest.data(), inner_digest.size());
    H::final(ctx, out.data());
    OPENSSL_cleanse(&ctx, sizeof ctx);
    return out;
}

std::string hex_of(const std::uint8_t* bytes, std::size_t size) {
    std::string out(size * 2, '\0');
    vx_core::utils::write_hex(bytes, size, out.data());
    return out;
}

} // namespace

struct HmacSha256Key::State : PadStates<Sha256> {
    using PadStates::PadStates;
};
struct HmacSha512Key::State : PadStates<Sha512> {
    using PadStates::PadStates;
};

HmacSha256Key::HmacSha256Key(std::string_view secret) : state_(std::make_shared<const State>(secret)) {}

HmacSha256Key::Digest HmacSha256Key::sign(std::string_view message) const {
    return sign_with<Sha256>(*state_, message);
}

std::string to_hex(const HmacSha256Key::Digest& digest) { return hex_of(digest.data(), digest.size()); }

HmacSha512Key::HmacSha512Key(std::string_view secret) : state_(std::make_shared<const State>(secret)) {}

HmacSha512Key::Digest HmacSha512Key::sign(std::string_view message) const {
    return sign_with<Sha512>(*state_, message);
}

std::string HmacSha512Key::sign_hex(std::string_view message) const {
    const Digest digest = sign(message);
    return hex_of(digest.data(), digest.size());
}

std::string sha512_hex(std::string_view bytes) {
    std::uint8_t digest[Sha512::kSize] = {};
    digest_of<Sha512>(bytes.data(), bytes.size(), digest);
    return hex_of(digest, sizeof digest);
}

std::string HmacSha256Key::sign_hex(std::string_view message) const { return to_hex(sign(message)); }

std::string HmacSha256Key::sign_base64(std::string_view message) const {
    const Digest digest = sign(message);
    unsigned char out[48] = {};
    const int length = EVP_EncodeBlock(out, digest.data(), static_cast<int>(digest.size()));
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

} // namespace vx_exchanges::kit
