#pragma once

// RS256 tokens made the way an Auth0 tenant makes them, with a key of the
// test's own: the copy-trade server's token tests and its benchmark use it.
// Header-only; needs OpenSSL's libcrypto.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace zorvane::testing {

inline std::string base64url(std::string_view bytes) {
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    for (auto& c : out)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

class Rs256Signer {
public:
    Rs256Signer() : key_(EVP_RSA_gen(2048), EVP_PKEY_free) {
        if (!key_)
            throw std::runtime_error("RSA key generation failed");
    }

    // The public key as PEM text, what AUTH0_PUBLIC_KEY holds.
    std::string public_pem() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), key_.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(size));
    }

    // "<header>.<payload>.<signature>" over the two JSON texts as given.
    std::string sign(std::string_view header_json, std::string_view payload_json) const {
        const std::string signing = base64url(header_json) + "." + base64url(payload_json);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::size_t length = 0;
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get());
        EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(signing.data()),
                       signing.size());
        std::string signature(length, '\0');
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(signing.data()), signing.size());
        return signing + "." + base64url(signature);
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

} // namespace zorvane::testing
