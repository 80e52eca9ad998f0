#include "binance/spot/rest/client.hpp"

#include <array>
#include <map>

#include <fmt/format.h>

#include "kit/text_params.hpp"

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
    kOrderExtraKeys,
    false};

} // namespace

const binance::rest::Market& SpotMarket::market() noexcept { return kMarket; }

// GET /api/v3/openOrders
Result<kit::Query> SpotMarket::open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                                 const std::optional<ent::order::ExtraParams>& params) {
    kit::Query query;
    if (symbol)
        query["symbol"] = symbol->base + symbol->quote;
    if (!params)
        return query;
    // In key order, so the same parameters always report the same failure.
    const std::map<std::string, std::string> ordered(params->begin(), params->end());
    for (const auto& [key, value] : ordered) {
        if (key == "orderId" || key == "startTime" || key == "endTime" || key == "orderLinkId") {
            query[key] = value;
        } else if (key == "limit") {
            const auto limit = kit::parse_u64(value);
            if (!limit)
                return std::unexpected(Error(fmt::format("Unable to parse limit value: {}, error: {}",
                                                         kit::quoted(value), kit::quoted(limit.error()))));
            if (*limit == 0 || *limit > 1000)
                return std::unexpected(Error("Invalid limit request params input, only 1 to 1000 are valid!"));
            query[key] = value;
        }
    }
    return query;
}

} // namespace vx_exchanges::binance::spot::rest::client
