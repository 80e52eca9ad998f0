#pragma once

// KuCoin's coin-margined futures REST client (market KucoinInverse): orders
// sized in contracts, cancels, open orders, the account overview, contracts
// and funding rates; order-book snapshots are refused.
// https://www.kucoin.com/docs/rest/futures-trading/orders/place-order

#include <string_view>

#include "kucoin/common/futures_rest.hpp"

namespace vx_exchanges::kucoin::inverse::rest::client {

inline constexpr std::string_view kLogTarget = "vx_exchanges::kucoin::inverse::rest::client";

struct Market {
    static const kucoin::rest::FuturesMarket& market() noexcept;
};

using Client = kucoin::rest::FuturesMarketClient<Market>;

} // namespace vx_exchanges::kucoin::inverse::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::FuturesState, vx_exchanges::kucoin::inverse::rest::client::Market>>;
extern template class vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::FuturesState, vx_exchanges::kucoin::inverse::rest::client::Market>;
