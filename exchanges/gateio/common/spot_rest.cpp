#include "gateio/common/spot_rest.hpp"

#include <cctype>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "gateio/common/ws/models.hpp"
#include "kit/convert_each.hpp"
#include "kit/request_uri.hpp"
#include "kit/symbol_cache.hpp"
#include "kit/symbol_lookup.hpp"
#include "kit/text_params.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::gateio::rest {

namespace {

using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;

// Orders, amendments, cancels and order queries name the unified account:
// Gate.io retired the cross-margin account ("cross_margin" is no longer an
// account of its spot order interface); margin trading is the unified
// account's, borrowing through auto_borrow. A classic account has no
// unified account to trade on: its orders name the spot account, Gate.io's
// default ("Default is `spot`, which means using the spot account").
// https://www.gate.io/docs/developers/apiv4/en/#create-an-order
constexpr std::string_view kUnifiedAccount = "unified";
constexpr std::string_view kSpotAccount = "spot";
constexpr std::string_view kSpotAccountsPath = "/api/v4/spot/accounts";

std::string pair_text(const ent::CurrencyPair& pair) { return pair.base + "_" + pair.quote; }

std::string number_text(double value) { return vx_core::utils::display_float(value); }

// GET /spot/currency_pairs, public.
boost::asio::awaitable<Result<std::vector<models::SymbolInfoResult>>> fetch_pairs(const SpotMarket& market,
                                                                                 const std::string& host,
                                                                                 const RestClient& rest) {
    // Named first: g++ 12 destroys braced temporaries of a co_await twice.
    kit::OperationLabels labels{"get_symbol_info", "Get Exchange Info", market.log_target,
                                "Unable to parse symbol_info: "};
    auto reply = co_await kit::get_reply<std::vector<models::SymbolInfoResult>>(
        rest, build_uri(host, kCurrencyPairsPath), labels);
    co_return reply;
}

// A listed order as the "spot.orders" stream pushes it: resting with nothing
// filled is the "put", resting after fills an "update", ended the "finish".
std::expected<ent::market::UnifiedOrderUpdate, Error> pushed(const models::OrderRecord& record, ent::Exchange exchange,
                                                             const SymbolInfoMap& symbols) {
    gateio::ws::models::SpotOrder order;
    const auto id = kit::parse_u64(record.id);
    if (!id)
        return std::unexpected(Error(fmt::format("Order id {} is not a number", record.id)));
    order.id = *id;
    order.text = record.text;
    order.create_time_ms = record.create_time_ms;
    order.update_time_ms = record.update_time_ms;
    order.currency_pair = record.currency_pair;
    order.order_type = record.order_type;
    order.side = record.side;
    order.amount = record.amount;
    order.price = record.price;
    order.time_in_force = record.time_in_force;
    order.left = decimal_text(record.left);
    // Blank or absent figures are none; text that is no number reads NaN,
    // which the push checks refuse.
    const auto figure = [](const std::optional<std::string>& text) -> std::optional<double> {
        if (!text || text->empty())
            return std::nullopt;
        return decimal_text(*text);
    };
    order.filled_amount = figure(record.filled_amount);
    order.filled_total = figure(record.filled_total);
    order.avg_deal_price = figure(record.avg_deal_price);
    order.fee = record.fee.empty() ? 0.0 : decimal_text(record.fee);
    if (!std::isfinite(order.fee))
        return std::unexpected(Error(fmt::format("Order {} fee {:?} is not a number", record.id, record.fee)));
    order.fee_currency = record.fee_currency;
    if (record.status == "open")
        order.event = order.left == order.amount ? "put" : "update";
    else
        order.event = "finish";
    return gateio::ws::models::into_unified(order, exchange, symbols);
}

} // namespace

std::string order_path(std::string_view id) { return kit::path_with_segment(std::string(kOrdersPath) + "/", id); }

SpotState::SpotState(const SpotMarket& market, Parts parts)
    : market_(&market),
      rest_client_(std::move(parts.rest_client)),
      base_url_(std::move(parts.base_url)),
      client_id_(std::move(parts.client_id)),
      symbol_info_(std::move(parts.symbol_info)),
      unified_symbol_info_(std::move(parts.unified_symbol_info)) {}

