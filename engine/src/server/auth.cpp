#include "auth.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <boost/json.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "log_text.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/utf8.hpp"

namespace zorvane::server::detail {

namespace json = boost::json;

namespace {

constexpr auto kLeeway = std::chrono::seconds(60);

std::optional<std::string> setting(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        VX_ERROR(kAuthTarget, "'{}' environment variable is not present", name);
        return std::nullopt;
    }
    if (!vx_core::utils::is_valid_utf8(value)) {
        VX_ERROR(kAuthTarget, "'{}' environment variable is not valid unicode", name);
        return std::nullopt;
    }
    return std::string(value);
}

using PublicKey = std::shared_ptr<EVP_PKEY>;

// The RSA public key of a PEM text; none when the text is not one.
PublicKey read_rsa_public_key(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio)
        return nullptr;
    PublicKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA)
        return nullptr;
    return key;
}

// Decoding a PEM key costs far more than checking a signature and takes a
// process-wide lock inside OpenSSL, so the key of the setting's current text
// is kept and decoded again only when the text changes.
struct KeyCache {
    std::mutex mutex;
    std::string pem;
    PublicKey key;
    bool filled = false;
};

KeyCache& key_cache() {
    static KeyCache cache;
    return cache;
}

PublicKey public_key(const std::string& pem) {
    auto& cache = key_cache();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.filled && cache.pem == pem)
            return cache.key;
    }
    auto key = read_rsa_public_key(pem);
    std::lock_guard lock(cache.mutex);
    cache.pem = pem;
    cache.key = key;
    cache.filled = true;
    return key;
}

// Base64url without padding (RFC 7515), strict: no other character, no
// leftover bits.
std::optional<std::string> base64url_decode(std::string_view text) {
    static constexpr auto kValues = [] {
        std::array<signed char, 256> values{};
        values.fill(-1);
        constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        for (std::size_t i = 0; i < alphabet.size(); ++i)
            values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        return values;
    }();
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int value = kValues[static_cast<unsigned char>(c)];
        if (value < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    if ((bits & ((1U << count) - 1)) != 0)
        return std::nullopt;
    return out;
}

bool rs256_verifies(EVP_PKEY* key, std::string_view signed_part, const std::string& signature) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size()) == 1;
}

// The issuer an Auth0 tenant writes into its tokens: "https://<domain>/".
// The setting may hold the bare domain or that URL.
std::string expected_issuer(std::string domain) {
    if (!domain.starts_with("https://") && !domain.starts_with("http://"))
        domain = "https://" + domain;
    if (!domain.ends_with('/'))
        domain.push_back('/');
    return domain;
}

struct Claims {
    std::string iss;
    std::vector<std::string> aud;
    std::string sub;
    std::string email;
    std::string scope;
    std::uint64_t exp = 0;
    std::uint64_t iat = 0;
    std::optional<double> nbf;
};

Result<std::string> text_claim(const json::object& payload, std::string_view name) {
    const auto* value = payload.if_contains(name);
    if (value == nullptr || value->is_null())
        return fail(fmt::format("missing field `{}`", name));
    if (!value->is_string())
        return fail(fmt::format("invalid type of `{}`: expected a string", name));
    return std::string(value->get_string());
}

Result<std::uint64_t> seconds_claim(const json::object& payload, std::string_view name) {
    const auto* value = payload.if_contains(name);
    if (value == nullptr || value->is_null())
        return fail(fmt::format("missing field `{}`", name));
    if (value->is_uint64())
        return value->get_uint64();
    if (value->is_int64() && value->get_int64() >= 0)
        return static_cast<std::uint64_t>(value->get_int64());
    return fail(fmt::format("invalid type of `{}`: expected an unsigned integer", name));
}

Result<Claims> read_claims(const json::object& payload) {
    Claims claims;
    auto iss = text_claim(payload, "iss");
    if (!iss)
        return std::unexpected(iss.error());
    claims.iss = std::move(*iss);
    const auto* aud = payload.if_contains("aud");
    if (aud == nullptr || aud->is_null())
        return fail("missing field `aud`");
    if (aud->is_string()) {
        claims.aud.emplace_back(aud->get_string());
    } else if (aud->is_array() && std::all_of(aud->get_array().begin(), aud->get_array().end(),
                                              [](const json::value& v) { return v.is_string(); })) {
        for (const auto& item : aud->get_array())
            claims.aud.emplace_back(item.get_string());
    } else {
        return fail("data did not match any variant of untagged enum StringOrStringArray");
    }
    for (auto [name, slot] : {std::pair{"sub", &claims.sub}, std::pair{"email", &claims.email},
                              std::pair{"scope", &claims.scope}}) {
        auto value = text_claim(payload, name);
        if (!value)
            return std::unexpected(value.error());
        *slot = std::move(*value);
    }
    if (auto azp = text_claim(payload, "azp"); !azp)
        return std::unexpected(azp.error());
    auto exp = seconds_claim(payload, "exp");
    if (!exp)
        return std::unexpected(exp.error());
    claims.exp = *exp;
    auto iat = seconds_claim(payload, "iat");
    if (!iat)
        return std::unexpected(iat.error());
    claims.iat = *iat;
    if (const auto* nbf = payload.if_contains("nbf"); nbf != nullptr && !nbf->is_null()) {
        if (!nbf->is_number())
            return fail("invalid type of `nbf`: expected a number");
        claims.nbf = nbf->to_number<double>();
    }
    if (const auto* permissions = payload.if_contains("permissions"); permissions != nullptr && !permissions->is_null()) {
        const bool texts = permissions->is_array() &&
                           std::all_of(permissions->get_array().begin(), permissions->get_array().end(),
                                       [](const json::value& v) { return v.is_string(); });
        if (!texts)
            return fail("invalid type of `permissions`: expected a list of strings");
    }
    return claims;
}

