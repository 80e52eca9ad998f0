#pragma once

// The request signer of every OKX REST client. Each attempt gets OKX's
// authentication headers: the key, the Base64 HMAC-SHA256 of timestamp +
// method + path with its query (GET, DELETE) or + the body exactly as sent
// (POST, PUT, PATCH), the RFC 3339 millisecond timestamp and the
// passphrase; then the demo-trading header of the client's environment and
// the content type. Public requests are signed like private ones.
// https://www.okx.com/docs-v5/en/#overview-rest-authentication-signature
//
// The environment comes with every request from the client that sends it
// ("environment" of the signing parameters). A request without it is
// refused rather than sent as demo trading, and Testnet (which OKX lacks)
// is refused too. The secret is turned into an HMAC key at construction and
// not kept; no text this type produces shows the key material, the
// passphrase or a signature.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/hmac_sha256.hpp"
#include "okx/common/api.hpp"
#include "vx_core/client/rest/common.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::okx::headers_builder {

using vx_core::client::rest::common::Header;
using vx_core::client::rest::common::HeaderParams;
using vx_core::client::rest::common::HTTPMethod;

// What every OKX request hands its signer: {"environment": "mainnet"}.
std::optional<HeaderParams> signing_params(Environment environment);

// 2024-03-05T07:08:09.123Z
std::string iso_timestamp(std::uint64_t epoch_millis);

class HeadersBuilderOkx {
public:
    // The clock gives the wall-clock time in epoch milliseconds; tests fix it.
    using Clock = std::uint64_t (*)() noexcept;

    HeadersBuilderOkx(API api, std::string api_key, std::string api_secret, std::string passphrase,
                      Clock clock = &vx_core::utils::time::get_current_milliseconds);

    // Base64 of the HMAC-SHA256 of the message under the secret (44 characters).
    std::string sign(std::string_view message) const { return signing_key_.sign_base64(message); }

    // The six headers of a request with this method, path, query (GET and
    // DELETE) or body (the other methods), for the environment found in the
    // signing parameters, signed at `epoch_millis`. In the order appended.
    std::expected<std::vector<Header>, vx_core::utils::Error> headers_for(
        HTTPMethod method, std::string_view path, std::string_view query, std::string_view body,
        const std::optional<HeaderParams>& params, std::uint64_t epoch_millis) const;

    // The generic REST client's hook, called on every attempt.
    template <typename P>
    std::expected<vx_core::client::rest::common::RequestBuilder<P>, vx_core::utils::Error> add_headers(
        vx_core::client::rest::common::RequestBuilder<P> request) const {
        auto headers = headers_for(request.method(), request.uri().path(), request.uri().query(), request.body(),
                                   request.header_params(), clock_());
        if (!headers)
            return std::unexpected(std::move(headers.error()));
        for (const Header& header : *headers)
            request.header(header.name, header.value);
        return request;
    }

    API api() const noexcept { return api_; }
    const std::string& api_key() const noexcept { return api_key_; }

private:
    std::string api_key_;
    std::string passphrase_;
    kit::HmacSha256Key signing_key_;
    API api_;
    Clock clock_;
};

// HeadersBuilderOkx { api_key: <hidden>, passphrase: <hidden>, signing_key: <hidden>, api: Spot }
std::string debug_string(const HeadersBuilderOkx& builder);

} // namespace vx_exchanges::okx::headers_builder
