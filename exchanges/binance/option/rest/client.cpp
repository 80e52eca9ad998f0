#include "binance/option/rest/client.hpp"

#include <array>

#include <fmt/format.h>

#include "kit/option_symbol.hpp"
#include "vx_core/utils/precision/precision.hpp"

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::binance::rest::DerivativesClient<vx_exchanges::binance::option::rest::client::OptionMarket>>;
template class vx_exchanges::binance::rest::DerivativesClient<vx_exchanges::binance::option::rest::client::OptionMarket>;

namespace vx_exchanges::binance::option::rest::client {

namespace {

using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;

// No depth snapshot and no funding on this market.
constexpr binance::rest::DerivativesMarket kMarket{
    {API::Option, ent::Exchange::BinanceOption, kLogTarget, "/eapi/v1/exchangeInfo", "eapi_symbol_info"},
    "/eapi/v1/order",
    "/eapi/v1/allOpenOrders",
    "/eapi/v1/openOrders",
    "/eapi/v1/position",
    "/eapi/v1/marginAccount",
    "",
    "",
    "/eapi/v1/listenKey",
    vx_core::log::Level::Info,
    "clientOrderId",
    "Unable to parse balance: "};

constexpr std::array<std::string_view, 2> kOrderExtraKeys{"isMmp", "newOrderRespType"};
constexpr std::array<std::string_view, 3> kOpenOrderFilters{"orderId", "startTime", "endTime"};

} // namespace

const binance::rest::DerivativesMarket& OptionMarket::market() noexcept { return kMarket; }

std::string option_symbol(const ent::CurrencyPair& pair, const std::optional<ent::order::ExtraParams>& params) {
    return kit::option_pair(pair, params, ent::Exchange::BinanceOption).symbol_by_exchange(ent::Exchange::BinanceOption);
}

// POST /eapi/v1/order
Result<kit::Query> OptionMarket::order_params(const ent::order::OrderRequest& request, const SymbolData& data) {
    const auto filters = binance::models::futures::summarize(data.filters);
    if (filters.price == nullptr)
        return std::unexpected(Error("no min_price"));
    if (filters.lot_size == nullptr)
        return std::unexpected(Error("no min_qty"));
    const double q = request.quantity;
    const auto& lot = *filters.lot_size;
    // Written so that a NaN quantity fails.
    if (!(lot.min_qty <= q && q <= lot.max_qty))
        return std::unexpected(binance::rest::invalid_quantity(q, lot.min_qty, lot.max_qty));
    const auto decimals = vx_core::utils::precision::get_decimal_place(lot.min_qty);
    const double cut = vx_core::utils::precision::round_with_precision(decimals, q);
    // Binance options take LIMIT orders only; post-only is a flag beside
    // the time in force.
    if (request.order_type.kind() != Kind::Limit && request.order_type.kind() != Kind::LimitMaker)
        return std::unexpected(Error(fmt::format("Binance options take limit orders only, not {}",
                                                 ent::order::to_string(request.order_type.kind()))));
    kit::Query params;
    params["quantity"] = binance::rest::number_text(cut);
    params["price"] = binance::rest::number_text(request.price);
    const bool post_only = request.post_only || request.time_in_force == ent::order::TimeInForce::PostOnly ||
                           request.order_type.kind() == Kind::LimitMaker;
    if (post_only) {
        params["postOnly"] = "true";
        params["timeInForce"] = "GTC";
    } else if (request.time_in_force == ent::order::TimeInForce::UNKNOWN) {
        return std::unexpected(Error("Binance takes GTC, IOC or FOK as the time in force, not UNKNOWN"));
    } else {
        params["timeInForce"] = std::string(ent::order::to_string(request.time_in_force));
    }
    if (request.reduce_only && !request.hedge_mode)
        params["reduceOnly"] = "true";
    params["side"] = std::string(ent::order::to_exchange_format(request.side, ent::Exchange::BinanceOption));
    params["type"] = "LIMIT";
    // Binance answers ACK unless asked, without status, time in force or client id.
    params["newOrderRespType"] = "RESULT";
    if (request.extra_params) {
        for (const std::string_view key : kOrderExtraKeys) {
            if (const auto it = request.extra_params->find(std::string(key)); it != request.extra_params->end())
                params[it->first] = it->second;
        }
    }
    return params;
}

kit::Body OptionMarket::acknowledged(const kit::Query& params, const SymbolData& data) {
    const auto sent = [&](const std::string& key, std::string_view otherwise) {
        return binance::rest::sent_text(params, key, otherwise);
    };
    return kit::Body{{"executedQty", boost::json::value("0")},
                     {"fee", boost::json::value("0")},
                     {"timeInForce", sent("timeInForce", "GTC")},
                     {"status", boost::json::value("ACCEPTED")},
                     {"avgPrice", boost::json::value("0")},
                     {"clientOrderId", sent("clientOrderId", "")},
                     {"priceScale", boost::json::value(data.price_scale)},
                     {"quantityScale", boost::json::value(data.quantity_scale)},
                     {"optionSide", boost::json::value(data.side)},
                     {"quoteAsset", boost::json::value(data.quote_asset)}};
}

// GET /eapi/v1/openOrders
Result<kit::Query> OptionMarket::open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                                   const std::optional<ent::order::ExtraParams>& params) {
    kit::Query query;
    if (symbol)
        query["symbol"] = option_symbol(*symbol, params);
    if (auto put = binance::rest::put_open_order_filters(query, params, kOpenOrderFilters); !put)
        return std::unexpected(std::move(put.error()));
    return query;
}

// GET /eapi/v1/position
kit::Query OptionMarket::position_query(const std::optional<ent::CurrencyPair>& symbol,
                                        const std::optional<ent::order::ExtraParams>& params,
                                        std::string& description) {
    kit::Query query;
    if (symbol)
        query["symbol"] = option_symbol(*symbol, params);
    description = fmt::format("Position information for '{}'",
                              symbol ? fmt::format("Some({:?})", query["symbol"]) : std::string("None"));
    return query;
}

// GET /eapi/v1/exchangeInfo
boost::asio::awaitable<Result<models::SymbolInfoResult>> get_symbol_info(
    std::string_view base_url, const binance::rest::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> params, kit::HmacSha256Key key) {
    kit::Query query;
    if (symbol)
        query["symbol"] = option_symbol(*symbol, params);
    co_return co_await binance::rest::fetch_exchange_info<models::SymbolInfoResult>(
        kMarket.identity, base_url, rest_client, key, std::move(query));
}

} // namespace vx_exchanges::binance::option::rest::client
