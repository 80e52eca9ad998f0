#pragma once

// Gate.io's spot-margin REST client (market GateIoSpotMargin): the spot
// client's operations on the unified account, every order borrowing
// what it lacks (auto_borrow).
// https://www.gate.io/docs/developers/apiv4/en/#margin

#include <string_view>

#include "gateio/common/spot_rest.hpp"

namespace vx_exchanges::gateio::spotmargin::rest::client {

inline constexpr std::string_view kLogTarget = "vx_exchanges::gateio::spotmargin::rest::client";

struct SpotMarginMarket {
    static const gateio::rest::SpotMarket& market() noexcept;
};

using Client = gateio::rest::SpotMarketClient<SpotMarginMarket>;

} // namespace vx_exchanges::gateio::spotmargin::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::SpotState, vx_exchanges::gateio::spotmargin::rest::client::SpotMarginMarket>>;
extern template class vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::SpotState, vx_exchanges::gateio::spotmargin::rest::client::SpotMarginMarket>;