// Signature, algorithm, payload and the times: expired (`exp`), not yet
// valid (`nbf`) or issued in the future (`iat`), each with the leeway.
Result<Claims> decode(std::string_view token, EVP_PKEY* key, std::chrono::system_clock::time_point now) {
    const auto first = token.find('.');
    const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return fail("the token is not three dot-separated parts");
    const auto header_text = base64url_decode(token.substr(0, first));
    const auto payload_text = base64url_decode(token.substr(first + 1, second - first - 1));
    const auto signature = base64url_decode(token.substr(second + 1));
    if (!header_text || !payload_text || !signature)
        return fail("a part of the token is not base64url");
    boost::system::error_code error;
    const auto header = json::parse(*header_text, error);
    if (error || !header.is_object())
        return fail("the token's header is not a JSON object");
    // The key is an RSA public key: a token naming an HMAC algorithm (or
    // none) would be checked with something else than its signature.
    const auto* alg = header.get_object().if_contains("alg");
    if (alg == nullptr || !alg->is_string() || alg->get_string() != "RS256")
        return fail("the token's algorithm is not RS256");
    if (!rs256_verifies(key, token.substr(0, second), *signature))
        return fail("InvalidSignature");
    auto payload = json::parse(*payload_text, error);
    if (error || !payload.is_object())
        return fail("the token's payload is not a JSON object");
    auto claims = read_claims(payload.get_object());
    if (!claims)
        return claims;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const auto leeway = static_cast<std::uint64_t>(kLeeway.count());
    const auto current = static_cast<std::uint64_t>(std::max<std::int64_t>(seconds, 0));
    if (current > claims->exp && current - claims->exp > leeway)
        return fail("ExpiredSignature");
    if (claims->nbf && !(*claims->nbf <= static_cast<double>(current + leeway)))
        return fail("ImmatureSignature");
    if (claims->iat > current + leeway)
        return fail("the token's `iat` lies in the future");
    return claims;
}

// Scopes are space-separated words (RFC 6749, 3.3).
bool has_scope(std::string_view scope, std::string_view wanted) {
    while (!scope.empty()) {
        const auto end = scope.find(' ');
        if (scope.substr(0, end) == wanted)
            return true;
        if (end == std::string_view::npos)
            break;
        scope.remove_prefix(end + 1);
    }
    return false;
}

} // namespace

std::optional<std::string_view> bearer_token(std::string_view authorization) {
    constexpr std::string_view scheme = "bearer ";
    if (authorization.size() <= scheme.size())
        return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(authorization[i])) != scheme[i])
            return std::nullopt;
    auto token = authorization.substr(scheme.size());
    while (!token.empty() && token.front() == ' ')
        token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ')
        token.remove_suffix(1);
    if (token.empty())
        return std::nullopt;
    return token;
}

std::optional<User> bearer_checker(std::string_view token, std::chrono::system_clock::time_point now) {
    VX_DEBUG(kAuthTarget, "Entered `bearer_checker` with a token of {} characters", token.size());
    auto key = setting("AUTH0_PUBLIC_KEY");
    if (!key)
        return std::nullopt;
    auto domain = setting("AUTH0_DOMAIN");
    if (!domain)
        return std::nullopt;
    const auto rsa = public_key(*key);
    if (!rsa)
        return std::nullopt;
    auto claims = decode(token, rsa.get(), now);
    if (!claims) {
        VX_DEBUG(kAuthTarget, "Failed to decode token: {}", claims.error());
        return std::nullopt;
    }
    if (claims->iss != expected_issuer(*domain)) {
        VX_DEBUG(kAuthTarget, "Token issuer ({}) does not match configured Auth0 domain ({})", log_text(claims->iss),
                 log_text(*domain));
        return std::nullopt;
    }
    if (const char* audience = std::getenv("AUTH0_AUDIENCE"); audience != nullptr && *audience != '\0') {
        if (std::find(claims->aud.begin(), claims->aud.end(), audience) == claims->aud.end()) {
            VX_DEBUG(kAuthTarget, "Token audience does not include the configured audience ({})", audience);
            return std::nullopt;
        }
    }
    if (!has_scope(claims->scope, "openid")) {
        VX_DEBUG(kAuthTarget, "Token does not have the `openid` scope");
        return std::nullopt;
    }
    VX_DEBUG(kAuthTarget, "Exiting `bearer_checker`");
    return User{std::move(claims->sub), std::move(claims->email), std::string(token)};
}

void load_public_key() {
    if (const char* pem = std::getenv("AUTH0_PUBLIC_KEY"); pem != nullptr)
        (void)public_key(pem);
}

void warn_if_no_audience() {
    const char* audience = std::getenv("AUTH0_AUDIENCE");
    if (audience == nullptr || *audience == '\0')
        VX_WARN(kAuthTarget, "AUTH0_AUDIENCE is not set: follower tokens of any audience of the Auth0 tenant are "
                             "accepted");
}

} // namespace zorvane::server::detail
