#include "kit/signed_query.hpp"

#include "vx_core/client/uri_builder.hpp"

namespace vx_exchanges::kit {

std::expected<vx_core::client::Uri, vx_core::utils::Error> signed_query_uri(std::string_view host,
                                                                            std::string_view path,
                                                                            const Query& params,
                                                                            const HmacSha256Key* key,
                                                                            std::string_view signature_name) {
    auto builder = vx_core::client::uri_builder::UriBuilder::from_path(path);
    for (const auto& [name, value] : params)
        builder.add_kv(name, value);
    if (key != nullptr) {
        const std::string signature = key->sign_hex(builder.query());
        builder.add_kv(signature_name, signature);
    }
    return std::move(builder).build_uri(host, true);
}

} // namespace vx_exchanges::kit
