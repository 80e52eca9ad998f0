#include "binance/linear/rest/client.hpp"

#include <fmt/format.h>

#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/precision/precision.hpp"

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::binance::rest::DerivativesClient<vx_exchanges::binance::linear::rest::client::LinearMarket>>;
template class vx_exchanges::binance::rest::DerivativesClient<vx_exchanges::binance::linear::rest::client::LinearMarket>;

namespace vx_exchanges::binance::linear::rest::client {

namespace {

using vx_core::utils::Error;
using vx_core::utils::debug_float;
using Kind = ent::order::OrderType::Kind;

constexpr binance::rest::DerivativesMarket kMarket{
    {API::LinearContract, ent::Exchange::BinanceLinear, kLogTarget, "/fapi/v1/exchangeInfo", "symbol_info"},
    "/fapi/v1/order",
    "/fapi/v1/allOpenOrders",
    "/fapi/v1/openOrders",
    "/fapi/v2/positionRisk",
    "/fapi/v2/account",
    "/fapi/v1/depth",
    "/fapi/v1/premiumIndex",
    "/fapi/v1/listenKey",
    vx_core::log::Level::Info,
    "newClientOrderId",
    "Unable to parse order: "};

} // namespace

const binance::rest::DerivativesMarket& LinearMarket::market() noexcept { return kMarket; }

// POST /fapi/v1/order
Result<kit::Query> LinearMarket::order_params(const ent::order::OrderRequest& request, const SymbolData& data) {
    const auto filters = binance::models::futures::summarize(data.symbol_filters);
    if (filters.price == nullptr)
        return std::unexpected(Error("no min_price"));
    if (filters.market_lot_size == nullptr)
        return std::unexpected(Error("no market_min_qty"));
    if (filters.lot_size == nullptr)
        return std::unexpected(Error("no min_qty"));
    if (filters.min_notional == nullptr)
        return std::unexpected(Error("no min_notional"));
    const double q = request.quantity;
    const auto& lot = *filters.lot_size;
    const auto& market_lot = *filters.market_lot_size;
    // Written so that a NaN quantity fails.
    if (!(lot.min_qty <= q && q <= lot.max_qty && market_lot.min_qty <= q && q <= market_lot.max_qty))
        return std::unexpected(binance::rest::invalid_quantity(q, lot.min_qty, lot.max_qty));
    const auto decimals = vx_core::utils::precision::get_decimal_place(lot.min_qty);
    const double cut = vx_core::utils::precision::round_with_precision(decimals, q);
    const Kind kind = request.order_type.kind();
    // A stop-market entry trades once its trigger is reached, so its value is
    // measured there rather than at today's price.
    const bool stop_entry = kind == Kind::StopMarket && request.opens_position;
    const double value_price = stop_entry ? request.order_type.trigger_price() : request.price;
    const double notional = filters.min_notional->notional;
    if (!(cut * value_price >= notional))
        return std::unexpected(Error(fmt::format("The order value is invalid: {}, order value must be greater than: {}",
                                                 debug_float(value_price * q), debug_float(notional))));
    kit::Query params;
    switch (kind) {
    case Kind::Market: params["quantity"] = binance::rest::number_text(cut); break;
    case Kind::Limit:
        binance::rest::put_limit_terms(params, request, ent::Exchange::BinanceLinear);
        params["quantity"] = binance::rest::number_text(q);
        break;
    case Kind::StopMarket:
        // An exit's stop closes the whole position (Close-All); an entry has no
        // position to close, so it carries its quantity and opens one when it triggers.
        if (stop_entry)
            params["quantity"] = binance::rest::number_text(cut);
        else
            params["closePosition"] = "true";
        break;
    case Kind::StopLimit:
        params["quantity"] = binance::rest::number_text(q);
        params["price"] = binance::rest::number_text(request.price);
        break;
    default:
        return std::unexpected(Error(fmt::format("Binance offers no {} orders on USD-M futures",
                                                 ent::order::to_string(request.order_type.kind()))));
    }
    binance::rest::put_position_terms(params, request, binance::rest::OneWaySide::Named);
    binance::rest::put_futures_order_kind(params, request, ent::Exchange::BinanceLinear);
    binance::rest::put_futures_extras(params, request);
    if (request.order_type.is_stop())
        binance::rest::put_algo_terms(params, request);
    return params;
}

// GET /fapi/v1/openOrders
Result<kit::Query> LinearMarket::open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                                   const std::optional<ent::order::ExtraParams>&) {
    kit::Query query;
    if (symbol)
        query["symbol"] = symbol->symbol_by_exchange(ent::Exchange::BinanceLinear);
    return query;
}

// GET /fapi/v2/positionRisk
kit::Query LinearMarket::position_query(const std::optional<ent::CurrencyPair>& symbol,
                                        const std::optional<ent::order::ExtraParams>&, std::string& description) {
    kit::Query query;
    if (symbol)
        query["symbol"] = symbol->symbol_by_exchange(ent::Exchange::BinanceLinear);
    description = fmt::format("Position information for '{}'",
                              symbol ? fmt::format("Some({:?})", query["symbol"]) : std::string("None"));
    return query;
}

} // namespace vx_exchanges::binance::linear::rest::client
