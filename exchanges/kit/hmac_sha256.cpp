#include "kit/hmac_sha256.hpp"

#include <cstring>
#include <new>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace vx_exchanges::kit {

namespace {

constexpr std::size_t kBlock = 64;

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
MdCtx absorbed(const std::uint8_t* block) {
    MdCtx ctx = new_ctx();
    if (EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 || EVP_DigestUpdate(ctx.get(), block, kBlock) != 1)
        throw std::bad_alloc(); // only allocation can make SHA-256 fail
    return ctx;
}

} // namespace

struct HmacSha256Key::State {
    MdCtx inner;
    MdCtx outer;
};

HmacSha256Key::HmacSha256Key(std::string_view secret) {
    std::uint8_t key[kBlock] = {};
    if (secret.size() > kBlock) {
        unsigned int length = 0;
        EVP_Digest(secret.data(), secret.size(), key, &length, EVP_sha256(), nullptr);
    } else {
        std::memcpy(key, secret.data(), secret.size());
    }
    std::uint8_t ipad[kBlock];
    std::uint8_t opad[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i) {
        ipad[i] = static_cast<std::uint8_t>(key[i] ^ 0x36);
        opad[i] = static_cast<std::uint8_t>(key[i] ^ 0x5c);
    }
    auto state = std::make_shared<State>();
    state->inner = absorbed(ipad);
    state->outer = absorbed(opad);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(ipad, sizeof ipad);
    OPENSSL_cleanse(opad, sizeof opad);
    state_ = std::move(state);
}

HmacSha256Key::Digest HmacSha256Key::sign(std::string_view message) const {
    Digest inner_digest{};
    Digest out{};
    unsigned int length = 0;
    MdCtx ctx = new_ctx();
    // Copying from the shared states only reads them.
    if (EVP_MD_CTX_copy_ex(ctx.get(), state_->inner.get()) != 1 ||
        EVP_DigestUpdate(ctx.get(), message.data(), message.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), inner_digest.data(), &length) != 1 ||
        EVP_MD_CTX_copy_ex(ctx.get(), state_->outer.get()) != 1 ||
        EVP_DigestUpdate(ctx.get(), inner_digest.data(), inner_digest.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1)
        throw std::bad_alloc();
    return out;
}

std::string to_hex(const HmacSha256Key::Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0f]);
    }
    return out;
}

std::string HmacSha256Key::sign_hex(std::string_view message) const { return to_hex(sign(message)); }

std::string HmacSha256Key::sign_base64(std::string_view message) const {
    const Digest digest = sign(message);
    unsigned char out[48] = {};
    const int length = EVP_EncodeBlock(out, digest.data(), static_cast<int>(digest.size()));
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

} // namespace vx_exchanges::kit
