#include "kucoin/common/spot_rest.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "kit/contracts.hpp"
#include "kit/request_uri.hpp"
#include "kit/symbol_lookup.hpp"
#include "kucoin/common/order_state.hpp"
#include "kit/text_params.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::kucoin::rest {

namespace {

using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;
using vx_core::domain::exchanges::common::ExchangeError;

std::string symbol_text(const ent::CurrencyPair& pair) { return pair.base + "-" + pair.quote; }

// GET /api/v2/symbols
// https://www.kucoin.com/docs/rest/spot-trading/market-data/get-symbols-list
boost::asio::awaitable<Result<std::vector<spot_models::SymbolInfoResult>>> fetch_symbols(const SpotMarket& market,
                                                                                       const std::string& host,
                                                                                       const RestClient& rest) {
    // Named first: g++ 12 destroys braced temporaries of a co_await twice.
    kit::OperationLabels labels{"get_symbol_info", "Get Symbol Info", market.log_target,
                                "Unable to parse symbol info result: "};
    auto uri = build_uri(host, kSymbolsPath);
    auto reply = co_await kit::get_reply<spot_models::Response<std::vector<spot_models::SymbolInfoResult>>>(
        rest, std::move(uri), labels);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return std::move(reply->result);
}

// The extras KuCoin's order body reads, in its JSON types (flags booleans,
// cancelAfter an integer). `borrowing` lets the borrowing flags through.
Result<void> apply_extras(kit::Body& body, const ent::order::OrderRequest& request, bool borrowing) {
    if (!request.extra_params)
        return {};
    for (const auto& [key, value] : *request.extra_params) {
        if (key == "stp") {
            if (value != "CN" && value != "CO" && value != "CB" && value != "DC")
                return std::unexpected(Error(fmt::format("Either CN, CO, CB or DC, the self-trade prevention given "
                                                         "is {}",
                                                         kit::quoted(value))));
            body["stp"] = value;
        } else if (key == "hidden" || key == "iceberg" || (borrowing && (key == "auto_borrow" || key == "auto_repay"))) {
            auto flag = flag_text(key, value);
            if (!flag)
                return std::unexpected(std::move(flag.error()));
            const std::string name = key == "auto_borrow" ? "autoBorrow" : key == "auto_repay" ? "autoRepay" : key;
            body[name] = *flag == "true";
        } else if (key == "tradeType") {
            // Read by the routing: MARGIN_TRADE is the margin family's, which needs no field.
            if (value != "TRADE" && value != "MARGIN_TRADE")
                return std::unexpected(Error("Either TRADE OR MARGIN_TRADE, Default is TRADE."));
        } else if (key == "cancelAfter") {
            std::int64_t seconds = 0;
            const auto* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, seconds);
            if (value.empty() || ec != std::errc() || ptr != end || seconds <= 0)
                return std::unexpected(
                    Error(fmt::format("cancelAfter must be a positive whole number of seconds, got {}",
                                      kit::quoted(value))));
            body[key] = seconds;
        } else if (key == "remark" || key == "visibleSize" || key == "tags") {
            body[key] = value;
        }
    }
    return {};
}

// A cancelled order whose venue record is kept as the JSON it is written as.
template <typename R>
Result<ent::order::UnifiedOrder<boost::json::value>> as_json_record(Result<ent::order::UnifiedOrder<R>> order) {
    if (!order)
        return std::unexpected(std::move(order.error()));
    auto orig = kit::to_json_value(order->orig);
    if (!orig)
        return std::unexpected(vx_core::utils::Error::from(std::move(orig.error())));
    ent::order::UnifiedOrder<boost::json::value> out;
    out.exchange_order_id = std::move(order->exchange_order_id);
    out.client_order_id = std::move(order->client_order_id);
    out.exchange = order->exchange;
    out.orig = std::move(*orig);
    return out;
}

// The quantity cut down to a whole multiple of `increment`, counted on
// decimal texts (0.00123456789 of 0.00000001 is 0.00123456); a missing or
// broken increment leaves the quantity to the limits' check.
double cut_to_increment(double quantity, double increment) {
    if (!(increment > 0.0) || !std::isfinite(increment))
        return quantity;
    const double steps = kit::whole_contracts(quantity, increment);
    return std::isnan(steps) ? quantity : kit::decimal_product(steps, increment);
}

Result<void> parse_failure(std::string_view prefix, std::string reason) {
    return std::unexpected(kit::from_exchange_error(ExchangeError::parsing(std::string(prefix) + reason)));
}

} // namespace

