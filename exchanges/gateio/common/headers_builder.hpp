#pragma once

// The request signer of every Gate.io REST client. Each attempt gets the key,
// the time in seconds and the HMAC-SHA512 (hex) of five lines: the method,
// the path, the query and the SHA-512 (hex) of the body, exactly as they go
// on the wire whatever the method, then the timestamp.
// https://www.gate.io/docs/developers/apiv4/en/#apiv4-signed-request-requirements
//
// The secret becomes an HMAC key at construction and is not kept; no text
// this type produces shows the key material or a signature.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "gateio/common/api.hpp"
#include "kit/hmac_sha512.hpp"
#include "vx_core/client/rest/common.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::gateio::headers_builder {

using vx_core::client::rest::common::Header;
using vx_core::client::rest::common::HTTPMethod;

class HeadersBuilderGateIo {
public:
    // The clock gives the wall-clock time in epoch seconds; tests fix it.
    using Clock = std::uint64_t (*)() noexcept;

    // No argument is checked: an empty key or secret is accepted.
    HeadersBuilderGateIo(API api, std::string api_key, std::string api_secret, std::uint64_t recv_window,
                         Clock clock = &vx_core::utils::time::get_current_timestamp_in_seconds);

    // "GET\n/api/v4/spot/orders\ncurrency_pair=BTC_USDT\n<sha512 of body>\n1700000000"
    static std::string signing_text(HTTPMethod method, std::string_view path, std::string_view query,
                                     std::string_view body, std::uint64_t timestamp);

    // Asks for sizes as decimal text (X-Gate-Size-Decimal: 1, Gate.io's
    // USDT-settled futures since 2025-12-09): fractions of a contract are
    // then sent and answered whole, not cut to whole contracts.
    void ask_decimal_sizes() noexcept { decimal_sizes_ = true; }
    bool decimal_sizes() const noexcept { return decimal_sizes_; }

    // KEY, SIGN, Timestamp, Content-Type and Accept, in this order, then
    // X-Gate-Size-Decimal where decimal sizes are asked for.
    std::vector<Header> headers_for(HTTPMethod method, std::string_view path, std::string_view query,
                                    std::string_view body, std::uint64_t timestamp) const;

    // The generic REST client's hook, called on every attempt: the query and
    // body signed are the ones the request carries.
    template <typename P>
    std::expected<vx_core::client::rest::common::RequestBuilder<P>, vx_core::utils::Error> add_headers(
        vx_core::client::rest::common::RequestBuilder<P> request) const {
        for (const Header& header : headers_for(request.method(), request.uri().path(), request.uri().query(),
                                                request.body(), clock_()))
            request.header(header.name, header.value);
        return request;
    }

    API api_type() const noexcept { return api_type_; }
    const std::string& api_key() const noexcept { return api_key_; }
    std::uint64_t recv_window() const noexcept { return recv_window_; }

private:
    API api_type_;
    std::string api_key_;
    std::uint64_t recv_window_;
    kit::HmacSha512Key signing_key_;
    Clock clock_;
    bool decimal_sizes_ = false;
};

// HeadersBuilderGateIo { api_type: Spot, api_key: <hidden>, recv_window: 5000, signing_key: <hidden> }
std::string debug_string(const HeadersBuilderGateIo& builder);

} // namespace vx_exchanges::gateio::headers_builder
