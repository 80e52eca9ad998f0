#pragma once

// KuCoin's spot-margin REST client (market KucoinSpotMargin): cross-margin
// orders on the high-frequency margin family that borrow as needed, cancels,
// open orders, trade-account balances, symbols and order-book snapshots.
// https://www.kucoin.com/docs-new/api-3470204

#include <string_view>

#include "kucoin/common/spot_rest.hpp"

namespace vx_exchanges::kucoin::spotmargin::rest::client {

inline constexpr std::string_view kLogTarget = "vx_exchanges::kucoin::spotmargin::rest::client";

struct Market {
    static const kucoin::rest::SpotMarket& market() noexcept;
};

using Client = kucoin::rest::SpotMarketClient<Market>;

} // namespace vx_exchanges::kucoin::spotmargin::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::SpotState, vx_exchanges::kucoin::spotmargin::rest::client::Market>>;
extern template class vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::SpotState, vx_exchanges::kucoin::spotmargin::rest::client::Market>;
