#include "binance/common/rest.hpp"

#include <utility>

#include <fmt/format.h>

#include "kit/refusals.hpp"
#include "kit/symbol_cache.hpp"
#include "kit/symbol_lookup.hpp"
#include "vx_core/client/host_override.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::binance::rest {

namespace {

using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;

} // namespace

ClientState::ClientState(const Market& market, Parts parts)
    : RestCore(market.identity, std::move(parts.core)),
      market_(&market),
      symbol_info_(std::move(parts.symbol_info)),
      unified_symbol_info_(std::move(parts.unified_symbol_info)) {}

std::string ClientState::state_debug_string() const {
    return core_debug_string(symbol_info_.size(), unified_symbol_info_.size());
}

// "type" with the parameters it needs, in the spot and margin spelling: a
// stop-market order is STOP_LOSS or TAKE_PROFIT by where its trigger lies for
// the side (a buy's stop-loss waits for the price to rise), a stop-limit
// order STOP_LOSS_LIMIT or TAKE_PROFIT_LIMIT, and a post-only limit order
// LIMIT_MAKER, which takes no time in force. Every type but MARKET and LIMIT
// asks for the RESULT reply: Binance answers those with ACK, which carries no
// order state.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints#new-order-trade
Result<void> put_spot_order_type(kit::Query& params, const ent::order::OrderRequest& request) {
    const auto& type = request.order_type;
    const bool post_only = request.post_only || request.time_in_force == ent::order::TimeInForce::PostOnly;
    const auto time_in_force = [&]() -> Result<std::string> {
        if (request.time_in_force == ent::order::TimeInForce::UNKNOWN)
            return std::unexpected(Error("Binance takes GTC, IOC or FOK as the time in force, not UNKNOWN"));
        return std::string(ent::order::to_string(request.time_in_force));
    };
    switch (type.kind()) {
    case Kind::Market: params["type"] = "MARKET"; return {};
    case Kind::Limit:
    case Kind::LimitMaker:
        params["price"] = number_text(request.price);
        if (post_only || type.kind() == Kind::LimitMaker) {
            params["type"] = "LIMIT_MAKER";
            params["newOrderRespType"] = "RESULT";
            return {};
        }
        params["type"] = "LIMIT";
        if (auto tif = time_in_force(); tif)
            params["timeInForce"] = std::move(*tif);
        else
            return std::unexpected(std::move(tif.error()));
        return {};
    case Kind::StopMarket:
    case Kind::StopLimit: {
        if (post_only)
            return std::unexpected(Error("Binance offers no post-only stop orders on spot and margin"));
        const bool stop_loss =
            (request.side == ent::order::OrderSide::Buy) == (type.trigger_direction() == ent::order::Direction::Up);
        params["stopPrice"] = number_text(type.trigger_price());
        params["newOrderRespType"] = "RESULT";
        if (type.kind() == Kind::StopMarket) {
            params["type"] = stop_loss ? "STOP_LOSS" : "TAKE_PROFIT";
            return {};
        }
        params["type"] = stop_loss ? "STOP_LOSS_LIMIT" : "TAKE_PROFIT_LIMIT";
        params["price"] = number_text(request.price);
        if (auto tif = time_in_force(); tif)
            params["timeInForce"] = std::move(*tif);
        else
            return std::unexpected(std::move(tif.error()));
        return {};
    }
    default:
        return std::unexpected(Error(fmt::format("Binance offers no {} orders on spot and margin",
                                                 ent::order::to_string(type.kind()))));
    }
}

kit::Body acknowledged_order(const kit::Query& params) {
    const auto sent = [&](const std::string& key, std::string_view otherwise) {
        return sent_text(params, key, otherwise);
    };
    kit::Body out{{"price", sent("price", "0")},
                  {"origQty", sent("quantity", "0")},
                  {"executedQty", boost::json::value("0")},
                  {"cummulativeQuoteQty", boost::json::value("0")},
                  {"status", boost::json::value("NEW")},
                  {"timeInForce", sent("timeInForce", "GTC")},
                  {"type", sent("type", "")},
                  {"side", sent("side", "")}};
    if (params.contains("stopPrice"))
        out["stopPrice"] = sent("stopPrice", "");
    return out;
}

