#pragma once

// Gate.io's BTC-settled futures REST client (market GateIoInverse): plain and
// trigger orders sized in whole contracts, amendments, cancels, open orders,
// positions, the futures-account balance and the contracts' symbol information,
// behind the venue interface and the unified one (the shared futures shape).
// https://www.gate.io/docs/developers/apiv4/en/#futures

#include <string_view>

#include "gateio/common/futures_rest.hpp"

namespace vx_exchanges::gateio::inverse::rest::models {

// The records of this market's replies, under the names the market uses.
using Position = gateio::models::FuturesPosition;
// The cross-margin account (GET /unified/accounts) and its currencies.
using MarginAccountBalanceResultResponse = gateio::spot::rest::models::BalanceResultResponse;
using BalanceInfoResult = gateio::spot::rest::models::BalanceInfoResult;
// The futures account the wallet reads (GET /futures/btc/accounts).
using BalanceResultResponse = gateio::models::FuturesAccount;
using BalanceHistory = gateio::models::BalanceHistory;

} // namespace vx_exchanges::gateio::inverse::rest::models

namespace vx_exchanges::gateio::inverse::rest::client {

inline constexpr std::string_view kLogTarget = "vx_exchanges::gateio::inverse::rest::client";

struct InverseMarket {
    static const gateio::rest::FuturesMarket& market() noexcept;
};

using Client = gateio::rest::FuturesMarketClient<InverseMarket>;

} // namespace vx_exchanges::gateio::inverse::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::FuturesState, vx_exchanges::gateio::inverse::rest::client::InverseMarket>>;
extern template class vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::FuturesState, vx_exchanges::gateio::inverse::rest::client::InverseMarket>;
