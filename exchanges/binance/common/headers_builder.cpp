#include "binance/common/headers_builder.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vx_exchanges::binance::headers_builder {

HeadersBuilderBinance::HeadersBuilderBinance(API api, std::string api_key, std::string api_secret,
                                             std::uint64_t recv_window)
    : api_type_(api), api_key_(std::move(api_key)), recv_window_(recv_window), rkey_(api_secret) {
    // The secret is not kept past the key.
    std::fill(api_secret.begin(), api_secret.end(), '\0');
}

std::string debug_string(const HeadersBuilderBinance& builder) {
    return fmt::format("HeadersBuilderBinance {{ api_type: {}, api_key: <hidden>, recv_window: {}, rkey: <hidden> }}",
                       debug_string(builder.api_type()), builder.recv_window());
}

} // namespace vx_exchanges::binance::headers_builder
