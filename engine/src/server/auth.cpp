#include "auth.hpp"

#include <cstdlib>
#include <memory>

#include <boost/json.hpp>
#include <fmt/format.h>
#include <jwt.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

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

bool is_rsa_public_key(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                           EVP_PKEY_free);
    return key && EVP_PKEY_base_id(key.get()) == EVP_PKEY_RSA;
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
    if (auto iat = seconds_claim(payload, "iat"); !iat)
        return std::unexpected(iat.error());
    if (const auto* permissions = payload.if_contains("permissions"); permissions != nullptr && !permissions->is_null()) {
        const bool texts = permissions->is_array() &&
                           std::all_of(permissions->get_array().begin(), permissions->get_array().end(),
                                       [](const json::value& v) { return v.is_string(); });
        if (!texts)
            return fail("invalid type of `permissions`: expected a list of strings");
    }
    return claims;
}

// Signature, algorithm, payload and expiry.
Result<Claims> decode(std::string_view token, const std::string& key, std::chrono::system_clock::time_point now) {
    const std::string text(token);
    jwt_t* raw = nullptr;
    const int decoded = jwt_decode(&raw, text.c_str(), reinterpret_cast<const unsigned char*>(key.data()),
                                   static_cast<int>(key.size()));
    std::unique_ptr<jwt_t, decltype(&jwt_free)> jwt(raw, jwt_free);
    if (decoded != 0 || !jwt)
        return fail("the token is malformed or its signature does not verify");
    // The key is an RSA public key: a token naming an HMAC algorithm would be
    // checked with the key's text as its secret.
    if (jwt_get_alg(jwt.get()) != JWT_ALG_RS256)
        return fail(fmt::format("the token's algorithm {} is not RS256", jwt_alg_str(jwt_get_alg(jwt.get()))));
    std::unique_ptr<char, decltype(&std::free)> grants(jwt_get_grants_json(jwt.get(), nullptr), std::free);
    if (!grants)
        return fail("the token has no payload");
    boost::system::error_code error;
    auto payload = json::parse(grants.get(), error);
    if (error || !payload.is_object())
        return fail("the token's payload is not a JSON object");
    auto claims = read_claims(payload.get_object());
    if (!claims)
        return claims;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (seconds > 0 && static_cast<std::uint64_t>(seconds) > claims->exp + kLeeway.count())
        return fail("ExpiredSignature");
    return claims;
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
    if (!is_rsa_public_key(*key))
        return std::nullopt;
    auto claims = decode(token, *key, now);
    if (!claims) {
        VX_DEBUG(kAuthTarget, "Failed to decode token: {}", claims.error());
        return std::nullopt;
    }
    if (claims->iss != expected_issuer(*domain)) {
        VX_DEBUG(kAuthTarget, "Token issuer ({}) does not match configured Auth0 domain ({})", claims->iss, *domain);
        return std::nullopt;
    }
    if (const char* audience = std::getenv("AUTH0_AUDIENCE"); audience != nullptr && *audience != '\0') {
        if (std::find(claims->aud.begin(), claims->aud.end(), audience) == claims->aud.end()) {
            VX_DEBUG(kAuthTarget, "Token audience does not include the configured audience ({})", audience);
            return std::nullopt;
        }
    }
    if (claims->scope.find("openid") == std::string::npos) {
        VX_DEBUG(kAuthTarget, "Token does not have the `openid` scope");
        return std::nullopt;
    }
    VX_DEBUG(kAuthTarget, "Exiting `bearer_checker`");
    return User{std::move(claims->sub), std::move(claims->email), std::string(token)};
}

void warn_if_no_audience() {
    const char* audience = std::getenv("AUTH0_AUDIENCE");
    if (audience == nullptr || *audience == '\0')
        VX_WARN(kAuthTarget, "AUTH0_AUDIENCE is not set: follower tokens of any audience of the Auth0 tenant are "
                             "accepted");
}

} // namespace zorvane::server::detail
