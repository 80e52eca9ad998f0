#include "kit/hmac_sha256.hpp"
#include "kit/hmac_sha512.hpp"

#include <cstring>
#include <new>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace vx_exchanges::kit {

namespace {

// The block of SHA-256 is 64 bytes, that of SHA-512 128.
constexpr std::size_t kMaxBlock = 128;

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

MdCtx new_ctx() {
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx)
        throw std::bad_alloc();
    return ctx;
}

// A digest state that has absorbed one padded key block.
MdCtx absorbed(const EVP_MD* md, const std::uint8_t* block, std::size_t size) {
    MdCtx ctx = new_ctx();
    if (EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 || EVP_DigestUpdate(ctx.get(), block, size) != 1)
        throw std::bad_alloc(); // only allocation can make a SHA-2 digest fail
    return ctx;
}

struct PadStates {
    MdCtx inner;
    MdCtx outer;
};

PadStates pad_states(const EVP_MD* md, std::string_view secret) {
    const auto block = static_cast<std::size_t>(EVP_MD_get_block_size(md));
    std::uint8_t key[kMaxBlock] = {};
    if (secret.size() > block) {
        unsigned int length = 0;
        EVP_Digest(secret.data(), secret.size(), key, &length, md, nullptr);
    } else {
        std::memcpy(key, secret.data(), secret.size());
    }
    std::uint8_t ipad[kMaxBlock];
    std::uint8_t opad[kMaxBlock];
    for (std::size_t i = 0; i < block; ++i) {
        ipad[i] = static_cast<std::uint8_t>(key[i] ^ 0x36);
        opad[i] = static_cast<std::uint8_t>(key[i] ^ 0x5c);
    }
    PadStates states{absorbed(md, ipad, block), absorbed(md, opad, block)};
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(ipad, sizeof ipad);
    OPENSSL_cleanse(opad, sizeof opad);
    return states;
}

template <std::size_t N>
std::array<std::uint8_t, N> sign_with(const PadStates& states, std::string_view message) {
    std::array<std::uint8_t, N> inner_digest{};
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    MdCtx ctx = new_ctx();
    // Copying from the shared states only reads them.
    if (EVP_MD_CTX_copy_ex(ctx.get(), states.inner.get()) != 1 ||
        EVP_DigestUpdate(ctx.get(), message.data(), message.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), inner_digest.data(), &length) != 1 ||
        EVP_MD_CTX_copy_ex(ctx.get(), states.outer.get()) != 1 ||
        EVP_DigestUpdate(ctx.get(), inner_digest.data(), inner_digest.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1)
        throw std::bad_alloc();
    return out;
}

std::string hex_of(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return out;
}

} // namespace

struct HmacSha256Key::State : PadStates {};
struct HmacSha512Key::State : PadStates {};

HmacSha256Key::HmacSha256Key(std::string_view secret)
    : state_(std::make_shared<State>(State{pad_states(EVP_sha256(), secret)})) {}

HmacSha256Key::Digest HmacSha256Key::sign(std::string_view message) const {
    return sign_with<32>(*state_, message);
}

std::string to_hex(const HmacSha256Key::Digest& digest) { return hex_of(digest.data(), digest.size()); }

HmacSha512Key::HmacSha512Key(std::string_view secret)
    : state_(std::make_shared<State>(State{pad_states(EVP_sha512(), secret)})) {}

HmacSha512Key::Digest HmacSha512Key::sign(std::string_view message) const {
    return sign_with<64>(*state_, message);
}

std::string HmacSha512Key::sign_hex(std::string_view message) const {
    const Digest digest = sign(message);
    return hex_of(digest.data(), digest.size());
}

std::string sha512_hex(std::string_view bytes) {
    std::uint8_t digest[64] = {};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha512(), nullptr) != 1)
        throw std::bad_alloc();
    return hex_of(digest, length);
}

std::string HmacSha256Key::sign_hex(std::string_view message) const { return to_hex(sign(message)); }

std::string HmacSha256Key::sign_base64(std::string_view message) const {
    const Digest digest = sign(message);
    unsigned char out[48] = {};
    const int length = EVP_EncodeBlock(out, digest.data(), static_cast<int>(digest.size()));
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

} // namespace vx_exchanges::kit
