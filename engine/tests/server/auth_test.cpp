// Bearer tokens of the copy-trade server checked at a fixed time: signature
// and algorithm, the time claims with their minute of leeway, the scope as
// words, and a key setting that changes between requests.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server/auth.hpp"
#include "support/rs256_tokens.hpp"
#include "vx_core/testing/scoped_env.hpp"

namespace zorvane::server::detail {
namespace {

using zorvane::testing::base64url;
using zorvane::testing::Rs256Signer;

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::string_view kHeader = R"({"alg":"RS256","typ":"JWT"})";

std::chrono::system_clock::time_point now() { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); }

// The claims of a valid token with `extra` members added (or replacing
// earlier ones: the last of a repeated key counts).
std::string claims(std::string_view extra = "", std::string exp = std::to_string(kNow + 600),
                   std::string scope = "openid profile email") {
    return fmt::format(R"({{"iss":"https://tenant.example.com/","aud":"https://copy.example.com","sub":"auth0|1",)"
                       R"("email":"one@example.com","azp":"client-1","exp":{},"iat":{},"scope":"{}"{}}})",
                       exp, kNow, scope, extra);
}

const Rs256Signer& signer() {
    static const Rs256Signer made;
    return made;
}

TEST(BearerChecker, TokensAreCheckedAtAFixedTime) {
    const vx_core::testing::ScopedEnv key("AUTH0_PUBLIC_KEY", signer().public_pem().c_str());
    const vx_core::testing::ScopedEnv domain("AUTH0_DOMAIN", "tenant.example.com");
    const vx_core::testing::ScopedEnv audience("AUTH0_AUDIENCE", nullptr);
    const std::string valid = signer().sign(kHeader, claims());
    const auto parts_of = [](const std::string& token) {
        const auto first = token.find('.');
        const auto second = token.find('.', first + 1);
        return std::array{token.substr(0, first), token.substr(first + 1, second - first - 1), token.substr(second + 1)};
    };
    const auto parts = parts_of(valid);
    const struct {
        const char* name;
        std::string token;
        bool accepted;
    } cases[] = {
        {"valid", valid, true},
        {"expired 60 s ago", signer().sign(kHeader, claims("", std::to_string(kNow - 60))), true},
        {"expired 61 s ago", signer().sign(kHeader, claims("", std::to_string(kNow - 61))), false},
        {"exp the largest number", signer().sign(kHeader, claims("", "18446744073709551615")), true},
        {"nbf 60 s ahead", signer().sign(kHeader, claims(fmt::format(R"(,"nbf":{})", kNow + 60))), true},
        {"nbf 61 s ahead", signer().sign(kHeader, claims(fmt::format(R"(,"nbf":{})", kNow + 61))), false},
        {"nbf with a fraction, past", signer().sign(kHeader, claims(fmt::format(R"(,"nbf":{}.5)", kNow - 1))), true},
        {"iat 60 s ahead", signer().sign(kHeader, claims(fmt::format(R"(,"iat":{})", kNow + 60))), true},
        {"iat 61 s ahead", signer().sign(kHeader, claims(fmt::format(R"(,"iat":{})", kNow + 61))), false},
        {"scope of one word", signer().sign(kHeader, claims("", std::to_string(kNow + 600), "openid")), true},
        {"scope with two spaces", signer().sign(kHeader, claims("", std::to_string(kNow + 600), "email  openid")), true},
        {"openid inside a word", signer().sign(kHeader, claims("", std::to_string(kNow + 600), "notopenid")), false},
        {"openid as a prefix", signer().sign(kHeader, claims("", std::to_string(kNow + 600), "openid-x")), false},
        {"alg none", signer().sign(R"({"alg":"none"})", claims()), false},
        {"alg HS256", signer().sign(R"({"alg":"HS256"})", claims()), false},
        {"no alg", signer().sign(R"({"typ":"JWT"})", claims()), false},
        {"header not JSON", signer().sign("RS256", claims()), false},
        {"another payload", parts[0] + "." + base64url(claims(R"(,"sub":"auth0|2")")) + "." + parts[2], false},
        {"four parts", valid + ".x", false},
        {"two parts", parts[0] + "." + parts[1], false},
        {"padding", valid + "=", false},
        {"standard alphabet", parts[0] + "." + parts[1] + "." + parts[2].substr(0, 10) + "+" + parts[2].substr(11),
         false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto user = bearer_checker(c.token, now());
        EXPECT_EQ(user.has_value(), c.accepted);
        if (user) {
            EXPECT_EQ(user->id, "auth0|1");
            EXPECT_EQ(user->access_token, c.token);
        }
    }
}

TEST(BearerChecker, AChangedKeySettingTakesEffectWithTheNextRequest) {
    const Rs256Signer other;
    const vx_core::testing::ScopedEnv domain("AUTH0_DOMAIN", "tenant.example.com");
    const std::string token = signer().sign(kHeader, claims());
    {
        const vx_core::testing::ScopedEnv key("AUTH0_PUBLIC_KEY", signer().public_pem().c_str());
        load_public_key();
        EXPECT_TRUE(bearer_checker(token, now()));
    }
    {
        const vx_core::testing::ScopedEnv key("AUTH0_PUBLIC_KEY", other.public_pem().c_str());
        EXPECT_FALSE(bearer_checker(token, now()));
    }
    {
        const vx_core::testing::ScopedEnv key("AUTH0_PUBLIC_KEY", "not a key");
        EXPECT_FALSE(bearer_checker(token, now()));
    }
    {
        const vx_core::testing::ScopedEnv key("AUTH0_PUBLIC_KEY", signer().public_pem().c_str());
        EXPECT_TRUE(bearer_checker(token, now()));
    }
}

} // namespace
} // namespace zorvane::server::detail
