#pragma once

// Gate.io's spot REST client (market GateIoSpot): orders on the unified
// account, or the spot account in classic mode, amendments, cancellations,
// open orders, the balance of that account,
// currency pairs and the order-book snapshot, behind the venue interface and
// the unified one. Positions are not offered on spot.
// https://www.gate.io/docs/developers/apiv4/en/#spot

#include <string_view>

#include "gateio/common/spot_rest.hpp"

namespace vx_exchanges::gateio::spot::rest::client {

inline constexpr std::string_view kLogTarget = "vx_exchanges::gateio::spot::rest::client";

struct SpotMarket {
    static const gateio::rest::SpotMarket& market() noexcept;
};

using Client = gateio::rest::SpotMarketClient<SpotMarket>;

} // namespace vx_exchanges::gateio::spot::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::SpotState, vx_exchanges::gateio::spot::rest::client::SpotMarket>>;
extern template class vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::SpotState, vx_exchanges::gateio::spot::rest::client::SpotMarket>;