boost::asio::awaitable<Result<SpotState::Parts>> SpotState::build_parts(const SpotMarket& market, RestConfig config,
                                                                        RequestLimits limits) {
    auto connection = connect(API::Spot, market.exchange, error::ErrorHandlerGateIo{}, config, limits);
    if (!connection)
        co_return std::unexpected(std::move(connection.error()));
    const RestClient& rest = connection->rest_client;
    const std::string& base = connection->base_url;
    auto list = co_await kit::cached_symbol_list<std::vector<models::SymbolInfoResult>>(
        std::move(config.cache), connection->cache_key, [&] { return fetch_pairs(market, base, rest); });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    SymbolInfoMap unified;
    unified.reserve(list->size());
    for (const models::SymbolInfoResult& pair : *list) {
        auto info = models::into_unified(pair, market.exchange);
        std::string symbol = info.symbol.symbol('_');
        unified.insert_or_assign(std::move(symbol), std::move(info));
    }
    auto symbol_info =
        kit::index_records(std::move(*list), [](const models::SymbolInfoResult& pair) { return pair.id; });
    co_return Parts{std::move(connection->rest_client), std::move(connection->base_url),
                    std::move(connection->client_id), std::move(symbol_info), std::move(unified)};
}

std::string SpotState::state_debug_string() const {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, symbol_info: {{..{} symbols}}, "
                       "unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest_client_),
                       vx_core::utils::debug_text(base_url_), vx_core::utils::debug_text(client_id_),
                       symbol_info_.size(), unified_symbol_info_.size());
}

Result<Order> SpotState::unified(models::OrderRecord record) const {
    return models::into_unified(std::move(record), market_->exchange, unified_symbol_info_);
}

// POST /spot/orders
// https://www.gate.io/docs/developers/apiv4/en/#create-an-order
boost::asio::awaitable<Result<bool>> SpotState::classic() const {
    if (!market_->follows_mode)
        co_return false;
    {
        const std::lock_guard lock(mode_->mutex);
        if (mode_->classic)
            co_return *mode_->classic;
    }
    auto asked = co_await classic_account(rest_client_, base_url_, market_->log_target);
    if (!asked)
        co_return std::unexpected(std::move(asked.error()));
    const std::lock_guard lock(mode_->mutex);
    mode_->classic = *asked;
    co_return *asked;
}

boost::asio::awaitable<Result<std::string_view>> SpotState::account() const {
    auto mode = co_await classic();
    if (!mode)
        co_return std::unexpected(std::move(mode.error()));
    co_return *mode ? kSpotAccount : kUnifiedAccount;
}

Result<kit::Body> SpotState::order_body(const ent::order::OrderRequest& request) const {
    const std::string pair = pair_text(request.currency_pair);
    const auto found = symbol_info_.find(pair);
    if (found == symbol_info_.end())
        return std::unexpected(kit::invalid_pair(request.currency_pair));
    const models::SymbolInfoResult& rules = found->second;
    // A minimum of exactly 1 is Gate.io's placeholder, not a rule: the step
    // then comes from the amount precision.
    double step = rules.min_base_amount.value_or(1.0);
    if (step == 1.0 || rules.min_quote_amount.value_or(1.0) == 1.0)
        step = 1.0 / std::pow(10.0, static_cast<double>(rules.amount_precision));
    if (!(request.quantity >= step))
        return std::unexpected(Error(fmt::format("The quantity is invalid: {}, quantity must be greater: {}",
                                                 vx_core::utils::debug_text(request.quantity),
                                                 vx_core::utils::debug_text(step))));
    const double quantity = vx_core::utils::precision::round_with_precision(
        vx_core::utils::precision::get_decimal_place(step), request.quantity);
    const bool market = request.order_type.kind() == Kind::Market;
    const bool quote_sized = market && request.side == ent::order::OrderSide::Buy;
    // A market buy spends quote currency: the quantity at the request's price.
    if (quote_sized && !(std::isfinite(request.price) && request.price > 0.0))
        return std::unexpected(Error(fmt::format(
            "The price is invalid: {}, a market buy on Gate.io spends quantity x price of the quote currency",
            vx_core::utils::debug_text(request.price))));
    // A price of `precision` decimals times an amount of `amount_precision`
    // decimals has no more than both: the rest is binary noise.
    const double value = vx_core::utils::precision::round_with_precision(
        static_cast<std::uint8_t>(rules.precision + rules.amount_precision), quantity * request.price);
    if (!(value >= rules.min_quote_amount.value_or(1.0)))
        return std::unexpected(Error(fmt::format("The quote amount is invalid: {}, quote amount must be greater: {}",
                                                 vx_core::utils::debug_text(value),
                                                 vx_core::utils::debug_text(rules.min_quote_amount))));
    kit::Body body;
    body["currency_pair"] = pair;
    body["amount"] = number_text(quote_sized ? value : quantity);
    if (request.order_type.kind() == Kind::Limit)
        body["price"] = number_text(request.price);
    body["side"] = std::string(ent::order::to_exchange_format(request.side, market_->exchange));
    body["type"] = ent::order::to_exchange_format(request.order_type, market_->exchange);
    body["time_in_force"] = order_tif(request);
    if (request.client_order_id) {
        auto text = client_text(*request.client_order_id);
        if (!text)
            return std::unexpected(std::move(text.error()));
        body["text"] = std::move(*text);
    }
    if (market_->always_borrow)
        body["auto_borrow"] = true;
    if (request.extra_params) {
        for (const auto& [key, value_text] : *request.extra_params) {
            if (key == "iceberg")
                body["iceberg"] = value_text;
            else if (key == "auto_borrow" || key == "auto_repay")
                body[key] = true;
        }
    }
    return body;
}

