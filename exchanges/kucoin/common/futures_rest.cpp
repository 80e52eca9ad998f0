#include "kucoin/common/futures_rest.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "kit/contracts.hpp"
#include "kit/cursor_pages.hpp"
#include "kit/refusals.hpp"
#include "kit/request_uri.hpp"
#include "kit/text_params.hpp"
#include "kucoin/common/order_state.hpp"
#include "kucoin/common/ws/models.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::kucoin::rest {

namespace {

using vx_core::utils::Error;
using vx_core::domain::exchanges::common::ExchangeError;
using Kind = ent::order::OrderType::Kind;
using futures_models::SizeRule;

// 50 orders a page: far more open orders than an account holds.
constexpr std::size_t kMaxOrderPages = 1000;

// GET /api/v1/contracts/active, kept to the market's own contracts (KuCoin
// lists the USDT- and coin-margined ones together).
// https://www.kucoin.com/docs/rest/futures-trading/market-data/get-symbols-list
boost::asio::awaitable<Result<std::vector<futures_models::SymbolInfoResult>>> fetch_contracts(
    const FuturesMarket& market, const std::string& host, const RestClient& rest) {
    // Named first: g++ 12 destroys braced temporaries of a co_await twice.
    kit::OperationLabels labels{"get_symbol_info", "Get Symbol Info", market.log_target,
                                "Unable to parse symbol info result: "};
    auto uri = build_uri(host, kContractsPath);
    auto reply = co_await kit::get_reply<futures_models::Response<std::vector<futures_models::SymbolInfoResult>>>(
        rest, std::move(uri), labels);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    std::vector<futures_models::SymbolInfoResult> kept;
    for (futures_models::SymbolInfoResult& contract : reply->result) {
        if (contract.is_inverse == market.inverse)
            kept.push_back(std::move(contract));
    }
    co_return kept;
}

} // namespace

FuturesState::FuturesState(const FuturesMarket& market, Parts parts)
    : MarketState(market.exchange, market.log_target, std::move(parts)), market_(&market) {}

boost::asio::awaitable<Result<FuturesState::Parts>> FuturesState::build_parts(const FuturesMarket& market,
                                                                              RestConfig config,
                                                                              RequestLimits limits) {
    return MarketState::build_parts(
        market.api, market.exchange, std::move(config), limits,
        [&market](const std::string& host, const RestClient& rest) { return fetch_contracts(market, host, rest); },
        [&market](const futures_models::SymbolInfoResult& contract) {
            return futures_models::into_unified(contract, market.exchange, market.size_rule);
        });
}

Result<double> FuturesState::contracts_for(const futures_models::SymbolInfoResult& contract, double quantity) const {
    using vx_core::utils::debug_float;
    if (market_->size_rule == SizeRule::Contracts) {
        if (!(contract.lot_size <= quantity && quantity <= contract.max_order_qty))
            return std::unexpected(Error(fmt::format("The CONT amount is invalid: {}, CONT amount must be greater: {}",
                                                     debug_float(quantity), debug_float(contract.lot_size))));
        return quantity;
    }
    if (!(quantity >= contract.multiplier))
        return std::unexpected(Error(fmt::format("The quantity is invalid: {}, quantity must be greater: {}",
                                                 debug_float(quantity), debug_float(contract.multiplier))));
    // Counted on the decimal texts: 0.3 of 0.001 is 300 contracts, not 299.
    const double count = futures_models::lots_of(contract).contracts(quantity);
    if (!(contract.lot_size <= count && count <= contract.max_order_qty))
        return std::unexpected(Error(fmt::format("The quote amount is invalid: {}, quote amount must be greater: {}",
                                                 debug_float(count), debug_float(contract.lot_size))));
    return count;
}

