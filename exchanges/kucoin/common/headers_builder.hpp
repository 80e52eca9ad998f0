#pragma once

// The request signer of every KuCoin REST client. Each attempt gets KuCoin's
// authentication headers: the key, the Base64 HMAC-SHA256 of timestamp +
// method + path + payload, the millisecond timestamp that was signed, the
// Base64 HMAC-SHA256 of the passphrase under the same secret, the key's
// version and the content type. The payload is "?" and the query exactly as
// sent for GET and DELETE, the body exactly as sent for POST, PUT and PATCH.
// Keys of versions 2 and 3 sign alike; KuCoin: "KC-API-KEY-VERSION You can
// check the API key version on the page of API Management".
// https://www.kucoin.com/docs-new/authentication
//
// The secret is turned into an HMAC key at construction and not kept; the
// passphrase is kept only as its signature, the one form that leaves the
// process. No text this type produces shows the key material, the
// passphrase or a signature.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/hmac_sha256.hpp"
#include "kucoin/common/api.hpp"
#include "vx_core/client/rest/common.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::kucoin::headers_builder {

using vx_core::client::rest::common::Header;
using vx_core::client::rest::common::HTTPMethod;

// The key versions KuCoin takes, and the one assumed when the credentials
// name none: version 2, every key KuCoin issued from 2021 until its
// version 3 keys.
inline constexpr std::string_view kDefaultKeyVersion = "2";

// The key version to send: the one given ("2" or "3"), kDefaultKeyVersion
// for none; any other text is refused, naming api_key_version.
std::expected<std::string, vx_core::utils::Error> key_version(std::string_view given);

class HeadersBuilderKucoin {
public:
    // The clock gives the wall-clock time in epoch milliseconds; tests fix it.
    using Clock = std::uint64_t (*)() noexcept;

    // `version` is sent as given (see key_version).
    HeadersBuilderKucoin(API api, std::string api_key, std::string api_secret, std::string api_passphrase,
                         std::string version = std::string(kDefaultKeyVersion),
                         Clock clock = &vx_core::utils::time::get_current_milliseconds);

    // Base64 of the HMAC-SHA256 of the message under the secret (44 characters).
    std::string sign(std::string_view message) const { return signing_key_.sign_base64(message); }

    // The six headers of a request with this method, path, query (GET and
    // DELETE) or body (the other methods), signed at `epoch_millis`, in the
    // order appended.
    std::vector<Header> headers_for(HTTPMethod method, std::string_view path, std::string_view query,
                                    std::string_view body, std::uint64_t epoch_millis) const;

    // The generic REST client's hook, called on every attempt.
    template <typename P>
    std::expected<vx_core::client::rest::common::RequestBuilder<P>, vx_core::utils::Error> add_headers(
        vx_core::client::rest::common::RequestBuilder<P> request) const {
        for (const Header& header :
             headers_for(request.method(), request.uri().path(), request.uri().query(), request.body(), clock_()))
            request.header(header.name, header.value);
        return request;
    }

    API api() const noexcept { return api_; }
    const std::string& api_key() const noexcept { return api_key_; }

private:
    std::string api_key_;
    kit::HmacSha256Key signing_key_;
    std::string passphrase_signature_;
    std::string version_;
    API api_;
    Clock clock_;
};

// HeadersBuilderKucoin { api_key: <hidden>, api_passphrase: <hidden>, signing_key: <hidden>, api: Spot }
std::string debug_string(const HeadersBuilderKucoin& builder);

} // namespace vx_exchanges::kucoin::headers_builder
