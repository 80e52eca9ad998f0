#include "okx/common/api.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace vx_exchanges::okx {

namespace {

using vx_core::utils::Error;
using Interval = vx_core::domain::exchanges::entities::market::Interval;

constexpr std::array<std::pair<std::string_view, Interval>, 20> kCandleChannels{{
    {"candle1m", Interval::OneMinute},     {"candle3m", Interval::ThreeMinute}, {"candle5m", Interval::FiveMinute},
    {"candle15m", Interval::FifteenMinute}, {"candle30m", Interval::ThirtyMinute}, {"candle1H", Interval::OneHour},
    {"candle2H", Interval::TwoHour},       {"candle4H", Interval::FourHour},    {"candle6H", Interval::SixHour},
    {"candle6Hutc", Interval::SixHour},    {"candle12H", Interval::TwelveHour}, {"candle12Hutc", Interval::TwelveHour},
    {"candle1D", Interval::OneDay},        {"candle1Dutc", Interval::OneDay},   {"candle1W", Interval::OneWeek},
    {"candle1Wutc", Interval::OneWeek},    {"candle1M", Interval::OneMonth},    {"candle1Mutc", Interval::OneMonth},
    {"candle3D", Interval::ThreeDay},      {"candle3Dutc", Interval::ThreeDay},
}};

} // namespace

std::string to_string(API api) {
    switch (api) {
    case API::InverseContract: return "okx-inverse_contract";
    case API::LinearContract: return "okx-linear_contract";
    case API::Spot: return "okx-spot";
    case API::Option: return "okx-option";
    }
    return "okx-spot";
}

std::string_view debug_string(API api) noexcept {
    switch (api) {
    case API::InverseContract: return "InverseContract";
    case API::LinearContract: return "LinearContract";
    case API::Spot: return "Spot";
    case API::Option: return "Option";
    }
    return "Spot";
}

std::expected<std::string_view, Error> base_url(API /*api*/, Environment environment, Mode mode) {
    // Constant texts, so the views outlive every caller.
    switch (mode) {
    case Mode::Rest: return environment == Environment::Mainnet ? kMainnetRestHost : kGeneralRestHost;
    case Mode::WebsocketPublic:
        if (environment == Environment::Mainnet)
            return "wsaws.okx.com:8443/ws/v5/public";
        if (environment == Environment::Demo)
            return "wspap.okx.com:8443/ws/v5/public?brokerId=9999";
        break;
    case Mode::WebsocketPrivate:
        if (environment == Environment::Mainnet)
            return "wsaws.okx.com:8443/ws/v5/private";
        if (environment == Environment::Demo)
            return "wspap.okx.com:8443/ws/v5/private?brokerId=9999";
        break;
    }
    return std::unexpected(Error(std::string(kTestnetRefused)));
}

std::expected<std::string_view, Error> business_url(Environment environment) {
    if (environment == Environment::Mainnet)
        return "wsaws.okx.com:8443/ws/v5/business";
    if (environment == Environment::Demo)
        return "wspap.okx.com:8443/ws/v5/business?brokerId=9999";
    return std::unexpected(Error(std::string(kTestnetRefused)));
}

std::expected<std::string, Error> get_cache_key(API api, Environment environment, Mode mode, std::string_view suffix) {
    auto host = base_url(api, environment, mode);
    if (!host)
        return std::unexpected(std::move(host.error()));
    return fmt::format("{}_{}_{}", *host, to_string(api), suffix);
}

std::expected<std::string_view, Error> env_to_header_value(Environment environment) {
    switch (environment) {
    case Environment::Mainnet: return "0";
    case Environment::Demo: return "1";
    case Environment::Testnet: break;
    }
    return std::unexpected(Error(std::string(kTestnetRefused)));
}

std::string get_api_name(API api, Mode mode) { return fmt::format("{}-{}", to_string(api), to_string(mode)); }

std::expected<void, Error> validate_client_order_id(std::string_view id) {
    bool valid = !id.empty() && id.size() <= 32;
    for (const char c : id)
        valid = valid && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    if (!valid)
        return std::unexpected(Error("ClientOrderId can only exists a combination of case-sensitive alphanumerics, "
                                     "all numbers, or all letters of up to 32 characters."));
    return {};
}

std::expected<Interval, Error> derive_candle_interval(std::string_view channel) {
    for (const auto& [name, interval] : kCandleChannels) {
        if (name == channel)
            return interval;
    }
    return std::unexpected(Error(fmt::format("Invalid topic: {}", channel)));
}

} // namespace vx_exchanges::okx