// POST /api/v1/orders, in the JSON types of KuCoin's Add Order table
// (https://www.kucoin.com/docs-new/api-3470235): size and leverage integers,
// price and stopPrice strings, the flags booleans.
Result<kit::Body> FuturesState::order_body(const ent::order::OrderRequest& request) const {
    kit::Body body;
    const std::string symbol = symbol_of(request.currency_pair);
    body["symbol"] = symbol;
    body["clientOid"] = client_oid(request);
    const auto found = symbol_info_.find(symbol);
    if (found == symbol_info_.end())
        return std::unexpected(kit::invalid_pair(request.currency_pair));
    auto count = contracts_for(found->second, request.quantity);
    if (!count)
        return std::unexpected(std::move(count.error()));
    // KuCoin counts lots in whole numbers; a fraction would be refused there.
    if (std::trunc(*count) != *count || *count > 9007199254740992.0)
        return std::unexpected(Error(fmt::format("size must be a whole number of contracts, got {}",
                                                 vx_core::utils::display_float(*count))));
    body["size"] = static_cast<std::int64_t>(*count);
    const ent::order::OrderType& type = request.order_type;
    if (type.kind() == Kind::Limit || type.kind() == Kind::StopLimit)
        body["price"] = number_text(request.price);
    if (type.is_stop()) {
        body["stop"] = std::string(ent::order::as_string(type.trigger_direction()));
        body["stopPrice"] = number_text(type.trigger_price());
        body["stopPriceType"] = type.kind() == Kind::StopMarket ? "MP" : "IP";
    }
    body["side"] = std::string(ent::order::to_exchange_format(request.side, market_->exchange));
    body["type"] = ent::order::to_exchange_format(type, market_->exchange);
    if (request.reduce_only)
        body["reduceOnly"] = true;
    // KuCoin's futures take GTC and IOC only: a fill-or-kill order sent as
    // GTC would rest on the book.
    if (request.time_in_force == ent::order::TimeInForce::FOK && !request.post_only)
        return std::unexpected(Error("KuCoin futures take a time in force of GTC or IOC, the one given is FOK"));
    // KuCoin documents timeInForce and postOnly for limit orders only.
    if (type.kind() == Kind::Limit || type.kind() == Kind::StopLimit) {
        if (request.post_only || request.time_in_force == ent::order::TimeInForce::PostOnly)
            body["postOnly"] = true;
        else
            body["timeInForce"] = request.time_in_force == ent::order::TimeInForce::IOC ? "IOC" : "GTC";
    }
    if (!request.extra_params)
        return std::unexpected(Error("Leverage must be specified "));
    for (const auto& [key, value] : *request.extra_params) {
        if (key == "leverage") {
            std::int64_t leverage = 0;
            const auto* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, leverage);
            if (value.empty() || ec != std::errc() || ptr != end || leverage <= 0)
                return std::unexpected(
                    Error(fmt::format("leverage must be a positive whole number, got {}", kit::quoted(value))));
            body[key] = leverage;
        } else if (key == "remark" || key == "stopPrice") {
            body[key] = value;
        } else if (key == "stop") {
            if (value != "up" && value != "down")
                return std::unexpected(Error("Either down or up. Requires stopPrice and stopPriceType to be defined "));
            body[key] = value;
        } else if (key == "stopPriceType") {
            if (value != "TP" && value != "IP" && value != "MP")
                return std::unexpected(Error("Either TP, IP or MP, Need to be defined if stop is specified."));
            body[key] = value;
        } else if (key == "forceHold" || key == "closeOrder") {
            auto flag = flag_text(key, value);
            if (!flag)
                return std::unexpected(std::move(flag.error()));
            body[key] = *flag == "true";
        }
    }
    return body;
}

boost::asio::awaitable<Result<FuturesPlaced>> FuturesState::place_order(ent::order::OrderRequest request) const {
    auto body = order_body(request);
    if (!body)
        co_return std::unexpected(std::move(body.error()));
    auto uri = build_uri(base_url_, kOrdersPath, {}, false);
    auto labels_of =
        labels("place_order", kit::place_order_description(request), "Unable to parse order: ");
    auto reply = co_await kit::post_reply<futures_models::Response<futures_models::CreateOrderResult>>(
        rest_client_, std::move(uri), std::move(*body), std::move(labels_of));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    FuturesPlaced order;
    order.exchange_order_id = ent::order::ExchangeOrderId(reply->result.order_id);
    if (request.client_order_id)
        order.client_order_id = *request.client_order_id;
    order.symbol = request.currency_pair.base + "/" + request.currency_pair.quote;
    order.time_in_force = request.time_in_force;
    order.side = request.side;
    order.order_type = request.order_type;
    order.exchange = market_->exchange;
    order.price = request.price;
    order.quantity = request.quantity;
    order.orig = std::move(reply->result);
    co_return order;
}

