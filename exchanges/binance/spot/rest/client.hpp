#pragma once

// Binance's spot REST client (market BinanceSpot): orders checked against
// the symbol's filters, cancellation, open orders, wallet balances, symbol
// information and the depth snapshot, behind the venue interface and the
// unified one. Amending orders and positions are not offered on spot.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints

#include <optional>
#include <string_view>

#include "binance/common/rest_client.hpp"
#include "binance/spot/rest/models.hpp"

namespace vx_exchanges::binance::spot::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using binance::rest::RequestLimits;
using binance::rest::RestConfig;
template <typename T>
using Result = binance::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::binance::spot::rest::client";

struct SpotMarket {
    using CreateOrderResult = models::CreateOrderResult;
    using CancelOrderResult = models::CancelOrderResult;
    using GetOrderResult = models::GetOrderResult;
    // BinanceSpot, /api/v3/order, /api/v3/openOrders.
    static const binance::rest::Market& market() noexcept;
    // The pair, and "orderId", "startTime", "endTime", "orderLinkId" and
    // "limit" (1 to 1000, checked) of the extra parameters; the rest are dropped.
    static Result<kit::Query> open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                                const std::optional<ent::order::ExtraParams>& params);
};

using Client = binance::rest::MarketClient<SpotMarket>;

} // namespace vx_exchanges::binance::spot::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::binance::rest::MarketClient<vx_exchanges::binance::spot::rest::client::SpotMarket>>;
extern template class vx_exchanges::binance::rest::MarketClient<vx_exchanges::binance::spot::rest::client::SpotMarket>;