SpotState::SpotState(const SpotMarket& market, Parts parts)
    : MarketState(market.exchange, market.log_target, std::move(parts)), market_(&market) {}

boost::asio::awaitable<Result<SpotState::Parts>> SpotState::build_parts(const SpotMarket& market, RestConfig config,
                                                                        RequestLimits limits) {
    return MarketState::build_parts(
        API::Spot, market.exchange, std::move(config), limits,
        [&market](const std::string& host, const RestClient& rest) { return fetch_symbols(market, host, rest); },
        [&market](const spot_models::SymbolInfoResult& symbol) {
            return spot_models::into_unified(symbol, market.exchange);
        });
}

// POST /api/v1/hf/orders, or /api/v3/hf/margin/order for a margin order
// https://www.kucoin.com/docs-new/api-3470188
// https://www.kucoin.com/docs-new/api-3470204
Result<kit::Body> SpotState::order_body(const ent::order::OrderRequest& request, bool borrowing) const {
    // A rule, not a gap: sent here a stop order would trade at once,
    // without its trigger.
    if (request.order_type.is_stop())
        return std::unexpected(vx_core::utils::Error(fmt::format(
            "{} takes no stop orders: KuCoin keeps spot stop orders on a separate endpoint, and placed as an "
            "order one would trade at once without its trigger",
            ent::debug_string(market_->exchange))));
    kit::Body body;
    const std::string symbol = symbol_text(request.currency_pair);
    body["symbol"] = symbol;
    body["clientOid"] = client_oid(request);
    const auto found = symbol_info_.find(symbol);
    if (found == symbol_info_.end())
        return std::unexpected(kit::invalid_pair(request.currency_pair));
    const spot_models::SymbolInfoResult& rules = found->second;
    // KuCoin takes whole multiples of baseIncrement ("The quantity for an
    // order must be a positive integer multiple of this increment"), at
    // least baseMinSize.
    const double size = cut_to_increment(request.quantity, rules.base_increment);
    if (!(rules.base_min_size <= size && size <= rules.base_max_size))
        return std::unexpected(Error(fmt::format("The quantity is invalid: {}, quantity must be greater: {}",
                                                 vx_core::utils::debug_float(request.quantity),
                                                 vx_core::utils::debug_float(rules.base_min_size))));
    body["size"] = number_text(size);
    if (request.order_type.kind() == Kind::Limit)
        body["price"] = number_text(request.price);
    // KuCoin's time in force is GTC, GTT, IOC or FOK; post-only is its flag.
    // Both are parameters of limit orders only.
    if (request.order_type.kind() == Kind::Limit) {
        if (request.post_only || request.time_in_force == ent::order::TimeInForce::PostOnly)
            body["postOnly"] = true;
        else
            body["timeInForce"] = std::string(ent::order::to_string(request.time_in_force));
    }
    body["side"] = std::string(ent::order::to_exchange_format(request.side, market_->exchange));
    body["type"] = ent::order::to_exchange_format(request.order_type, market_->exchange);
    // Every margin order borrows as needed, the spot client's margin form too
    // unless its parameters say otherwise (auto_borrow).
    if (market_->margin || borrowing)
        body["autoBorrow"] = true;
    auto extras = apply_extras(body, request, borrowing);
    if (!extras)
        return std::unexpected(std::move(extras.error()));
    return body;
}

boost::asio::awaitable<Result<PlacedOrder>> SpotState::send_order(ent::order::OrderRequest request,
                                                                  bool borrowing) const {
    auto body = order_body(request, borrowing);
    if (!body)
        co_return std::unexpected(std::move(body.error()));
    const bool margin_form = borrowing || market_->margin;
    auto labels_of = labels(borrowing ? vx_core::client::rest::common::Operation("place_margin_order")
                                      : vx_core::client::rest::common::Operation("place_order"),
                            fmt::format("{} for {}", margin_form ? "Place margin order" : "Place order",
                                        ent::order::debug_string(request)),
                            market_->margin ? "Unable to parse margin order: " : "Unable to parse order: ");
    const std::string sent_id(body->at("clientOid").as_string());
    auto uri = build_uri(base_url_, margin_form ? kMarginOrders.place : kSpotOrders.place, {}, false);
    auto reply = co_await kit::post_reply<spot_models::Response<spot_models::CreateOrderResult>>(
        rest_client_, std::move(uri), std::move(*body), std::move(labels_of));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    if (borrowing)
        remember_margin(reply->result.order_id, sent_id);
    co_return spot_models::into_unified(reply->result, request, market_->exchange);
}

