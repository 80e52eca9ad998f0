#include "bybit/common/headers_builder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::bybit::headers_builder {

HeadersBuilderBybit::HeadersBuilderBybit(API api, std::string api_key, std::string api_secret,
                                         std::uint64_t recv_window, Clock clock)
    : api_key_(std::move(api_key)),
      signing_key_(api_secret),
      recv_window_(recv_window),
      api_(api),
      clock_(clock) {
    // The secret is not kept past the key.
    std::fill(api_secret.begin(), api_secret.end(), '\0');
}

std::vector<Header> HeadersBuilderBybit::headers_for(HTTPMethod method, std::string_view query,
                                                     std::string_view body, std::uint64_t timestamp) const {
    std::vector<Header> headers;
    if (signs_with_headers(api_)) {
        const bool has_body = method == HTTPMethod::Post || method == HTTPMethod::Put || method == HTTPMethod::Patch;
        const std::string_view payload = has_body ? body : query;
        const std::string stamp = std::to_string(timestamp);
        const std::string window = std::to_string(recv_window_);
        std::string prehash;
        prehash.reserve(stamp.size() + api_key_.size() + window.size() + payload.size());
        prehash.append(stamp).append(api_key_).append(window).append(payload);
        headers.reserve(5);
        headers.push_back({"X-BAPI-SIGN", sign(prehash)});
        headers.push_back({"X-BAPI-API-KEY", api_key_});
        headers.push_back({"X-BAPI-TIMESTAMP", stamp});
        headers.push_back({"X-BAPI-RECV-WINDOW", window});
        headers.push_back({"Content-Type", "application/json"});
        return headers;
    }
    if (api_ == API::Spot || method == HTTPMethod::Get)
        return headers;
    headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    return headers;
}

std::string debug_string(const HeadersBuilderBybit& builder) {
    return fmt::format("HeadersBuilderBybit {{ api_key: <hidden>, signing_key: <hidden>, recv_window: {}, api: {} }}",
                       builder.recv_window(),
                       debug_string(builder.api()));
}

} // namespace vx_exchanges::bybit::headers_builder
