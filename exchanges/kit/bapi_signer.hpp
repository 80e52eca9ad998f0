#pragma once

// The request signature of the venues that sign in X-BAPI-* headers (Bybit
// V3 and V5, Zoomex V3): the HMAC-SHA256 (lower-case hex) under the secret of
// timestamp + API key + receive window + payload, where the payload is the
// JSON body exactly as sent for POST, PUT and PATCH and the query exactly as
// sent for GET and DELETE. The headers carry the key, the millisecond
// timestamp, the window and the signature, then the JSON content type.
// https://bybit-exchange.github.io/docs/v5/guide#authentication
// https://github.com/zoomexglobal/docs (docs/v3/intro.mdx, "Create A Request")
//
// The secret is turned into an HMAC key at construction and not kept; no
// text of this type shows the key material or a signature.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/hmac_sha256.hpp"
#include "vx_core/client/rest/common.hpp"

namespace vx_exchanges::kit {

class BapiSigner {
public:
    // `sign_type`, when not empty, goes out as X-BAPI-SIGN-TYPE (Zoomex's
    // documented requests send "2", HMAC). No argument is checked.
    BapiSigner(std::string api_key, std::string api_secret, std::uint64_t recv_window,
               std::string_view sign_type = {});

    // 64 lower-case hex digits.
    std::string sign(std::string_view message) const { return signing_key_.sign_hex(message); }

    // The headers of a request with this method, query (GET, DELETE) and
    // body (POST, PUT, PATCH), signed at `timestamp`, in the order appended.
    std::vector<vx_core::client::rest::common::Header> headers_for(vx_core::client::rest::common::HTTPMethod method,
                                                                   std::string_view query, std::string_view body,
                                                                   std::uint64_t timestamp) const;

    const std::string& api_key() const noexcept { return api_key_; }
    std::uint64_t recv_window() const noexcept { return recv_window_; }

private:
    std::string api_key_;
    HmacSha256Key signing_key_;
    std::uint64_t recv_window_;
    std::string sign_type_;
};

} // namespace vx_exchanges::kit
