#include "zoomex/common/headers_builder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::zoomex::headers_builder {

HeadersBuilderZoomex::HeadersBuilderZoomex(API api, std::string api_key, std::string api_secret,
                                           std::uint64_t recv_window)
    : api_key_(std::move(api_key)), signing_key_(api_secret), recv_window_(recv_window), api_(api) {
    std::fill(api_secret.begin(), api_secret.end(), '\0');
}

std::string debug_string(const HeadersBuilderZoomex& builder) {
    return fmt::format("HeadersBuilderZoomex {{ api_key: {}, signing_key: <hidden>, recv_window: {}, api: {} }}",
                       vx_core::utils::debug_text(builder.api_key()), builder.recv_window(), to_string(builder.api()));
}

} // namespace vx_exchanges::zoomex::headers_builder
