#pragma once

// The request signer of every Bybit REST client. Version-3 and version-5
// families get Bybit's authentication headers on every attempt: the key, the
// millisecond timestamp, the receive window and the HMAC-SHA256 (hex) of
// timestamp + key + receive window + payload, where the payload is the JSON
// body for POST, PUT and PATCH and the URI's query for GET and DELETE.
// Legacy families get at most a content type.
// https://bybit-exchange.github.io/docs/v5/guide#authentication
//
// The secret is turned into an HMAC key at construction and not kept; no
// text this type produces shows the key material or a signature.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bybit/common/api.hpp"
#include "kit/bapi_signer.hpp"
#include "vx_core/client/rest/common.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::bybit::headers_builder {

using vx_core::client::rest::common::Header;
using vx_core::client::rest::common::HTTPMethod;

class HeadersBuilderBybit {
public:
    // The clock gives the wall-clock time in epoch milliseconds; tests fix it.
    using Clock = std::uint64_t (*)() noexcept;

    // No argument is checked: an empty key or secret is accepted.
    HeadersBuilderBybit(API api, std::string api_key, std::string api_secret, std::uint64_t recv_window,
                        Clock clock = &vx_core::utils::time::get_current_milliseconds,
                        std::string_view sign_type = {});

    // The HMAC-SHA256 of the message under the secret, 64 lower-case hex digits.
    std::string sign(std::string_view message) const { return signer_.sign(message); }

    // The headers the family adds to a request with this method, query (for
    // GET and DELETE) and body (for POST, PUT and PATCH), signed at
    // `timestamp`. In the order they are appended.
    std::vector<Header> headers_for(HTTPMethod method, std::string_view query, std::string_view body,
                                    std::uint64_t timestamp) const;

    // The generic REST client's hook, called on every attempt.
    template <typename P>
    std::expected<vx_core::client::rest::common::RequestBuilder<P>, vx_core::utils::Error> add_headers(
        vx_core::client::rest::common::RequestBuilder<P> request) const {
        for (const Header& header :
             headers_for(request.method(), request.uri().query(), request.body(), clock_()))
            request.header(header.name, header.value);
        return request;
    }

    API api() const noexcept { return api_; }
    const std::string& api_key() const noexcept { return signer_.api_key(); }
    std::uint64_t recv_window() const noexcept { return signer_.recv_window(); }

private:
    kit::BapiSigner signer_;
    API api_;
    Clock clock_;
};

// HeadersBuilderBybit { api_key: <hidden>, signing_key: <hidden>, recv_window: 15000, api: LinearV5 }
std::string debug_string(const HeadersBuilderBybit& builder);

} // namespace vx_exchanges::bybit::headers_builder
