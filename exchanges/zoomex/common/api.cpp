#include "zoomex/common/api.hpp"

#include "kit/signed_query.hpp"

namespace vx_exchanges::zoomex {

std::string to_string(API api) {
    return api == API::InverseContract ? "zoomex-inverse_contract" : "zoomex-linear_contract";
}

std::string_view debug_string(API api) { return api == API::InverseContract ? "InverseContract" : "LinearContract"; }

std::expected<std::string, vx_core::utils::Error> base_url(API api, Environment environment, Mode mode) {
    if (environment != Environment::Mainnet && environment != Environment::Testnet)
        return std::unexpected(vx_core::utils::Error("not implemented: Demo environment is not supported on Zoomex"));
    const bool mainnet = environment == Environment::Mainnet;
    if (mode == Mode::Rest)
        return std::string(mainnet ? kMainnetRestHost : kTestnetRestHost);
    // docs/v3/websocket/wss-authentication.mdx: one private channel for both
    // families on V3; the public channels moved to V5 (2025-09).
    std::string address(mainnet ? kMainnetStreamHost : kTestnetStreamHost);
    if (mode != Mode::WebsocketPublic)
        address.append("/v3/private");
    else
        address.append(api == API::InverseContract ? "/v5/public/inverse" : "/v5/public/linear");
    return address;
}

std::expected<std::string, vx_core::utils::Error> rest_host(Environment environment) {
    return base_url(API::LinearContract, environment, Mode::Rest);
}

std::expected<std::string, vx_core::utils::Error> private_stream_host(Environment environment) {
    return base_url(API::LinearContract, environment, Mode::WebsocketPrivate);
}

std::expected<std::string, vx_core::utils::Error> get_cache_key(API api, Environment environment, Mode mode,
                                                                std::string_view suffix) {
    auto address = base_url(api, environment, mode);
    if (!address)
        return std::unexpected(std::move(address.error()));
    address->append("_").append(suffix);
    return std::move(*address);
}

std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(
    std::string_view host, std::string_view path, const std::optional<std::map<std::string, std::string>>& params) {
    return kit::signed_query_uri(host, path, params.value_or(kit::Query{}), nullptr, {});
}

} // namespace vx_exchanges::zoomex
