#pragma once

// KuCoin's USDT-margined futures REST client (market KucoinLinear): orders whose
// quantity in the base asset is sent as whole contracts, cancels, open orders,
// the account overview, contracts, order-book snapshots and funding rates.
// https://www.kucoin.com/docs/rest/futures-trading/orders/place-order

#include <string_view>

#include "kucoin/common/futures_rest.hpp"

namespace vx_exchanges::kucoin::linear::rest::client {

inline constexpr std::string_view kLogTarget = "vx_exchanges::kucoin::linear::rest::client";

struct Market {
    static const kucoin::rest::FuturesMarket& market() noexcept;
};

using Client = kucoin::rest::FuturesMarketClient<Market>;

} // namespace vx_exchanges::kucoin::linear::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::FuturesState, vx_exchanges::kucoin::linear::rest::client::Market>>;
extern template class vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::FuturesState, vx_exchanges::kucoin::linear::rest::client::Market>;
