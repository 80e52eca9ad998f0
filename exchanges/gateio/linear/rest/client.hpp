#pragma once

// Gate.io's USDT-settled futures REST client (market GateIoLinear): plain and
// trigger orders sized in whole contracts, amendments, cancels, open orders,
// positions, the cross-margin balance and the contracts' symbol information,
// behind the venue interface and the unified one (the shared futures shape).
// https://www.gate.io/docs/developers/apiv4/en/#futures

#include <string_view>

#include "gateio/common/futures_rest.hpp"

namespace vx_exchanges::gateio::linear::rest::models {

// The records of this market's replies, under the names the market uses.
using Position = gateio::models::FuturesPosition;
// The cross-margin account (GET /unified/accounts) and its currencies.
using MarginAccountBalanceResultResponse = gateio::spot::rest::models::BalanceResultResponse;
using BalanceInfoResult = gateio::spot::rest::models::BalanceInfoResult;

} // namespace vx_exchanges::gateio::linear::rest::models

namespace vx_exchanges::gateio::linear::rest::client {

inline constexpr std::string_view kLogTarget = "vx_exchanges::gateio::linear::rest::client";

struct LinearMarket {
    static const gateio::rest::FuturesMarket& market() noexcept;
};

using Client = gateio::rest::FuturesMarketClient<LinearMarket>;

} // namespace vx_exchanges::gateio::linear::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::FuturesState, vx_exchanges::gateio::linear::rest::client::LinearMarket>>;
extern template class vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::FuturesState, vx_exchanges::gateio::linear::rest::client::LinearMarket>;
