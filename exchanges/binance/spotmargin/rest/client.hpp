#pragma once

// Binance's cross-margin REST client (market BinanceSpotMargin): margin
// orders checked against the symbol's filters (every order borrows as
// needed, "sideEffectType" MARGIN_BUY, unless the caller says otherwise),
// cancellation, open orders, wallet balances, symbol information and the
// depth snapshot, behind the venue interface and the unified one. It reads
// the spot exchange information and shares its cache entry with the spot
// client. Amending orders and positions are not offered.
// https://developers.binance.com/docs/margin_trading/trade

#include <optional>
#include <string_view>

#include "binance/common/rest_client.hpp"
#include "binance/spotmargin/rest/models.hpp"

namespace vx_exchanges::binance::spotmargin::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using binance::rest::RequestLimits;
using binance::rest::RestConfig;
template <typename T>
using Result = binance::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::binance::spotmargin::rest::client";
inline constexpr std::string_view kListenTokenPath = "/sapi/v1/userListenToken";

struct MarginMarket {
    using CreateOrderResult = models::CreateOrderResult;
    using CancelOrderResult = models::CancelOrderResult;
    using GetOrderResult = models::GetOrderResult;
    // BinanceSpotMargin, /sapi/v1/margin/order, /sapi/v1/margin/openOrders.
    static const binance::rest::Market& market() noexcept;
    // The pair only; extra parameters are not sent.
    static Result<kit::Query> open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                                const std::optional<ent::order::ExtraParams>& params);
};

using Client = binance::rest::MarketClient<MarginMarket>;

} // namespace vx_exchanges::binance::spotmargin::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::binance::rest::MarketClient<vx_exchanges::binance::spotmargin::rest::client::MarginMarket>>;
extern template class vx_exchanges::binance::rest::MarketClient<
    vx_exchanges::binance::spotmargin::rest::client::MarginMarket>;
