#include "paradigm/common/api.hpp"

#include "kit/signed_query.hpp"

namespace vx_exchanges::paradigm {

std::string to_string(API) { return "paradigm-future_spread_dashboard"; }

std::string_view debug_string(API) { return "FutureSpreadDashboard"; }

std::expected<std::string_view, vx_core::utils::Error> base_url(API, Environment environment, Mode mode) {
    if (environment != Environment::Mainnet && environment != Environment::Testnet)
        return std::unexpected(
            vx_core::utils::Error("not implemented: Demo environment is not supported on Paradigm"));
    const bool mainnet = environment == Environment::Mainnet;
    if (mode == Mode::Rest)
        return mainnet ? kMainnetRestHost : kTestnetRestHost;
    return mainnet ? kMainnetStreamHost : kTestnetStreamHost;
}

std::string get_api_name(API api, Mode mode) {
    std::string name = to_string(api);
    name.append("-").append(to_string(mode));
    return name;
}

std::expected<std::string, vx_core::utils::Error> get_cache_key(Environment environment, Mode mode,
                                                                std::string_view suffix) {
    auto host = base_url(API::FutureSpreadDashboard, environment, mode);
    if (!host)
        return std::unexpected(std::move(host.error()));
    std::string key(*host);
    key.append("_").append(suffix);
    return key;
}

std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(
    std::string_view host, std::string_view path, const std::optional<std::map<std::string, std::string>>& params) {
    return kit::signed_query_uri(host, path, params.value_or(kit::Query{}), nullptr, {});
}

} // namespace vx_exchanges::paradigm
