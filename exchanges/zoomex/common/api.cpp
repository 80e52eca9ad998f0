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
    std::string address(mainnet ? kMainnetStreamHost : kTestnetStreamHost);
    if (api == API::InverseContract)
        address.append("/inverse");
    else
        address.append(mode == Mode::WebsocketPublic ? "/usdt_public" : "/usdt_private");
    return address;
}

std::expected<std::string, vx_core::utils::Error> rest_host(Environment environment) {
    return base_url(API::LinearContract, environment, Mode::Rest);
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
