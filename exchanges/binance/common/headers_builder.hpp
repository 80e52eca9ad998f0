#pragma once

// The request signer of every Binance REST client. Binance signs the query
// itself (see build_uri) and every parameter travels in the query, so every
// request of every method gets the same one header: the API key under
// "X-MBX-APIKEY". No request has a body, so none names a content type.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/endpoint-security-type
//
// The secret becomes an HMAC key at construction and is not kept; the
// debug text shows neither the key material nor the API key.

#include <cstdint>
#include <expected>
#include <string>

#include "binance/common/api.hpp"
#include "kit/hmac_sha256.hpp"
#include "vx_core/client/rest/common.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::binance::headers_builder {

inline constexpr std::string_view kApiKeyHeader = "X-MBX-APIKEY";

class HeadersBuilderBinance {
public:
    // Nothing is checked: an empty key or secret is accepted.
    HeadersBuilderBinance(API api, std::string api_key, std::string api_secret, std::uint64_t recv_window);

    // The generic REST client's hook, called on every attempt. A key that is
    // not a header value leaves the request in its error state.
    template <typename P>
    std::expected<vx_core::client::rest::common::RequestBuilder<P>, vx_core::utils::Error> add_headers(
        vx_core::client::rest::common::RequestBuilder<P> request) const {
        request.header(kApiKeyHeader, api_key_);
        return request;
    }

    API api_type() const noexcept { return api_type_; }
    const std::string& api_key() const noexcept { return api_key_; }
    std::uint64_t recv_window() const noexcept { return recv_window_; }
    const kit::HmacSha256Key& rkey() const noexcept { return rkey_; }

private:
    API api_type_;
    std::string api_key_;
    std::uint64_t recv_window_;
    kit::HmacSha256Key rkey_;
};

// HeadersBuilderBinance { api_type: Spot, api_key: <hidden>, recv_window: 5000, rkey: <hidden> }
std::string debug_string(const HeadersBuilderBinance& builder);

} // namespace vx_exchanges::binance::headers_builder
