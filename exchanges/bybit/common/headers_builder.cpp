#include "bybit/common/headers_builder.hpp"

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::bybit::headers_builder {

HeadersBuilderBybit::HeadersBuilderBybit(API api, std::string api_key, std::string api_secret,
                                         std::uint64_t recv_window, Clock clock, std::string_view sign_type)
    : signer_(std::move(api_key), std::move(api_secret), recv_window, sign_type), api_(api), clock_(clock) {}

std::vector<Header> HeadersBuilderBybit::headers_for(HTTPMethod method, std::string_view query,
                                                     std::string_view body, std::uint64_t timestamp) const {
    if (signs_with_headers(api_))
        return signer_.headers_for(method, query, body, timestamp);
    std::vector<Header> headers;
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
