#include "gateio/common/api.hpp"

#include <array>
#include <utility>

#include "vx_core/client/host_override.hpp"
#include "vx_core/client/uri_builder.hpp"

namespace vx_exchanges::gateio {

namespace {

using vx_core::utils::Error;

constexpr std::array<std::string_view, 4> kFamilies{"inverse_contract", "linear_contract", "spot", "option"};
constexpr std::array<std::string_view, 4> kNames{"InverseContract", "LinearContract", "Spot", "Option"};

} // namespace

std::string_view family_text(API api) noexcept { return kFamilies[static_cast<std::size_t>(api)]; }

std::string to_string(API api) { return "gateio-" + std::string(family_text(api)); }

std::string_view debug_string(API api) noexcept { return kNames[static_cast<std::size_t>(api)]; }

// https://www.gate.io/docs/developers/apiv4/en/#api-overview
// https://www.gate.io/docs/developers/futures/ws/en/ and .../options/ws/en/
std::expected<std::string_view, Error> base_url(API api, Environment environment, Mode mode) {
    if (environment != Environment::Mainnet && environment != Environment::Testnet)
        return std::unexpected(Error("not implemented: Demo environment is not supported on GateIO"));
    const bool mainnet = environment == Environment::Mainnet;
    if (mode == Mode::Rest) {
        if (!mainnet)
            return kTestnetRestHost;
        return api == API::Spot ? kSpotRestHost : kFuturesRestHost;
    }
    switch (api) {
    case API::Spot:
        // The test network's spot stream, as Gate.io's spot stream page lists it.
        return mainnet ? std::string_view("api.gateio.ws/ws/v4/") : std::string_view("ws-testnet.gate.com/v4/ws/spot");
    case API::LinearContract:
        return mainnet ? std::string_view("fx-ws.gateio.ws/v4/ws/usdt") : std::string_view("ws-testnet.gate.com/v4/ws/futures/usdt");
    case API::InverseContract:
        return mainnet ? std::string_view("fx-ws.gateio.ws/v4/ws/btc") : std::string_view("fx-ws-testnet.gateio.ws/v4/ws/btc");
    case API::Option:
        return mainnet ? std::string_view("op-ws.gateio.live/v4/ws") : std::string_view("op-ws-testnet.gateio.live/v4/ws/");
    }
    return std::unexpected(Error("not implemented: unknown GateIO API family"));
}

std::string get_api_name(API api, Mode mode) { return to_string(api) + "-" + std::string(to_string(mode)); }

std::expected<std::string, Error> get_cache_key(API api, Environment environment, Mode mode,
                                                vx_core::domain::exchanges::entities::Exchange market,
                                                std::string_view name) {
    const auto host = base_url(api, environment, mode);
    if (!host)
        return std::unexpected(host.error());
    std::string key(*host);
    key.append("_").append(vx_core::domain::exchanges::entities::to_string(market)).append("_").append(name);
    return key;
}

std::expected<vx_core::client::Uri, Error> build_uri(std::string_view host, std::string_view path,
                                                     const std::map<std::string, std::string>& params) {
    auto builder = vx_core::client::uri_builder::UriBuilder::from_path(path);
    for (const auto& [key, value] : params)
        builder.add_kv(key, value);
    return std::move(builder).build_uri(vx_core::client::host_override(host), true);
}

std::string get_symbol_from_subscription(std::string_view name) {
    const auto split = name.find('_');
    return split == std::string_view::npos ? std::string() : std::string(name.substr(split + 1));
}

// https://www.gate.io/docs/developers/apiv4/ws/en/#candlesticks-channel
std::expected<vx_core::domain::exchanges::entities::market::Interval, Error> derive_candle_interval(
    std::string_view name) {
    using vx_core::domain::exchanges::entities::market::Interval;
    const auto split = name.find('_');
    if (split == std::string_view::npos)
        return std::unexpected(Error("Invalid subscription"));
    static constexpr std::pair<std::string_view, Interval> kIntervals[] = {
        {"1m", Interval::OneMinute},  {"5m", Interval::FiveMinute}, {"15m", Interval::FifteenMinute},
        {"30m", Interval::ThirtyMinute}, {"1h", Interval::OneHour}, {"4h", Interval::FourHour},
        {"1d", Interval::OneDay},     {"7d", Interval::OneWeek},
    };
    const std::string_view interval = name.substr(0, split);
    for (const auto& [text, value] : kIntervals) {
        if (text == interval)
            return value;
    }
    if (interval == "8h")
        return std::unexpected(Error("not yet implemented: 8h interval is not supported yet on GateIO"));
    return std::unexpected(Error("internal error: entered unreachable code: Invalid interval"));
}

} // namespace vx_exchanges::gateio
