#pragma once

// The request signer of the Paradigm REST client. Every attempt carries
// Paradigm-API-Timestamp (milliseconds), Paradigm-API-Signature (Base64
// HMAC-SHA256 of timestamp, method, path with query and body, joined by line
// feeds, under the API secret's Base64-decoded bytes), "Authorization:
// Bearer <key>" and a JSON content type. GET and DELETE sign an empty body.
// The secret is kept as an HMAC key only; no text of this type shows the
// key, the secret or a signature.
// Paradigm API documentation: future spreads, REST authentication.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kit/hmac_sha256.hpp"
#include "vx_core/client/rest/common.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::paradigm::headers_builder {

using vx_core::client::rest::common::Header;
using vx_core::client::rest::common::HTTPMethod;

class HeaderBuilderParadigm {
public:
    using Clock = std::uint64_t (*)() noexcept;

    // Fails when the secret is no canonical Base64; the empty secret is an
    // empty key.
    static std::expected<HeaderBuilderParadigm, vx_core::utils::Error> make(
        std::string api_key, std::string_view api_secret,
        Clock clock = &vx_core::utils::time::get_current_milliseconds);

    // Base64 (padded, 44 characters) of the HMAC-SHA256 of the message.
    std::string sign(std::string_view message) const { return key_.sign_base64(message); }

    // The text signed for a request: timestamp, method, path and query, body.
    static std::string signing_text(std::string_view timestamp, HTTPMethod method, const vx_core::client::Uri& uri,
                                    std::string_view body);

    std::vector<Header> headers_for(HTTPMethod method, const vx_core::client::Uri& uri, std::string_view body,
                                    std::uint64_t timestamp) const;

    template <typename P>
    std::expected<vx_core::client::rest::common::RequestBuilder<P>, vx_core::utils::Error> add_headers(
        vx_core::client::rest::common::RequestBuilder<P> request) const {
        for (const Header& header : headers_for(request.method(), request.uri(), request.body(), clock_()))
            request.header(header.name, header.value);
        return request;
    }

private:
    HeaderBuilderParadigm(std::string api_key, kit::HmacSha256Key key, Clock clock)
        : api_key_(std::move(api_key)), key_(std::move(key)), clock_(clock) {}

    std::string api_key_;
    kit::HmacSha256Key key_;
    Clock clock_;
};

// HeaderBuilderParadigm { api_key: <hidden>, key: <hidden> }
std::string debug_string(const HeaderBuilderParadigm& builder);

} // namespace vx_exchanges::paradigm::headers_builder
