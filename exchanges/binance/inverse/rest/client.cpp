#include "binance/inverse/rest/client.hpp"

#include <fmt/format.h>

#include "kit/contracts.hpp"
#include "vx_core/utils/float_text.hpp"

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::binance::rest::DerivativesClient<vx_exchanges::binance::inverse::rest::client::InverseMarket>>;
template class vx_exchanges::binance::rest::DerivativesClient<vx_exchanges::binance::inverse::rest::client::InverseMarket>;

namespace vx_exchanges::binance::inverse::rest::client {

namespace {

using vx_core::utils::Error;
using vx_core::utils::debug_float;
using Kind = ent::order::OrderType::Kind;

// The testnet serves USD-M and COIN-M from one host, so the cache key names
// the market: the two exchange-information records must not meet.
constexpr binance::rest::DerivativesMarket kMarket{
    {API::InverseContract, ent::Exchange::BinanceInverse, kLogTarget, "/dapi/v1/exchangeInfo", "dapi_symbol_info"},
    "/dapi/v1/order",
    "/dapi/v1/allOpenOrders",
    "/dapi/v1/openOrders",
    "/dapi/v1/positionRisk",
    "/dapi/v1/account",
    "",
    "/dapi/v1/premiumIndex",
    "/dapi/v1/listenKey",
    vx_core::log::Level::Debug,
    "newClientOrderId",
    "Unable to parse order: "};

std::string params_debug(const kit::Query& params) {
    std::string out = "{";
    for (const auto& [key, value] : params) {
        if (out.size() > 1)
            out += ", ";
        out += fmt::format("{:?}: {:?}", key, value);
    }
    return out + "}";
}

} // namespace

Error unknown_contract(const std::string& symbol) {
    return Error(fmt::format("Cannot find symbol info for {} in exchange BinanceInverse", symbol));
}

const binance::rest::DerivativesMarket& InverseMarket::market() noexcept { return kMarket; }

// POST /dapi/v1/order, POST /dapi/v1/algoOrder
Result<kit::Query> InverseMarket::order_params(const ent::order::OrderRequest& request, const SymbolData& data) {
    const auto filters = binance::models::futures::summarize(data.symbol_filters);
    if (filters.price == nullptr)
        return std::unexpected(Error("no min_price"));
    if (filters.lot_size == nullptr)
        return std::unexpected(Error("no min_qty"));
    if (filters.market_lot_size == nullptr)
        return std::unexpected(Error("no market_min_qty"));
    const auto& lot = *filters.lot_size;
    const auto& market_lot = *filters.market_lot_size;
    const Kind kind = request.order_type.kind();
    // Binance holds market orders to MARKET_LOT_SIZE, the others to LOT_SIZE:
    // the count is cut down to that filter's step, never up.
    const bool market = kind == Kind::Market || kind == Kind::StopMarket;
    const double step = market ? market_lot.step_size : lot.step_size;
    const double q = step > 0 ? kit::decimal_product(kit::whole_contracts(request.quantity, step), step)
                              : request.quantity;
    if (q == 0)
        return std::unexpected(Error(fmt::format("The order's {} contracts are less than one step {} of {}'s {} filter",
                                                 debug_float(request.quantity), debug_float(step), data.symbol,
                                                 market ? "MARKET_LOT_SIZE" : "LOT_SIZE")));
    // Written so that a NaN quantity fails.
    if (!(lot.min_qty <= q && q <= lot.max_qty && market_lot.min_qty <= q && q <= market_lot.max_qty))
        return std::unexpected(
            Error(fmt::format("The order cont value is invalid: {}, order cont value must be within: {}, and: {}",
                              debug_float(q), debug_float(lot.min_qty), debug_float(lot.max_qty))));
    kit::Query params;
    params["quantity"] = binance::rest::number_text(q);
    if (kind == Kind::Limit)
        binance::rest::put_limit_terms(params, request, ent::Exchange::BinanceInverse);
    if (kind == Kind::StopLimit)
        params["price"] = binance::rest::number_text(request.price);
    binance::rest::put_futures_order_kind(params, request, ent::Exchange::BinanceInverse);
    binance::rest::put_position_terms(params, request, binance::rest::OneWaySide::Default);
    binance::rest::put_futures_extras(params, request);
    // Stop and take-profit orders live in the Algo Order API.
    if (request.order_type.is_stop())
        binance::rest::put_algo_terms(params, request);
    vx_core::log::log(vx_core::log::Level::Info, kLogTarget, "Create order for {}", params_debug(params));
    return params;
}

// GET /dapi/v1/openOrders
Result<kit::Query> InverseMarket::open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                                   const std::optional<ent::order::ExtraParams>& params) {
    kit::Query query;
    if (symbol)
        query["symbol"] = symbol->symbol_by_exchange(ent::Exchange::BinanceInverse);
    if (auto put = binance::rest::put_open_order_filters(query, params); !put)
        return std::unexpected(std::move(put.error()));
    return query;
}

// GET /dapi/v1/positionRisk
kit::Query InverseMarket::position_query(const std::optional<ent::CurrencyPair>& symbol,
                                         const std::optional<ent::order::ExtraParams>& params,
                                         std::string& description) {
    kit::Query query;
    if (symbol && params) {
        query["pair"] = symbol->base + symbol->quote;
        // Binance's name of the parameter; an unknown one is refused (-1104).
        if (const auto it = params->find("margin_asset"); it != params->end())
            query["marginAsset"] = it->second;
    }
    description = query.empty() ? std::string("Get position information for None")
                                : fmt::format("Get position information for Some(({:?}, {:?}))", query["pair"],
                                              query.contains("marginAsset") ? query["marginAsset"] : "");
    return query;
}

// GET /dapi/v1/premiumIndex
Result<ent::market::UnifiedFundingRate> InverseMarket::funding_rate(const FundingReply& reply,
                                                                   const SymbolInfoMap& symbols) {
    if (reply.empty())
        return std::unexpected(Error("No funding rate in the reply"));
    return binance::models::futures::into_unified(reply.front(), ent::Exchange::BinanceInverse, symbols);
}

} // namespace vx_exchanges::binance::inverse::rest::client