boost::asio::awaitable<Result<Order>> SpotState::place_order(ent::order::OrderRequest request) const {
    // Checked before anything is asked, the account's mode included.
    auto body = order_body(request);
    if (!body)
        co_return std::unexpected(std::move(body.error()));
    auto named = co_await account();
    if (!named)
        co_return std::unexpected(std::move(named.error()));
    (*body)["account"] = std::string(*named);
    auto reply = co_await kit::post_reply<models::OrderRecord>(
        rest_client_, uri(kOrdersPath), std::move(*body),
        labels("place_order", kit::place_order_description(request), "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return unified(std::move(*reply));
}

// PATCH /spot/orders/{order_id}
// https://www.gate.io/docs/developers/apiv4/en/#amend-an-order
boost::asio::awaitable<Result<Order>> SpotState::replace_order(ent::order::ReplaceOrderRequest request) const {
    auto named = co_await account();
    if (!named)
        co_return std::unexpected(std::move(named.error()));
    kit::Query query{{"currency_pair", pair_text(request.currency_pair)}, {"account", std::string(*named)}};
    kit::Body body;
    body["price"] = number_text(request.price);
    if (request.quantity > 0)
        body["amount"] = number_text(request.quantity);
    auto reply = co_await kit::send_body_reply<models::OrderRecord>(
        rest_client_, HTTPMethod::Patch, uri(order_path(request.order_id.to_string()), query), std::move(body),
        labels("replace_order", "Replace order for " + ent::order::debug_string(request), "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return unified(std::move(*reply));
}

// DELETE /spot/orders/{order_id}
// https://www.gate.io/docs/developers/apiv4/en/#cancel-a-single-order
boost::asio::awaitable<Result<Order>> SpotState::cancel_order(ent::order::CancelOrderRequest request) const {
    if (!request.currency_pair)
        co_return std::unexpected(Error("Symbol is required!"));
    auto named = co_await account();
    if (!named)
        co_return std::unexpected(std::move(named.error()));
    kit::Query query{{"account", std::string(*named)}, {"currency_pair", pair_text(*request.currency_pair)}};
    auto reply = co_await kit::send_query_reply<models::OrderRecord>(
        rest_client_, HTTPMethod::Delete, uri(order_path(request.order_id.to_string()), query),
        labels("cancel_order", "Cancel order", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return unified(std::move(*reply));
}

// DELETE /spot/orders
// https://www.gate.io/docs/developers/apiv4/en/#cancel-all-open-orders-in-specified-currency-pair
boost::asio::awaitable<Result<void>> SpotState::cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
    auto named = co_await account();
    if (!named)
        co_return std::unexpected(std::move(named.error()));
    kit::Query query{{"currency_pair", pair_text(request.currency_pair)}, {"account", std::string(*named)}};
    if (request.extra_params) {
        if (const auto side = request.extra_params->find("side"); side != request.extra_params->end())
            query["side"] = side->second;
    }
    // Whatever a reply that passed the error check says, it is not read.
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete, uri(kOrdersPath, query),
                                              labels("cancel_all_orders", "Cancel all order", ""));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

// GET /spot/orders
// https://www.gate.io/docs/developers/apiv4/en/#list-orders
boost::asio::awaitable<Result<std::vector<Order>>> SpotState::get_open_orders(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
    if (!symbol)
        co_return std::unexpected(Error("Symbol is required!"));
    auto named = co_await account();
    if (!named)
        co_return std::unexpected(std::move(named.error()));
    kit::Query query{{"currency_pair", pair_text(*symbol)}, {"status", "open"}, {"account", std::string(*named)}};
    if (params) {
        for (const std::string_view key : {"page", "limit", "from", "to", "side"}) {
            if (const auto it = params->find(std::string(key)); it != params->end())
                query[std::string(key)] = it->second;
        }
    }
    auto reply = co_await kit::get_reply<std::vector<models::OrderRecord>>(
        rest_client_, uri(kOrdersPath, query), labels("get_open_orders", "Get all open order", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return kit::convert_each(std::move(*reply),
                                [this](models::OrderRecord&& record) { return unified(std::move(record)); });
}

boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> SpotState::order_state(
    ent::CurrencyPair symbol, ent::order::OrderId order_id) const {
    const std::string pair = pair_text(symbol);
    auto named = co_await account();
    if (!named)
        co_return std::unexpected(std::move(named.error()));
    const std::string on(*named);
    auto one = [&]() -> boost::asio::awaitable<Result<models::OrderRecord>> {
        kit::Query query{{"account", on}, {"currency_pair", pair}};
        auto reply = co_await kit::get_reply<models::OrderRecord>(
            rest_client_, uri(order_path(order_id.to_string()), query),
            labels("get_order", "Get order", "Unable to parse order: "));
        co_return reply;
    };
    auto recent = [&]() -> boost::asio::awaitable<Result<std::vector<models::OrderRecord>>> {
        kit::Query query{{"account", on}, {"currency_pair", pair}, {"status", "finished"},
                         {"limit", std::string(kRecentOrders)}};
        auto reply = co_await kit::get_reply<std::vector<models::OrderRecord>>(
            rest_client_, uri(kOrdersPath, query), labels("get_order", "Get finished orders", "Unable to parse order: "));
        co_return reply;
    };
    auto found = co_await find_order<models::OrderRecord>(order_id, one, recent);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    co_return kit::state_answer(*found, [this](const models::OrderRecord& record) {
        return pushed(record, market_->exchange, unified_symbol_info_);
    });
}

boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> SpotState::get_open_positions(
    std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
    co_return std::unexpected(Error("Rest API does not support get open positions!"));
}

// GET /unified/accounts, or GET /spot/accounts in classic mode
// https://www.gate.io/docs/developers/apiv4/en/#list-spot-trading-accounts
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> SpotState::get_account_balance(
    std::optional<ent::order::ExtraParams>, std::optional<std::vector<std::string>>) const {
    auto mode = co_await classic();
    if (!mode)
        co_return std::unexpected(std::move(mode.error()));
    auto spot = [this]() -> boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> {
        auto reply = co_await kit::get_reply<std::vector<models::SpotAccountResult>>(
            rest_client_, uri(kSpotAccountsPath),
            labels("get_account_balance", "Get wallet balance", "Unable to parse spot accounts: "));
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        co_return models::into_unified(*reply, market_->exchange);
    };
    auto balances = co_await wallet_of(*mode, rest_client_, base_url_, market_->exchange, market_->log_target, spot);
    co_return balances;
}

boost::asio::awaitable<Result<SymbolInfoMap>> SpotState::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams>) const {
    co_return kit::symbol_info_from(unified_symbol_info_, symbol, U'_');
}

// GET /spot/order_book
// https://www.gate.io/docs/developers/apiv4/en/#retrieve-order-book
boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> SpotState::get_order_book_snapshot(
    ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams>) const {
    std::uint32_t deepest = 0;
    if (const auto depths = ent::order_book_depth(market_->exchange)) {
        for (const std::uint32_t depth : *depths)
            deepest = depth > deepest ? depth : deepest;
    }
    kit::Query query{{"currency_pair", pair_text(symbol)}, {"limit", std::to_string(deepest)}, {"with_id", "true"}};
    auto snapshot = co_await kit::get_reply<models::OrderBookSnapshot>(
        rest_client_, uri(kOrderBookPath, query),
        labels("get_order_book_snapshot", fmt::format("Order book for '{}'", ent::to_string(symbol)),
               "Unable to parse order book: "));
    if (!snapshot)
        co_return std::unexpected(std::move(snapshot.error()));
    co_return models::into_unified(*snapshot, market_->exchange, std::move(symbol));
}

} // namespace vx_exchanges::gateio::rest
