#include "kucoin/common/api.hpp"

#include <fmt/format.h>

#include "kit/request_uri.hpp"

namespace vx_exchanges::kucoin {

std::string_view family_text(API api) noexcept {
    switch (api) {
    case API::InverseContract: return "inverse_contract";
    case API::LinearContract: return "linear_contract";
    case API::Spot: return "spot";
    }
    return "spot";
}

std::string to_string(API api) { return fmt::format("kucoin-{}", family_text(api)); }

std::string_view debug_string(API api) noexcept {
    switch (api) {
    case API::InverseContract: return "InverseContract";
    case API::LinearContract: return "LinearContract";
    case API::Spot: return "Spot";
    }
    return "Spot";
}

std::string_view base_url(API api, Environment environment, Mode /*mode*/) noexcept {
    const bool sandbox = environment != Environment::Mainnet;
    if (api == API::Spot)
        return sandbox ? kSpotSandboxHost : kSpotHost;
    return sandbox ? kFuturesSandboxHost : kFuturesHost;
}

std::string get_api_name(API api, Mode mode) { return fmt::format("{}-{}", to_string(api), to_string(mode)); }

std::string get_cache_key(API api, Environment environment, Mode mode, std::string_view name) {
    return fmt::format("{}_{}_{}", base_url(api, environment, mode), family_text(api), name);
}

std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(std::string_view host, std::string_view path,
                                                                     const std::map<std::string, std::string>& params,
                                                                     bool include_query) {
    if (!include_query || params.empty())
        return kit::request_uri(host, path);
    return kit::request_uri(host, path, params);
}

} // namespace vx_exchanges::kucoin
