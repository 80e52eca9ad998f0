#include "kit/bapi_signer.hpp"

#include <algorithm>

namespace vx_exchanges::kit {

using vx_core::client::rest::common::Header;
using vx_core::client::rest::common::HTTPMethod;

BapiSigner::BapiSigner(std::string api_key, std::string api_secret, std::uint64_t recv_window,
                       std::string_view sign_type)
    : api_key_(std::move(api_key)), signing_key_(api_secret), recv_window_(recv_window), sign_type_(sign_type) {
    // The secret is not kept past the key.
    std::fill(api_secret.begin(), api_secret.end(), '\0');
}

std::vector<Header> BapiSigner::headers_for(HTTPMethod method, std::string_view query, std::string_view body,
                                            std::uint64_t timestamp) const {
    const bool has_body = method == HTTPMethod::Post || method == HTTPMethod::Put || method == HTTPMethod::Patch;
    const std::string_view payload = has_body ? body : query;
    const std::string stamp = std::to_string(timestamp);
    const std::string window = std::to_string(recv_window_);
    std::string prehash;
    prehash.reserve(stamp.size() + api_key_.size() + window.size() + payload.size());
    prehash.append(stamp).append(api_key_).append(window).append(payload);
    std::vector<Header> headers;
    headers.reserve(6);
    headers.push_back({"X-BAPI-SIGN", sign(prehash)});
    headers.push_back({"X-BAPI-API-KEY", api_key_});
    headers.push_back({"X-BAPI-TIMESTAMP", stamp});
    headers.push_back({"X-BAPI-RECV-WINDOW", window});
    if (!sign_type_.empty())
        headers.push_back({"X-BAPI-SIGN-TYPE", sign_type_});
    headers.push_back({"Content-Type", "application/json"});
    return headers;
}

} // namespace vx_exchanges::kit
