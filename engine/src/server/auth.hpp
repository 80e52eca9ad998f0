#pragma once

// Bearer tokens of the follower routes: RS256 access tokens of the Auth0
// tenant named by AUTH0_DOMAIN, verified with the PEM public key in
// AUTH0_PUBLIC_KEY. Both are read on every check, so a change takes effect
// with the next request; the key is decoded only when its text changes.
// AUTH0_AUDIENCE, when set, names the audience a token must carry. Tokens are
// refused when expired (`exp`), not yet valid (`nbf`) or issued in the future
// (`iat`), each with a leeway of a minute, and without the word "openid" in
// their `scope`.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "registry.hpp"

namespace zorvane::server::detail {

inline constexpr std::string_view kAuthTarget = "zorvane::server::auth";

// The caller of a token, or none when the token is refused (the reason is
// logged at debug level, never the token).
std::optional<User> bearer_checker(std::string_view token, std::chrono::system_clock::time_point now);

// The token of an `Authorization: Bearer <token>` header; none for another
// scheme or no token.
std::optional<std::string_view> bearer_token(std::string_view authorization);

// Decodes the configured key ahead of the first request.
void load_public_key();

// Logs once at start when no audience is configured.
void warn_if_no_audience();

} // namespace zorvane::server::detail
