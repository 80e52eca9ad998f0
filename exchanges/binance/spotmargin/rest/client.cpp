#include "binance/spotmargin/rest/client.hpp"

#include <array>

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::binance::rest::MarketClient<vx_exchanges::binance::spotmargin::rest::client::MarginMarket>>;
template class vx_exchanges::binance::rest::MarketClient<vx_exchanges::binance::spotmargin::rest::client::MarginMarket>;

namespace vx_exchanges::binance::spotmargin::rest::client {

namespace {

constexpr std::array<std::string_view, 7> kOrderExtraKeys{"stopPrice",        "icebergQty",        "quoteOrderQty",
                                                          "sideEffectType",   "newOrderRespType",  "autoRepayAtCancel",
                                                          "selfTradePreventionMode"};

// The spot exchange information, under the spot client's cache entry.
constexpr binance::rest::Market kMarket{
    {API::Spot, ent::Exchange::BinanceSpotMargin, kLogTarget, binance::rest::kExchangeInfoPath, "symbol_info"},
    "/sapi/v1/margin/order",
    "/sapi/v1/margin/openOrders",
    "/sapi/v1/margin/myTrades",
    kOrderExtraKeys,
    true,
    true};

} // namespace

const binance::rest::Market& MarginMarket::market() noexcept { return kMarket; }

// GET /sapi/v1/margin/openOrders
Result<kit::Query> MarginMarket::open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                                   const std::optional<ent::order::ExtraParams>&) {
    kit::Query query;
    if (symbol)
        query["symbol"] = symbol->base + symbol->quote;
    return query;
}

} // namespace vx_exchanges::binance::spotmargin::rest::client