boost::asio::awaitable<Result<FuturesPlaced>> FuturesState::replace_order(ent::order::ReplaceOrderRequest) const {
    co_return std::unexpected(kit::unsupported(market_->exchange, "replace_order"));
}

// DELETE /api/v1/orders/{orderId}, or /api/v1/orders/client-order/{clientOid}?symbol=
// https://www.kucoin.com/docs/rest/futures-trading/orders/cancel-order-by-orderid
// https://www.kucoin.com/docs-new/api-3470240
boost::asio::awaitable<Result<FuturesCancelled>> FuturesState::cancel_order(ent::order::CancelOrderRequest request) const {
    if (request.order_id.is_client())
        co_return co_await cancel_by_client_id(std::move(request));
    auto uri = build_uri(base_url_, kit::path_with_segment(std::string(kOrdersPath) + "/", request.order_id.to_string()));
    auto labels_of = labels("cancel_order", "Cancel order", "Unable to parse cancel order: ");
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete, std::move(uri), labels_of);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    auto read = kit::read_reply<futures_models::Response<futures_models::CancelOrderResult>>(*reply,
                                                                                             labels_of.parse_prefix);
    if (!read)
        co_return std::unexpected(std::move(read.error()));
    if (read->result.cancelled_order_ids.empty())
        co_return std::unexpected(kit::from_exchange_error(
            ExchangeError::parsing(std::string(labels_of.parse_prefix) + "the reply lists no cancelled order")));
    FuturesCancelled order;
    order.exchange_order_id = ent::order::ExchangeOrderId(read->result.cancelled_order_ids.front());
    order.exchange = market_->exchange;
    order.orig = std::move(read->result);
    co_return order;
}

// KuCoin takes a client order id only with the contract it trades on, and
// answers with that id alone.
boost::asio::awaitable<Result<FuturesCancelled>> FuturesState::cancel_by_client_id(
    ent::order::CancelOrderRequest request) const {
    if (!request.currency_pair)
        co_return std::unexpected(Error("Symbol is required!"));
    auto uri = build_uri(base_url_, kit::path_with_segment(kFuturesClientOrderPath, request.order_id.to_string()),
                         {{"symbol", symbol_of(*request.currency_pair)}});
    auto labels_of = labels("cancel_order", "Cancel order", "Unable to parse cancel order: ");
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete, std::move(uri), labels_of);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    auto read = kit::read_reply<futures_models::Response<futures_models::ClientCancelResult>>(*reply,
                                                                                              labels_of.parse_prefix);
    if (!read)
        co_return std::unexpected(std::move(read.error()));
    FuturesCancelled order;
    order.client_order_id = ent::order::ClientOrderId(std::move(read->result.client_oid));
    order.exchange = market_->exchange;
    co_return order;
}

// DELETE /api/v3/orders?symbol= (KuCoin marks the former DELETE /api/v1/orders
// abandoned): every open order of the contract but its stop orders.
// https://www.kucoin.com/docs-new/api-3470242
boost::asio::awaitable<Result<void>> FuturesState::cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
    auto uri = build_uri(base_url_, kFuturesCancelAllPath, {{"symbol", symbol_of(request.currency_pair)}});
    auto labels_of = labels("cancel_all_orders", "Cancel all order", "");
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete, std::move(uri), std::move(labels_of));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

