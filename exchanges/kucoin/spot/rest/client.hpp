#pragma once

// KuCoin's spot REST client (market KucoinSpot): spot orders on the
// high-frequency family (a margin order when the extra parameters ask for
// borrowing or the margin trade type), cancels, open orders, trade-account
// balances, symbols and order-book snapshots.
// https://www.kucoin.com/docs-new/api-3470188

#include <string_view>

#include "kucoin/common/spot_rest.hpp"

namespace vx_exchanges::kucoin::spot::rest::client {

inline constexpr std::string_view kLogTarget = "vx_exchanges::kucoin::spot::rest::client";

struct Market {
    static const kucoin::rest::SpotMarket& market() noexcept;
};

using Client = kucoin::rest::SpotMarketClient<Market>;

} // namespace vx_exchanges::kucoin::spot::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::SpotState, vx_exchanges::kucoin::spot::rest::client::Market>>;
extern template class vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::SpotState, vx_exchanges::kucoin::spot::rest::client::Market>;
