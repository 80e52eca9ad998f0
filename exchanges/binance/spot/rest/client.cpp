#include "binance/spot/rest/client.hpp"

#include <array>


template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::binance::rest::MarketClient<vx_exchanges::binance::spot::rest::client::SpotMarket>>;
template class vx_exchanges::binance::rest::MarketClient<vx_exchanges::binance::spot::rest::client::SpotMarket>;

namespace vx_exchanges::binance::spot::rest::client {

namespace {

using vx_core::utils::Error;

constexpr std::array<std::string_view, 7> kOrderExtraKeys{"stopPrice",   "strategyId",    "icebergQty",
                                                          "strategyType", "quoteOrderQty", "trailingDelta",
                                                          "newOrderRespType"};

constexpr binance::rest::Market kMarket{
    {API::Spot, ent::Exchange::BinanceSpot, kLogTarget, binance::rest::kExchangeInfoPath, "symbol_info"},
    "/api/v3/order",
    "/api/v3/openOrders",
    "/api/v3/myTrades",
    kOrderExtraKeys,
    false,
    false,
    true};

} // namespace

const binance::rest::Market& SpotMarket::market() noexcept { return kMarket; }

// GET /api/v3/openOrders
Result<kit::Query> SpotMarket::open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                                 const std::optional<ent::order::ExtraParams>& params) {
    kit::Query query;
    if (symbol)
        query["symbol"] = symbol->base + symbol->quote;
    if (auto put = binance::rest::put_open_order_filters(query, params); !put)
        return std::unexpected(std::move(put.error()));
    return query;
}

} // namespace vx_exchanges::binance::spot::rest::client
