#include "bybit/spot/rest/client.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "bybit/common/models/response.hpp"
#include "kit/contracts.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::bybit::spot::rest::client {

namespace {

using models::Response;
using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;

constexpr v5::Market kMarket{.api = API::SpotV5,
                             .category = "spot",
                             .exchange = ent::Exchange::BybitSpot,
                             .log_target = kLogTarget,
                             .default_recv_window = 5000,
                             .every_code_unknown = true,
                             .cancel_takes_order_filter = true,
                             .pages_open_orders = true,
                             .stops_apart = true};

// A spot order's qty, held to what Bybit checks today (docs/v5/market/
// instrument): the base quantity at most maxLimitOrderQty (five times that
// post-only) or maxMarketOrderQty, and the order's value at least
// minOrderAmt. A market buy goes in the quote coin, the quantity × price cut
// to the quote step, a stop market buy (Bybit's conditional market buy, by
// value too) at its trigger price; every other order in the base coin, cut
// down to whole steps of basePrecision. A market sell is valued by Bybit at
// its own price: its value is not checked here.
Result<std::string> spot_quantity(const ent::order::OrderRequest& request, const models::GetSpotLotSizeFilter& lot) {
    namespace precision = vx_core::utils::precision;
    using vx_core::utils::debug_float;
    const Kind kind = request.order_type.kind();
    const bool market = kind == Kind::Market || kind == Kind::StopMarket;
    const bool market_buy = market && request.side == ent::order::OrderSide::Buy;
    // The caller has checked a stop's trigger price.
    const double price = kind == Kind::StopMarket ? request.order_type.trigger_price() : request.price;
    const std::string symbol = request.currency_pair.symbol();
    const std::string& base = request.currency_pair.base;
    const std::string& quote = request.currency_pair.quote;
    if (market_buy && (!(price > 0) || !std::isfinite(price)))
        // Bybit takes a market buy's size in the quote coin: without a price
        // there is nothing to convert the base quantity with.
        return std::unexpected(Error(fmt::format(
            "A spot market buy of {} {} needs a price above 0 (got: {}): Bybit takes its size in {}, "
            "converted at that price",
            debug_float(request.quantity), base, debug_float(request.price), quote)));
    // Written so that a NaN quantity fails too.
    if (!(request.quantity > 0) || !std::isfinite(request.quantity))
        return std::unexpected(Error(fmt::format("The quantity is invalid: {}, it must be a finite number above 0",
                                                 debug_float(request.quantity))));
    const double most = market ? models::max_market_qty(lot) : models::max_limit_qty(lot, request.post_only);
    if (!(request.quantity <= most))
        return std::unexpected(Error(fmt::format("The quantity is invalid: {}, a {} order of {} takes at most {} {}",
                                                 debug_float(request.quantity), market ? "market" : "limit", symbol,
                                                 debug_float(most), base)));
    std::string qty;
    double value = 0.0;
    if (market_buy) {
        value = precision::round_with_precision(precision::get_decimal_place(lot.quote_precision),
                                                request.quantity * price);
        qty = v5::number_text(value);
    } else {
        // Cut down to whole steps of the base coin.
        const double cut = kit::ContractSize{1.0, lot.base_precision}.contracts(request.quantity);
        if (!(cut > 0))
            return std::unexpected(Error(fmt::format("The quantity is invalid: {}, it is below the step {} {} of {}",
                                                     debug_float(request.quantity), debug_float(lot.base_precision),
                                                     base, symbol)));
        qty = v5::number_text(cut);
        value = cut * price;
    }
    if (!market || market_buy) {
        if (!(value >= lot.min_order_amt))
            return std::unexpected(Error(fmt::format(
                "The order value is invalid: {} {}, an order of {} must be worth at least {} {} (minOrderAmt)",
                debug_float(value), quote, symbol, debug_float(lot.min_order_amt), quote)));
    }
    return qty;
}

} // namespace

const v5::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<models::GetSpotSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params) {
    return v5::get_symbol_list<models::GetSpotSymbolResult>(kMarket, base_url, rest_client, std::move(symbol),
                                                            std::move(extra_params));
}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return create_spot_family<Client>(kMarket, std::move(config), limits);
}

SpotFamilyClient::SpotFamilyClient(const v5::Market& market, bool margin, v5::Parts<models::GetSpotSymbolData> parts)
    : v5::MarketClient<SpotFamilyClient, models::GetSpotSymbolData>(market, std::move(parts)), margin_(margin) {}

