#include "gateio/common/headers_builder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::gateio::headers_builder {

HeadersBuilderGateIo::HeadersBuilderGateIo(API api, std::string api_key, std::string api_secret,
                                           std::uint64_t recv_window, Clock clock)
    : api_type_(api), api_key_(std::move(api_key)), recv_window_(recv_window), signing_key_(api_secret), clock_(clock) {
    // The secret is not kept past the key.
    std::fill(api_secret.begin(), api_secret.end(), '\0');
}

std::string HeadersBuilderGateIo::signing_text(HTTPMethod method, std::string_view path, std::string_view query,
                                               std::string_view body, std::uint64_t timestamp) {
    std::string text;
    text.reserve(16 + path.size() + query.size() + 128 + 12);
    text.append(vx_core::client::rest::common::to_string(method)).append("\n");
    text.append(path.empty() ? std::string_view("/") : path).append("\n");
    text.append(query).append("\n");
    text.append(kit::sha512_hex(body)).append("\n");
    text.append(std::to_string(timestamp));
    return text;
}

std::vector<Header> HeadersBuilderGateIo::headers_for(HTTPMethod method, std::string_view path,
                                                      std::string_view query, std::string_view body,
                                                      std::uint64_t timestamp) const {
    std::vector<Header> headers;
    headers.reserve(6);
    headers.push_back({"KEY", api_key_});
    headers.push_back({"SIGN", signing_key_.sign_hex(signing_text(method, path, query, body, timestamp))});
    headers.push_back({"Timestamp", std::to_string(timestamp)});
    headers.push_back({"Content-Type", "application/json"});
    headers.push_back({"Accept", "application/json"});
    if (decimal_sizes_)
        headers.push_back({"X-Gate-Size-Decimal", "1"});
    return headers;
}

std::string debug_string(const HeadersBuilderGateIo& builder) {
    return fmt::format("HeadersBuilderGateIo {{ api_type: {}, api_key: <hidden>, recv_window: {}, signing_key: <hidden> }}",
                       debug_string(builder.api_type()), builder.recv_window());
}

} // namespace vx_exchanges::gateio::headers_builder
