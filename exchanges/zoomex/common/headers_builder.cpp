#include "zoomex/common/headers_builder.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vx_exchanges::zoomex::headers_builder {

using vx_core::client::rest::common::Header;

HeadersBuilderZoomex::HeadersBuilderZoomex(API api, std::string api_key, std::string api_secret,
                                           std::uint64_t recv_window)
    : api_key_(std::move(api_key)), rkey_(api_secret), recv_window_(recv_window), api_(api) {
    std::fill(api_secret.begin(), api_secret.end(), '\0');
}

std::vector<Header> HeadersBuilderZoomex::headers() const {
    // Signed POSTs carry a JSON body on both markets.
    if (api_ == API::InverseContract)
        return {Header{"Content-Type", "application/json"}};
    return {Header{"Content-Type", "application/json"}, Header{"X-BAPI-SIGN-TYPE", "2"},
            Header{"X-BAPI-API-KEY", ""},          Header{"X-BAPI-API-TIMESTAMP", ""},
            Header{"X-BAPI-API-SIGN", ""},         Header{"X-BAPI-API-RECV-WINDOW", ""}};
}

std::string debug_string(const HeadersBuilderZoomex& builder) {
    return fmt::format("HeadersBuilderZoomex {{ api_type: {}, api_key: <hidden>, recv_window: {}, rkey: <hidden> }}",
                       debug_string(builder.api()), builder.recv_window());
}

} // namespace vx_exchanges::zoomex::headers_builder
