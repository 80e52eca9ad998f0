#include "kit/signed_text.hpp"

namespace vx_exchanges::kit {

std::string timestamp_method_path_payload(std::string_view timestamp, vx_core::client::rest::common::HTTPMethod method,
                                          std::string_view path, std::string_view query, std::string_view body) {
    using vx_core::client::rest::common::HTTPMethod;
    const std::string_view method_text = vx_core::client::rest::common::as_str(method);
    const bool has_body = method == HTTPMethod::Post || method == HTTPMethod::Put || method == HTTPMethod::Patch;
    std::string text;
    text.reserve(timestamp.size() + method_text.size() + path.size() + query.size() + body.size() + 2);
    text.append(timestamp).append(method_text).append(path.empty() ? std::string_view("/") : path);
    if (has_body)
        text.append(body);
    else if (!query.empty())
        text.append("?").append(query);
    return text;
}

} // namespace vx_exchanges::kit
