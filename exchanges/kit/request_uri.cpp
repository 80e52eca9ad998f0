#include "kit/request_uri.hpp"

#include <cctype>

#include "vx_core/client/host_override.hpp"
#include "vx_core/utils/ascii.hpp"
#include "vx_core/client/uri_builder.hpp"

namespace vx_exchanges::kit {

std::string path_with_segment(std::string_view path, std::string_view segment) {
    std::string out(path);
    for (const char c : segment) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(vx_core::utils::kUpperHexDigits[byte >> 4]);
            out.push_back(vx_core::utils::kUpperHexDigits[byte & 0x0f]);
        }
    }
    return out;
}

std::expected<vx_core::client::Uri, vx_core::utils::Error> request_uri(std::string_view host, std::string_view path,
                                                                       const std::optional<Query>& query) {
    auto builder = vx_core::client::uri_builder::UriBuilder::from_path(path);
    if (query) {
        for (const auto& [key, value] : *query)
            builder.add_kv(key, value);
    }
    return std::move(builder).build_uri(vx_core::client::host_override(host), true);
}

} // namespace vx_exchanges::kit
