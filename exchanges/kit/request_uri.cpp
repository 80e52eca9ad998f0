#include "kit/request_uri.hpp"

#include "vx_core/client/host_override.hpp"
#include "vx_core/client/uri_builder.hpp"

namespace vx_exchanges::kit {

std::string path_with_segment(std::string_view path, std::string_view segment) {
    std::string out(path);
    vx_core::client::uri_builder::append_percent_encoded(out, segment);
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