void SpotState::remember_margin(const std::string& order_id, const std::string& client_order_id) const {
    std::lock_guard lock(margin_mutex_);
    // Prefixed so that an order id can never pass for a client order id.
    if (!order_id.empty())
        margin_orders_["o:" + order_id] = true;
    if (!client_order_id.empty())
        margin_orders_["c:" + client_order_id] = true;
}

bool SpotState::on_margin(const ent::order::OrderId& order_id) const {
    std::lock_guard lock(margin_mutex_);
    return margin_orders_.contains((order_id.is_client() ? "c:" : "o:") + order_id.to_string());
}

boost::asio::awaitable<Result<PlacedOrder>> SpotState::place_order(ent::order::OrderRequest request) const {
    const auto named = [&](const char* key) { return request.extra_params && request.extra_params->contains(key); };
    const bool routed = !market_->margin &&
                        (named("auto_borrow") || named("auto_repay") ||
                         (named("tradeType") && request.extra_params->at("tradeType") == "MARGIN_TRADE"));
    if (routed)
        co_return co_await place_margin_order(std::move(request));
    co_return co_await send_order(std::move(request), false);
}

boost::asio::awaitable<Result<PlacedOrder>> SpotState::place_margin_order(ent::order::OrderRequest request) const {
    co_return co_await send_order(std::move(request), !market_->margin);
}

boost::asio::awaitable<Result<PlacedOrder>> SpotState::replace_order(ent::order::ReplaceOrderRequest) const {
    co_return std::unexpected(kit::unsupported(market_->exchange, "replace_order"));
}

const OrderPaths& SpotState::paths(const Params& params) const {
    if (market_->margin)
        return kMarginOrders;
    const bool margin_trade = params && params->contains("tradeType") && params->at("tradeType") == "MARGIN_TRADE";
    return margin_trade ? kMarginOrders : kSpotOrders;
}

// DELETE /api/v1/hf/orders/{orderId}?symbol= or
// /api/v1/hf/orders/client-order/{clientOid}?symbol= (margin: /api/v3/hf/margin/orders/...)
// https://www.kucoin.com/docs-new/api-3470174
// https://www.kucoin.com/docs-new/api-3470184
// https://www.kucoin.com/docs-new/api-3470195
boost::asio::awaitable<Result<ent::order::UnifiedOrder<boost::json::value>>> SpotState::cancel_order(
    ent::order::CancelOrderRequest request) const {
    if (!request.currency_pair)
        co_return std::unexpected(Error("Symbol is required!"));
    const ent::order::OrderId& id = request.order_id;
    const OrderPaths& family = paths(request.extra_params);
    const std::string path = id.is_client()
                                 ? kit::path_with_segment(family.client_order, id.to_string())
                                 : kit::path_with_segment(std::string(family.orders) + "/", id.to_string());
    auto uri = build_uri(base_url_, path, {{"symbol", symbol_text(*request.currency_pair)}});
    auto labels_of = labels("cancel_order", "Cancel order", "Unable to parse cancel order: ");
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete, std::move(uri), std::move(labels_of));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return as_json_record(cancel_reply(*reply, id, market_->exchange));
}

Result<ent::order::UnifiedOrder<spot_models::CancelOrderResult>> cancel_reply(
    const vx_core::client::rest::common::RestResponse& reply, const ent::order::OrderId& id, ent::Exchange exchange) {
    constexpr std::string_view kPrefix = "Unable to parse cancel order: ";
    auto read = kit::read_reply<spot_models::Response<spot_models::CancelOrderResult>>(reply, kPrefix);
    if (!read)
        return std::unexpected(std::move(read.error()));
    spot_models::CancelOrderResult& record = read->result;
    // KuCoin names the order as it was asked for.
    const std::string& named = id.is_client() ? record.client_order_id : record.order_id;
    if (named.empty()) {
        auto failed = parse_failure(kPrefix, id.is_client() ? "the reply names no clientOid" : "the reply names no orderId");
        return std::unexpected(std::move(failed.error()));
    }
    ent::order::UnifiedOrder<spot_models::CancelOrderResult> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(record.order_id);
    order.client_order_id = ent::order::ClientOrderId(record.client_order_id);
    order.exchange = exchange;
    order.orig = std::move(record);
    return order;
}

