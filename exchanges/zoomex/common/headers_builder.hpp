#pragma once

// The request signer of the Zoomex REST clients. Zoomex signs the
// parameters of a private request themselves (api_key, timestamp,
// recv_window and sign go in the query or body), which the clients do with
// their own key; the hook only marks a JSON body. It keeps the key, an
// HMAC-SHA256 key made from the secret (the secret is not kept) and the
// receive window, and never shows the key material.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kit/hmac_sha256.hpp"
#include "vx_core/client/rest/common.hpp"
#include "vx_core/utils/error.hpp"
#include "zoomex/common/api.hpp"

namespace vx_exchanges::zoomex::headers_builder {

class HeadersBuilderZoomex {
public:
    HeadersBuilderZoomex(API api, std::string api_key, std::string api_secret, std::uint64_t recv_window);

    template <typename P>
    std::expected<vx_core::client::rest::common::RequestBuilder<P>, vx_core::utils::Error> add_headers(
        vx_core::client::rest::common::RequestBuilder<P> request) const {
        if (request.method() != vx_core::client::rest::common::HTTPMethod::Get)
            request.header("Content-Type", "application/json");
        return request;
    }

    std::string sign(std::string_view message) const { return signing_key_.sign_hex(message); }
    API api() const noexcept { return api_; }
    const std::string& api_key() const noexcept { return api_key_; }
    std::uint64_t recv_window() const noexcept { return recv_window_; }

private:
    std::string api_key_;
    kit::HmacSha256Key signing_key_;
    std::uint64_t recv_window_;
    API api_;
};

std::string debug_string(const HeadersBuilderZoomex& builder);

} // namespace vx_exchanges::zoomex::headers_builder
