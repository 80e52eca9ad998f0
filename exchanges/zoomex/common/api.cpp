#include "zoomex/common/api.hpp"

#include "vx_core/client/uri_builder.hpp"

namespace vx_exchanges::zoomex {

std::string to_string(API api) {
    return api == API::InverseContract ? "zoomex-inverse_contract" : "zoomex-linear_contract";
}

std::expected<std::string_view, vx_core::utils::Error> base_url(API /*api*/, Environment environment, Mode mode) {
    std::string_view host;
    switch (environment) {
    case Environment::Mainnet: host = kMainnetRestHost; break;
    case Environment::Testnet: host = kTestnetRestHost; break;
    default:
        return std::unexpected(vx_core::utils::Error("not implemented: Demo environment is not supported on Zoomex"));
    }
    if (mode != Mode::Rest)
        return std::unexpected(vx_core::utils::Error("not yet implemented"));
    return host;
}

std::expected<std::string, vx_core::utils::Error> get_cache_key(API api, Environment environment, Mode mode,
                                                                std::string_view suffix) {
    auto host = base_url(api, environment, mode);
    if (!host)
        return std::unexpected(std::move(host.error()));
    std::string key(*host);
    key.append("_").append(suffix);
    return key;
}

std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(
    std::string_view host, std::string_view path, const std::optional<std::map<std::string, std::string>>& params) {
    auto builder = vx_core::client::uri_builder::UriBuilder::from_path(path);
    if (params) {
        for (const auto& [key, value] : *params)
            builder.add_kv(key, value);
    }
    return std::move(builder).build_uri(host, true);
}

} // namespace vx_exchanges::zoomex