// DELETE /api/v1/hf/orders?symbol=, or /api/v3/hf/margin/orders?symbol=&tradeType=
// https://www.kucoin.com/docs-new/api-3470175
// https://www.kucoin.com/docs-new/api-3470197
boost::asio::awaitable<Result<void>> SpotState::cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
    const OrderPaths& family = paths(request.extra_params);
    kit::Query query{{"symbol", symbol_text(request.currency_pair)}};
    if (family.trade_type)
        query["tradeType"] = std::string(kMarginTradeType);
    auto uri = build_uri(base_url_, family.orders, query);
    auto labels_of = labels("cancel_all_orders", "Cancel all order", "");
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete, std::move(uri), std::move(labels_of));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

// GET /api/v1/hf/orders/active?symbol=, or /api/v3/hf/margin/orders/active?symbol=&tradeType=
// https://www.kucoin.com/docs-new/api-3470178
// https://www.kucoin.com/docs-new/api-3470198
boost::asio::awaitable<Result<std::vector<OpenOrder>>> SpotState::open_orders_of(const OrderPaths& family,
                                                                                const std::string& symbol) const {
    kit::Query query{{"symbol", symbol}};
    if (family.trade_type)
        query["tradeType"] = std::string(kMarginTradeType);
    auto uri = build_uri(base_url_, family.active, query);
    auto labels_of = labels("get_open_orders", "Get all open order", "Unable to parse order: ");
    auto reply = co_await kit::get_reply<spot_models::Response<std::vector<spot_models::GetOrderResult>>>(
        rest_client_, std::move(uri), std::move(labels_of));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return spot_models::into_unified(std::move(reply->result), market_->exchange);
}

// KuCoin lists active orders per pair; without one, the pairs it names
// (GET /api/v1/hf/orders/active/symbols, /api/v3/hf/margin/order/active/symbols?tradeType=).
// https://www.kucoin.com/docs-new/api-3470177
// https://www.kucoin.com/docs-new/api-3470196
boost::asio::awaitable<Result<std::vector<OpenOrder>>> SpotState::get_open_orders(
    std::optional<ent::CurrencyPair> symbol, Params params) const {
    const OrderPaths& family = paths(params);
    std::vector<std::string> symbols;
    if (symbol) {
        symbols.push_back(symbol_text(*symbol));
    } else {
        kit::Query query;
        if (family.trade_type)
            query["tradeType"] = std::string(kMarginTradeType);
        auto uri = build_uri(base_url_, family.active_symbols, query);
        auto labels_of = labels("get_open_orders", "Get symbols with open orders", "Unable to parse order: ");
        auto listed = co_await kit::get_reply<spot_models::Response<spot_models::ActiveSymbols>>(
            rest_client_, std::move(uri), std::move(labels_of));
        if (!listed)
            co_return std::unexpected(std::move(listed.error()));
        symbols = std::move(listed->result.symbols);
    }
    std::vector<OpenOrder> orders;
    for (const std::string& name : symbols) {
        auto some = co_await open_orders_of(family, name);
        if (!some)
            co_return std::unexpected(std::move(some.error()));
        for (OpenOrder& order : *some) {
            if (&family == &kMarginOrders && !market_->margin)
                remember_margin(order.orig.id, order.orig.client_order_id.value_or(std::string()));
            // KuCoin filters by nothing but the pair: the caller's side and type are kept here.
            const auto kept = [&](const char* key, std::string_view wire) {
                if (!params)
                    return true;
                const auto it = params->find(key);
                return it == params->end() || it->second == wire;
            };
            const std::string type = ent::order::to_exchange_format(order.orig.order_type, market_->exchange);
            if (kept("side", ent::order::to_exchange_format(order.orig.side, market_->exchange)) && kept("type", type))
                orders.push_back(std::move(order));
        }
    }
    co_return orders;
}

boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> SpotState::get_open_positions(
    std::optional<ent::CurrencyPair>, Params) const {
    co_return std::unexpected(Error("Rest API does not support get open positions!"));
}

// GET /api/v1/accounts?type=trade[&currency=]
// https://www.kucoin.com/docs/rest/account/basic-info/get-account-list-spot-margin-trade_hf
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> SpotState::get_account_balance(
    Params, std::optional<std::vector<std::string>> coins) const {
    const ent::Exchange exchange = market_->exchange;
    return balances_per_coin<spot_models::Resp<std::vector<spot_models::GetBalanceResult>>>(
        kAccountsPath, {{"type", "trade"}}, std::move(coins), [exchange](const auto& reply) { return spot_models::into_unified(reply.result, exchange); });
}

