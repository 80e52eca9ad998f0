#pragma once

// The headers hook of both Zoomex REST clients. Zoomex authenticates a
// private request by its parameters (api_key, timestamp, recv_window and
// "sign" in the query of a GET or the JSON body of a POST, see RestCore), so
// the headers carry no credential: both families send the JSON content type,
// the linear one also the venue's header names with the sign type "2" and
// the other four empty. The key material is
// kept as an HMAC key only and never shown, nor is the API key.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "kit/hmac_sha256.hpp"
#include "vx_core/client/rest/common.hpp"
#include "vx_core/utils/error.hpp"
#include "zoomex/common/api.hpp"

namespace vx_exchanges::zoomex::headers_builder {

class HeadersBuilderZoomex {
public:
    HeadersBuilderZoomex(API api, std::string api_key, std::string api_secret, std::uint64_t recv_window);

    // What add_headers appends, in order; the same for every method, URI and body.
    std::vector<vx_core::client::rest::common::Header> headers() const;

    template <typename P>
    std::expected<vx_core::client::rest::common::RequestBuilder<P>, vx_core::utils::Error> add_headers(
        vx_core::client::rest::common::RequestBuilder<P> request) const {
        for (const auto& header : headers())
            request.header(header.name, header.value);
        return request;
    }

    API api() const noexcept { return api_; }
    const std::string& api_key() const noexcept { return api_key_; }
    std::uint64_t recv_window() const noexcept { return recv_window_; }

private:
    std::string api_key_;
    kit::HmacSha256Key rkey_;
    std::uint64_t recv_window_;
    API api_;
};

// HeadersBuilderZoomex { api_type: LinearContract, api_key: <hidden>, recv_window: 1500, rkey: <hidden> }
std::string debug_string(const HeadersBuilderZoomex& builder);

} // namespace vx_exchanges::zoomex::headers_builder