// POST /v5/order/create. A stop is Bybit's spot conditional order: orderType
// Market or Limit, orderFilter StopOrder and its triggerPrice. Spot takes no
// triggerDirection (linear and inverse only): the order waits until the
// price reaches its trigger.
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> SpotFamilyClient::place_order(
    ent::order::OrderRequest request) const {
    auto description = kit::place_order_description(request);
    const std::string symbol = request.currency_pair.symbol();
    kit::Body body{{"symbol", boost::json::string(symbol)}};
    const Kind kind = request.order_type.kind();
    const bool stop = request.order_type.is_stop();
    std::string trigger_price;
    if (stop) {
        auto trigger = v5::trigger_price_text(request.order_type);
        if (!trigger)
            co_return std::unexpected(std::move(trigger.error()));
        trigger_price = std::move(*trigger);
    }
    const auto instrument = symbol_info_.find(symbol);
    if (instrument == symbol_info_.end())
        co_return std::unexpected(v5::invalid_pair(request.currency_pair));
    auto qty = spot_quantity(request, instrument->second.lot_size_filter);
    if (!qty)
        co_return std::unexpected(std::move(qty.error()));
    body["qty"] = boost::json::string(*qty);
    // Spot has no positions: one-way, never reduce-only.
    body["reduceOnly"] = false;
    body["positionIdx"] = 0;
    if (kind != Kind::Market && kind != Kind::StopMarket) {
        body["timeInForce"] = boost::json::string(
            ent::order::to_string(request.post_only ? ent::order::TimeInForce::PostOnly : request.time_in_force));
        if (kind == Kind::Limit || kind == Kind::StopLimit)
            body["price"] = boost::json::string(v5::number_text(request.price));
    }
    body["side"] = boost::json::string(ent::order::to_exchange_format(request.side, venue_market().exchange));
    if (stop) {
        // A stop kind always has its name.
        body["orderType"] = boost::json::string(*v5::order_type_name(kind));
        body["orderFilter"] = boost::json::string(v5::kStopOrderFilter);
        body["triggerPrice"] = boost::json::string(trigger_price);
    } else {
        body["orderType"] = boost::json::string(ent::order::to_string(request.order_type));
    }
    body["category"] = boost::json::string(venue_market().category);
    if (request.client_order_id)
        body["orderLinkId"] = boost::json::string(request.client_order_id->value);
    if (margin_)
        body["isLeverage"] = 1;
    if (request.extra_params) {
        const auto form = margin_ ? v5::ExtraParamForm::SpotMargin : v5::ExtraParamForm::Spot;
        if (auto applied = v5::apply_extra_params(body, *request.extra_params, form); !applied)
            co_return std::unexpected(std::move(applied.error()));
    }
    kit::OperationLabels labels{"place_order", std::move(description), venue_market().log_target, "Unable to parse order: "};
    auto reply = co_await kit::post_reply<Response<models::CreateOrderResult>>(
        rest_client_, build_uri("/v5/order/create", std::nullopt), std::move(body), std::move(labels));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(*reply, request, venue_market().exchange);
}

// POST /v5/order/cancel, then POST /v5/order/create
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> SpotFamilyClient::replace_order(
    ent::order::ReplaceOrderRequest request) const {
    ent::order::CancelOrderRequest cancel;
    cancel.order_id = request.order_id;
    cancel.currency_pair = request.currency_pair;
    auto cancelled = co_await cancel_order(std::move(cancel));
    if (!cancelled)
        co_return std::unexpected(std::move(cancelled.error()));
    const auto text_of = [&request](const std::string& key) -> const std::string* {
        if (!request.extra_params)
            return nullptr;
        const auto it = request.extra_params->find(key);
        return it == request.extra_params->end() ? nullptr : &it->second;
    };
    const std::string* new_id = text_of("new_client_order_id");
    if (new_id == nullptr)
        co_return std::unexpected(Error("new_client_order_id is required!"));
    std::string order_type;
    if (const std::string* given = text_of("order_type")) {
        order_type = *given;
        std::transform(order_type.begin(), order_type.end(), order_type.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    ent::order::OrderRequest order;
    order.currency_pair = request.currency_pair;
    order.side = request.side;
    order.order_type = order_type == "market" ? ent::order::OrderType::market() : ent::order::OrderType::limit();
    order.time_in_force = request.time_in_force.value_or(ent::order::TimeInForce::GTC);
    order.quantity = request.quantity;
    order.client_order_id = ent::order::ClientOrderId(*new_id);
    order.price = request.price;
    order.reduce_only = request.reduce_only;
    order.post_only = request.post_only.value_or(false);
    order.hedge_mode = request.hedge_mode;
    order.extra_params = std::move(request.extra_params);
    co_return co_await place_order(std::move(order));
}

boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> SpotFamilyClient::get_open_positions(
    std::optional<ent::CurrencyPair> /*symbol*/, std::optional<ent::order::ExtraParams> /*params*/) const {
    co_return std::unexpected(Error("Rest API does not support get open positions!"));
}

} // namespace vx_exchanges::bybit::spot::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::bybit::spot::rest::client::SpotFamilyClient>;
template class vx_exchanges::bybit::v5::MarketClient<vx_exchanges::bybit::spot::rest::client::SpotFamilyClient, vx_exchanges::bybit::models::GetSpotSymbolData>;