// POST /api/v3/order, POST /sapi/v1/margin/order
Result<kit::Query> ClientState::order_params(const ent::order::OrderRequest& request) const {
    kit::Query params;
    if (request.client_order_id)
        params["newClientOrderId"] = request.client_order_id->value;
    const std::string symbol = request.currency_pair.base + request.currency_pair.quote;
    params["symbol"] = symbol;
    const auto found = symbol_info_.find(symbol);
    if (found == symbol_info_.end())
        return std::unexpected(kit::invalid_pair(request.currency_pair));
    const models::FilterSummary filters = models::summarize(found->second.symbol_filters);
    // Binance: "All filters are optional". The lot size gives the quantity's
    // step, so an order cannot be sent without it; every other filter is
    // checked where the symbol has it.
    if (filters.lot_size == nullptr)
        return std::unexpected(Error(fmt::format(
            "{} has no LOT_SIZE filter, which gives the quantity's step: the order is not sent", symbol)));
    const double q = request.quantity;
    const auto& lot = *filters.lot_size;
    // Written so that a NaN quantity or price fails.
    const bool in_lot = lot.min_qty <= q && q <= lot.max_qty;
    const bool in_market_lot = filters.market_lot_size == nullptr ||
                               (filters.market_lot_size->min_qty <= q && q <= filters.market_lot_size->max_qty);
    if (!in_lot)
        return std::unexpected(kit::invalid_quantity(q, lot.min_qty, lot.max_qty));
    if (!in_market_lot)
        return std::unexpected(kit::invalid_quantity(q, filters.market_lot_size->min_qty,
                                                     filters.market_lot_size->max_qty));
    if (filters.notional != nullptr && !(q * request.price >= filters.notional->min_notional))
        return std::unexpected(Error(fmt::format(
            "The order's notional {} (quantity {} x price {}) is below the minimum notional {} of {}'s NOTIONAL filter",
            vx_core::utils::debug_float(q * request.price), vx_core::utils::debug_float(q),
            vx_core::utils::debug_float(request.price), vx_core::utils::debug_float(filters.notional->min_notional),
            symbol)));
    const auto decimals = vx_core::utils::precision::get_decimal_place(lot.min_qty);
    // Binance reads "quantity" in the base asset for every order type, market
    // buys included, so it is the cut quantity itself.
    params["quantity"] = number_text(vx_core::utils::precision::round_with_precision(decimals, q));
    params["side"] = std::string(ent::order::to_exchange_format(request.side, identity_->exchange));
    auto terms = put_spot_order_type(params, request);
    if (!terms)
        return std::unexpected(std::move(terms.error()));
    if (market_->margin_buy_side_effect)
        params["sideEffectType"] = "MARGIN_BUY";
    if (market_->result_replies)
        params["newOrderRespType"] = "RESULT";
    if (request.extra_params) {
        for (const auto& [key, value] : *request.extra_params) {
            for (const std::string_view allowed : market_->order_extra_keys) {
                if (key == allowed)
                    params[key] = value;
            }
        }
    }
    return params;
}

Result<kit::Query> ClientState::cancel_params(const ent::order::CancelOrderRequest& request) {
    if (!request.currency_pair)
        return std::unexpected(Error("Symbol is required!"));
    kit::Query params{{"symbol", request.currency_pair->base + request.currency_pair->quote}};
    if (const auto* client_id = request.order_id.client_order_id()) {
        params["origClientOrderId"] = client_id->value;
    } else {
        std::string id = request.order_id.to_string();
        if (auto checked = check_numeric_order_id(id); !checked)
            return std::unexpected(std::move(checked.error()));
        params["orderId"] = std::move(id);
    }
    return params;
}

// DELETE /api/v3/openOrders, DELETE /sapi/v1/margin/openOrders
boost::asio::awaitable<Result<void>> ClientState::cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
    return cancel_all_at(market_->open_orders_path, request.currency_pair.base + request.currency_pair.quote);
}

// GET /api/v3/account (spot), GET /sapi/v1/capital/config/getall (cross margin)
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> ClientState::get_account_balance(
    std::optional<ent::order::ExtraParams>, std::optional<std::vector<std::string>>) const {
    kit::Query params;
    if (market_->account_balances) {
        auto account = co_await kit::send_query_reply<models::SpotAccount>(
            rest_client_, HTTPMethod::Get, request_uri(kAccountPath, params, true),
            labels("get_account_balance", "Get wallet balance", "Unable to parse account: "));
        if (!account)
            co_return std::unexpected(std::move(account.error()));
        co_return models::into_unified(std::move(*account), identity_->exchange);
    }
    auto reply = co_await kit::send_query_reply<models::BalanceResultResponse>(
        rest_client_, HTTPMethod::Get, request_uri(kBalancePath, params, true),
        labels("get_account_balance", "Get wallet balance", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(std::move(*reply), identity_->exchange);
}

boost::asio::awaitable<Result<SymbolInfoMap>> ClientState::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams>) const {
    co_return kit::symbol_info_from(unified_symbol_info_, symbol);
}

// GET /api/v3/depth
boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> ClientState::get_order_book_snapshot(
    ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> params) const {
    return order_book_at(kDepthPath, std::move(symbol), std::move(params), unified_symbol_info_);
}

boost::asio::awaitable<Result<Parts>> build_parts(const Market& market, RestConfig config, RequestLimits limits) {
    auto built = co_await build_core<models::SymbolInfoResult>(market.identity, std::move(config), limits);
    if (!built)
        co_return std::unexpected(std::move(built.error()));
    auto& [core, list] = *built;
    auto unified = models::into_unified(list, market.identity.exchange);
    if (!unified)
        co_return std::unexpected(std::move(unified.error()));
    auto symbol_info =
        kit::index_records(std::move(list.symbols), [](const models::SymbolData& data) { return data.symbol; });
    co_return Parts{std::move(core), std::move(symbol_info), std::move(*unified)};
}

} // namespace vx_exchanges::binance::rest