// GET /api/v1/orders?status=active, every page: KuCoin answers 50 orders a
// page unless asked otherwise, numbered by currentPage out of totalPage.
// https://www.kucoin.com/docs-new/api-3470244
boost::asio::awaitable<Result<std::vector<FuturesOpenOrder>>> FuturesState::get_open_orders(
    std::optional<ent::CurrencyPair> symbol, Params params) const {
    kit::Query query{{"status", "active"}};
    if (symbol)
        query["symbol"] = symbol_of(*symbol);
    if (params) {
        for (const std::string_view key : {"side", "type", "startAt", "endAt", "pageSize"}) {
            if (const auto it = params->find(std::string(key)); it != params->end())
                query[std::string(key)] = it->second;
        }
    }
    using Page = futures_models::Response<futures_models::GetOrderResultData>;
    std::vector<FuturesOpenOrder> orders;
    const kit::CursorPaging paging{market_->log_target, "get_open_orders", kMaxOrderPages};
    const auto fetch = [&](std::size_t number) {
        kit::Query asked = query;
        asked["currentPage"] = std::to_string(number);
        return kit::get_reply<Page>(rest_client_, build_uri(base_url_, kOrdersPath, asked),
                                    labels("get_open_orders", "Get all open order", "Unable to parse order: "));
    };
    const auto take = [&](Page&& page) {
        const kit::NumberedPageSeen seen{page.result.current_page, page.result.total_page, page.result.items.size()};
        for (futures_models::GetOrderResult& item : page.result.items)
            orders.push_back(open_order_of(std::move(item)));
        return seen;
    };
    auto followed = co_await kit::follow_page_numbers<vx_core::utils::Error>(paging, fetch, take);
    if (!followed)
        co_return std::unexpected(std::move(followed.error()));
    co_return orders;
}

FuturesOpenOrder FuturesState::open_order_of(futures_models::GetOrderResult item) const {
    FuturesOpenOrder order = kucoin::models::listed_order(std::move(item), market_->exchange);
    const futures_models::GetOrderResult& listed = order.orig;
    // The order's size, in the unit its placement took (an order on a
    // contract of the other futures market keeps its count).
    const auto contract = unified_symbol_info_.find(listed.symbol);
    order.quantity = contract == unified_symbol_info_.end()
                         ? listed.size
                         : kucoin::ws::models::quantity_of_lots(listed.size, contract->second, market_->exchange);
    order.is_reduce_only = listed.reduce_only;
    return order;
}

// GET /api/v1/positions: every position of the account, sizes in lots;
// those of the other futures market's contracts are left out.
// https://www.kucoin.com/docs-new/api-3470253
boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> FuturesState::get_open_positions(
    std::optional<ent::CurrencyPair> symbol, Params) const {
    auto uri = build_uri(base_url_, kPositionsPath);
    auto labels_of = labels("get_open_positions", "Get open positions", "Unable to parse positions: ");
    auto reply = co_await kit::get_reply<futures_models::Response<std::vector<kucoin::ws::models::PositionData>>>(
        rest_client_, std::move(uri), std::move(labels_of));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    const std::optional<std::string> wanted =
        symbol ? std::optional<std::string>(symbol_of(*symbol)) : std::nullopt;
    std::vector<ent::position::UnifiedPosition> positions;
    for (const kucoin::ws::models::PositionData& held : reply->result) {
        if (!unified_symbol_info_.contains(held.symbol) || (wanted && held.symbol != *wanted))
            continue;
        auto position = kucoin::ws::models::into_unified(held, market_->exchange, unified_symbol_info_);
        if (!position)
            co_return std::unexpected(kit::from_exchange_error(
                ExchangeError::parsing("Unable to parse positions: " + position.error().message())));
        positions.push_back(std::move(*position));
    }
    co_return positions;
}

// GET /api/v1/account-overview?currency=: one overview a request. KuCoin
// answers its XBT account when no currency is named, so without coins the
// market's own settlement currencies are asked for (a USDT-margined market's
// is USDT, an inverse market's the coins its contracts settle in). BTC is
// asked as XBT, KuCoin's name, and XBT told as BTC.
// https://www.kucoin.com/docs-new/api-3470129
std::vector<std::string> FuturesState::settlement_currencies() const {
    std::set<std::string> currencies;
    for (const auto& [symbol, contract] : symbol_info_) {
        if (!contract.settle_currency.empty())
            currencies.insert(contract.settle_currency);
    }
    if (currencies.empty())
        currencies.insert(market_->inverse ? "XBT" : "USDT");
    return {currencies.begin(), currencies.end()};
}

boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> FuturesState::get_account_balance(
    Params, std::optional<std::vector<std::string>> coins) const {
    if (!coins)
        coins = settlement_currencies();
    for (std::string& coin : *coins)
        coin = futures_models::venue_coin(std::move(coin));
    const ent::Exchange exchange = market_->exchange;
    return balances_per_coin<futures_models::Response<futures_models::GetBalanceResult>>(
        kAccountOverviewPath, {}, std::move(coins), [exchange](const auto& reply) {
            ent::balance::UnifiedBalance balance;
            balance.exchange = exchange;
            balance.coin = futures_models::unified_coin(reply.result.currency);
            balance.wallet_balance = reply.result.margin_balance;
            balance.available_balance = reply.result.available_balance;
            balance.margin_balance = reply.result.margin_balance;
            return std::vector<ent::balance::UnifiedBalance>{std::move(balance)};
        });
}

// GET /api/v1/level2/snapshot?symbol=
// https://www.kucoin.com/docs/rest/futures-trading/market-data/get-full-order-book-level-2
boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> FuturesState::get_order_book_snapshot(
    ent::CurrencyPair symbol, Params) const {
    if (!market_->serves_order_book)
        co_return std::unexpected(kit::unsupported(market_->exchange, "get_order_book_snapshot"));
    auto uri = build_uri(base_url_, kFuturesLevel2Path, {{"symbol", symbol_of(symbol)}});
    auto labels_of = labels("get_order_book_snapshot", fmt::format("Order book for '{}'", ent::to_string(symbol)),
                            "Unable to parse order book: ");
    auto reply = co_await kit::get_reply<futures_models::Response<futures_models::OrderBookSnapshot>>(
        rest_client_, std::move(uri), std::move(labels_of));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return kucoin::models::book_into_unified(reply->result.sequence, reply->result.bids, reply->result.asks,
                                               market_->exchange, symbol);
}

// GET /api/v1/contracts/{symbol}
// https://www.kucoin.com/docs/rest/futures-trading/market-data/get-symbol-detail
boost::asio::awaitable<std::expected<futures_models::FundingRate, ExchangeError>> FuturesState::get_fundingrate(
    ent::CurrencyPair symbol) const {
    auto uri = build_uri(base_url_, kit::path_with_segment(kContractPath, symbol_of(symbol)));
    auto labels_of = labels("get_fundingrate_info", "Get Symbol Info", "Unable to parse symbol info result: ");
    auto reply = co_await kit::get_reply<futures_models::Response<futures_models::SymbolInfoResult>>(
        rest_client_, std::move(uri), std::move(labels_of));
    // A failed request keeps its cause in the text only.
    if (!reply)
        co_return std::unexpected(ExchangeError(vx_core::domain::exchanges::common::ExchangeErrorKind::Send,
                                                reply.error().message(), std::nullopt));
    auto rate = futures_models::funding_rate_of(reply->result, symbol, market_->exchange,
                                                vx_core::utils::time::get_current_timestamp_in_seconds(),
                                                market_->log_target);
    if (!rate)
        co_return std::unexpected(ExchangeError::parsing(rate.error().message()));
    co_return std::move(*rate);
}

// GET /api/v1/orders/{orderId} or /api/v1/orders/byClientOid?clientOid=
// https://www.kucoin.com/docs/rest/futures-trading/orders/get-order-details-by-orderid-clientoid
boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> FuturesState::order_state(
    ent::CurrencyPair /*symbol*/, ent::order::OrderId order_id) const {
    const std::string& id = order_id.to_string();
    auto uri = order_id.is_client()
                   ? build_uri(base_url_, std::string(kOrdersPath) + "/byClientOid", {{"clientOid", id}})
                   : build_uri(base_url_, kit::path_with_segment(std::string(kOrdersPath) + "/", id));
    auto labels_of = labels("get_order", "Get order", "Unable to parse order: ");
    auto reply = co_await kit::get_reply<futures_models::Response<std::optional<futures_models::GetOrderResult>>>(
        rest_client_, std::move(uri), std::move(labels_of));
    if (!reply) {
        if (order_unknown(reply.error()))
            co_return std::optional<ent::market::UnifiedOrderUpdate>();
        co_return std::unexpected(std::move(reply.error()));
    }
    if (!reply->result)
        co_return std::optional<ent::market::UnifiedOrderUpdate>();
    auto update = futures_order_state(*reply->result, market_->exchange, unified_symbol_info_);
    if (!update)
        co_return std::unexpected(std::move(update.error()));
    co_return std::optional<ent::market::UnifiedOrderUpdate>(std::move(*update));
}

} // namespace vx_exchanges::kucoin::rest
