#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"

#include <array>
#include <utility>

namespace vx_core::domain::exchanges::entities::order {

namespace {

using T = TimeInForce;

constexpr std::array<std::string_view, 5> kTimeInForceNames{"GTC", "IOC", "FOK", "PostOnly", "UNKNOWN"};

constexpr std::pair<std::string_view, T> kTimeInForceReaderNames[] = {
    {"GTC", T::GTC},       {"gtc", T::GTC},           {"GoodTillCancel", T::GTC},
    {"GOOD_TILL_CANCELED", T::GTC},
    {"IOC", T::IOC},       {"ioc", T::IOC},           {"ImmediateOrCancel", T::IOC},
    {"IMMEDIATE_OR_CANCEL", T::IOC},
    {"FOK", T::FOK},       {"fok", T::FOK},           {"FillOrKill", T::FOK},
    {"PostOnly", T::PostOnly}, {"postonly", T::PostOnly}, {"GTX", T::PostOnly}, {"poc", T::PostOnly},
    {"UNKNOWN", T::UNKNOWN}, {"unknown", T::UNKNOWN},
};

} // namespace

std::string_view to_string(TimeInForce tif) noexcept { return kTimeInForceNames[static_cast<std::size_t>(tif)]; }

std::string_view to_exchange_format(TimeInForce tif, Exchange exchange) noexcept {
    switch (exchange) {
    case Exchange::BinanceSpot:
    case Exchange::BinanceLinear:
    case Exchange::BinanceInverse:
        if (tif == T::PostOnly)
            return "GTX";
        break;
    case Exchange::ParadigmFutureSpreadDashboard:
        // Paradigm has no post-only time in force; the order rests as good-till-cancelled.
        if (tif == T::GTC || tif == T::PostOnly)
            return "GOOD_TILL_CANCELED";
        if (tif == T::IOC)
            return "IMMEDIATE_OR_CANCEL";
        break;
    default: break;
    }
    return to_string(tif);
}

std::span<const std::string_view> time_in_force_variant_names() noexcept { return kTimeInForceNames; }

std::optional<TimeInForce> time_in_force_from_name(std::string_view name) noexcept {
    for (const auto& [reader_name, tif] : kTimeInForceReaderNames) {
        if (reader_name == name)
            return tif;
    }
    return std::nullopt;
}

} // namespace vx_core::domain::exchanges::entities::order