// GET /api/v3/market/orderbook/level2?symbol=
// https://www.kucoin.com/docs/rest/spot-trading/market-data/get-full-order-book-aggregated-
boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> SpotState::get_order_book_snapshot(
    ent::CurrencyPair symbol, Params) const {
    auto uri = build_uri(base_url_, kLevel2Path, {{"symbol", symbol.symbol_by_exchange(market_->exchange)}});
    auto labels_of = labels("get_order_book_snapshot", fmt::format("Order book for '{}'", ent::to_string(symbol)),
                            "Unable to parse order book: ");
    auto reply = co_await kit::get_reply<spot_models::Resp<spot_models::OrderBookSnapshot>>(rest_client_, std::move(uri),
                                                                                           std::move(labels_of));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return kucoin::models::book_into_unified(reply->result.sequence, reply->result.bids, reply->result.asks,
                                               market_->exchange, symbol);
}

// GET /api/v1/hf/orders/{orderId}?symbol= or /api/v1/hf/orders/client-order/{clientOid}?symbol=
// (margin: /api/v3/hf/margin/orders/...); KuCoin answers done orders too.
// https://www.kucoin.com/docs-new/api-3470181
// https://www.kucoin.com/docs-new/api-3470182
// https://www.kucoin.com/docs-new/api-3470202
boost::asio::awaitable<Result<std::optional<spot_models::GetOrderResult>>> SpotState::one_order(
    const OrderPaths& family, const std::string& symbol, const ent::order::OrderId& order_id) const {
    const std::string& id = order_id.to_string();
    const std::string path = order_id.is_client() ? kit::path_with_segment(family.client_order, id)
                                                  : kit::path_with_segment(std::string(family.orders) + "/", id);
    auto uri = build_uri(base_url_, path, {{"symbol", symbol}});
    auto labels_of = labels("get_order", "Get order", "Unable to parse order: ");
    auto reply = co_await kit::get_reply<spot_models::Response<std::optional<spot_models::GetOrderResult>>>(
        rest_client_, std::move(uri), std::move(labels_of));
    if (!reply) {
        if (order_unknown(reply.error()))
            co_return std::optional<spot_models::GetOrderResult>();
        co_return std::unexpected(std::move(reply.error()));
    }
    co_return std::move(reply->result);
}

// GET /api/v1/stop-order/queryOrderByClientOid?clientOid=&symbol=: a list,
// empty for an id no stop order carries.
// KuCoin's official docs repository Kucoin/kucoin-universal-sdk, "Get Stop Order By ClientOid"
boost::asio::awaitable<Result<std::optional<spot_models::StopOrderRecord>>> SpotState::stop_order(
    const std::string& symbol, const std::string& client_order_id) const {
    auto uri = build_uri(base_url_, kStopOrderByClientPath, {{"clientOid", client_order_id}, {"symbol", symbol}});
    auto labels_of = labels("get_order", "Get stop order", "Unable to parse stop order: ");
    auto reply = co_await kit::get_reply<spot_models::Response<std::vector<spot_models::StopOrderRecord>>>(
        rest_client_, std::move(uri), std::move(labels_of));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    for (spot_models::StopOrderRecord& record : reply->result) {
        if (record.client_order_id == client_order_id)
            co_return std::optional<spot_models::StopOrderRecord>(std::move(record));
    }
    co_return std::optional<spot_models::StopOrderRecord>();
}

boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> SpotState::order_state(
    ent::CurrencyPair symbol, ent::order::OrderId order_id) const {
    const std::string pair = symbol_text(symbol);
    const bool margin = market_->margin || on_margin(order_id);
    auto found = co_await one_order(margin ? kMarginOrders : kSpotOrders, pair, order_id);
    // An order the spot client did not place or list may still be a margin
    // order (placed before a restart, or elsewhere): the spot family does
    // not know those.
    if (found && !*found && !margin)
        found = co_await one_order(kMarginOrders, pair, order_id);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    if (!*found && !market_->margin && order_id.is_client()) {
        // A spot stop waits in KuCoin's stop orders, which the order
        // families do not list.
        auto stop = co_await stop_order(pair, order_id.to_string());
        if (!stop)
            co_return std::unexpected(std::move(stop.error()));
        co_return kit::state_answer(*stop, [this](const spot_models::StopOrderRecord& record) {
            return stop_order_state(record, market_->exchange, unified_symbol_info_);
        });
    }
    co_return kit::state_answer(*found, [this](const spot_models::GetOrderResult& record) {
        return spot_order_state(record, market_->exchange, unified_symbol_info_);
    });
}

} // namespace vx_exchanges::kucoin::rest
