#pragma once

// Gate.io's BTC-settled futures REST client (market GateIoInverse): plain and
// trigger orders sized in whole contracts, amendments, cancels, open orders,
// positions, the cross-margin balance and the contracts' symbol information,
// behind the venue interface and the unified one (the shared futures shape).
// https://www.gate.io/docs/developers/apiv4/en/#futures

#include <string_view>

#include "gateio/common/futures_rest.hpp"

namespace vx_exchanges::gateio::inverse::rest::client {

inline constexpr std::string_view kLogTarget = "vx_exchanges::gateio::inverse::rest::client";

struct InverseMarket {
    static const gateio::rest::FuturesMarket& market() noexcept;
};

using Client = gateio::rest::FuturesMarketClient<InverseMarket>;

} // namespace vx_exchanges::gateio::inverse::rest::client

extern template class vx_exchanges::gateio::rest::FuturesMarketClient<vx_exchanges::gateio::inverse::rest::client::InverseMarket>;
