#include "bybit/common/api.hpp"

#include <array>

#include "vx_core/client/uri_builder.hpp"

namespace vx_exchanges::bybit {

namespace {

struct Names {
    std::string_view text;
    std::string_view debug;
};

constexpr std::array<Names, 11> kNames{{
    {"account_asset", "AccountAsset"},
    {"inverse_contract", "InverseContract"},
    {"linear_contract", "LinearContract"},
    {"spot", "Spot"},
    {"v3", "V3"},
    {"linear_copy_trade", "LinearCopyTrade"},
    {"v5", "V5"},
    {"spot_v5", "SpotV5"},
    {"linear_v5", "LinearV5"},
    {"inverse_v5", "InverseV5"},
    {"option_v5", "OptionV5"},
}};

// Per family and kind: [mainnet, testnet]; empty where there is no address.
struct Addresses {
    std::array<std::array<std::string_view, 2>, 3> by_mode;
};

constexpr std::string_view kNone{};

constexpr std::array<Addresses, 11> kAddresses{{
    // AccountAsset
    {{{{kNone, kNone}, {kNone, kNone}, {kNone, kNone}}}},
    // InverseContract
    {{{{kNone, kNone}, {kNone, kNone}, {kNone, kNone}}}},
    // LinearContract
    {{{{kMainnetRestHost, kTestnetRestHost},
       {"stream.bybit.com/realtime_public", "stream-testnet.bybit.com/realtime_public"},
       {"stream.bybit.com/realtime_private", "stream-testnet.bybit.com/realtime_private"}}}},
    // Spot
    {{{{kMainnetRestHost, kTestnetRestHost},
       {"stream.bybit.com/spot/quote/ws/v1", "stream-testnet.bybit.com/spot/quote/ws/v1"},
       {"stream.bybit.com/spot/ws", "stream-testnet.bybit.com/spot/ws"}}}},
    // V3
    {{{{kMainnetRestHost, kTestnetRestHost}, {kNone, kNone}, {kNone, kNone}}}},
    // LinearCopyTrade
    {{{{kNone, kNone},
       {kNone, kNone},
       {"stream.bybit.com/realtime_private", "stream-testnet.bybit.com/realtime_private"}}}},
    // V5
    {{{{kMainnetRestHost, kTestnetRestHost}, {kNone, kNone}, {kNone, kNone}}}},
    // SpotV5
    {{{{kMainnetRestHost, kTestnetRestHost},
       {"stream.bybit.com/v5/public/spot", "stream-testnet.bybit.com/v5/public/spot"},
       {"stream.bybit.com/v5/private", "stream-testnet.bybit.com/v5/private"}}}},
    // LinearV5
    {{{{kMainnetRestHost, kTestnetRestHost},
       {"stream.bybit.com/v5/public/linear", "stream-testnet.bybit.com/v5/public/linear"},
       {"stream.bybit.com/v5/private", "stream-testnet.bybit.com/v5/private"}}}},
    // InverseV5
    {{{{kMainnetRestHost, kTestnetRestHost},
       {"stream.bybit.com/v5/public/inverse", "stream-testnet.bybit.com/v5/public/inverse"},
       {"stream.bybit.com/v5/private", "stream-testnet.bybit.com/v5/private"}}}},
    // OptionV5
    {{{{kMainnetRestHost, kTestnetRestHost},
       {"stream.bybit.com/v5/public/option", "stream-testnet.bybit.com/v5/public/option"},
       {"stream.bybit.com/v5/private", "stream-testnet.bybit.com/v5/private"}}}},
}};

} // namespace

std::string to_string(API api) { return "bybit-" + std::string(kNames[static_cast<std::size_t>(api)].text); }

std::string_view debug_string(API api) noexcept { return kNames[static_cast<std::size_t>(api)].debug; }

bool signs_with_headers(API api) noexcept {
    switch (api) {
    case API::V3:
    case API::V5:
    case API::SpotV5:
    case API::LinearV5:
    case API::InverseV5:
    case API::OptionV5: return true;
    default: return false;
    }
}

std::expected<std::string_view, vx_core::utils::Error> base_url(API api, Environment environment, Mode mode) {
    // The environment is looked at first: Demo is refused for every family.
    std::size_t env = 0;
    switch (environment) {
    case Environment::Mainnet: env = 0; break;
    case Environment::Testnet: env = 1; break;
    default:
        return std::unexpected(vx_core::utils::Error("not implemented: Demo environment is not supported on Bybit"));
    }
    const std::string_view address =
        kAddresses[static_cast<std::size_t>(api)].by_mode[static_cast<std::size_t>(mode)][env];
    if (address.empty())
        return std::unexpected(vx_core::utils::Error("not yet implemented"));
    return address;
}

std::string get_api_name(API api, Mode mode) { return to_string(api) + "-" + std::string(to_string(mode)); }

std::expected<std::string, vx_core::utils::Error> get_cache_key(API api, Environment environment, Mode mode,
                                                                std::string_view suffix) {
    auto address = base_url(api, environment, mode);
    if (!address)
        return std::unexpected(std::move(address.error()));
    std::string key = get_api_name(api, mode);
    key.append("_").append(*address).append("_").append(suffix);
    return key;
}

std::string get_symbol_from_topic(std::string topic) {
    const std::size_t dot = topic.rfind('.');
    if (dot == std::string::npos)
        return topic;
    return topic.substr(dot + 1);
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

} // namespace vx_exchanges::bybit
