#include "gateio/common/futures_rest.hpp"

#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kit/refusals.hpp"
#include "kit/symbol_cache.hpp"
#include "kit/symbol_lookup.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::gateio::rest {

namespace {

using vx_core::utils::Error;

// GET /futures/{settle}/contracts, public.
boost::asio::awaitable<Result<std::vector<gateio::models::ContractRecord>>> fetch_contracts(const FuturesMarket& market,
                                                                                   const std::string& host,
                                                                                   const RestClient& rest) {
    // Named first: g++ 12 destroys braced temporaries of a co_await twice.
    kit::OperationLabels labels{"get_symbol_info", "Get Exchange Info", market.log_target,
                                "Unable to parse symbol_info: "};
    const std::string path = fmt::format("/api/v4/futures/{}/contracts", market.settle);
    auto reply = co_await kit::get_reply<std::vector<gateio::models::ContractRecord>>(rest, build_uri(host, path), labels);
    co_return reply;
}

} // namespace

FuturesState::FuturesState(const FuturesMarket& market, Parts parts)
    : market_(&market),
      rest_client_(std::move(parts.rest_client)),
      base_url_(std::move(parts.base_url)),
      cross_margin_base_url_(std::move(parts.cross_margin_base_url)),
      client_id_(std::move(parts.client_id)),
      symbol_info_(std::move(parts.symbol_info)),
      unified_symbol_info_(std::move(parts.unified_symbol_info)) {}

boost::asio::awaitable<Result<FuturesState::Parts>> FuturesState::build_parts(const FuturesMarket& market,
                                                                              RestConfig config,
                                                                              RequestLimits limits) {
    std::string client_id = config.client_name ? *config.client_name : to_string(market.api);
    headers_builder::HeadersBuilderGateIo signer(market.api, std::move(config.api_key), std::move(config.api_secret),
                                                 config.recv_window.value_or(kDefaultRecvWindow));
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerGateIo>(
                        client_id, market.exchange, false, error::ErrorHandlerGateIo{true}),
                    std::move(signer), limits);
    const auto host = base_url(market.api, config.environment, Mode::Rest);
    if (!host)
        co_return std::unexpected(host.error());
    const auto cross_margin_host = base_url(API::Spot, config.environment, Mode::Rest);
    if (!cross_margin_host)
        co_return std::unexpected(cross_margin_host.error());
    std::string base(*host);
    auto key = get_cache_key(market.api, config.environment, Mode::Rest, market.exchange, "symbol_info");
    if (!key)
        co_return std::unexpected(std::move(key.error()));
    auto list = co_await kit::cached_symbol_list<std::vector<gateio::models::ContractRecord>>(
        std::move(config.cache), std::move(*key), [&] { return fetch_contracts(market, base, rest); });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    SymbolInfoMap unified;
    unified.reserve(list->size());
    for (const gateio::models::ContractRecord& contract : *list) {
        auto info = gateio::models::into_unified(contract, market.exchange, market.settlement);
        if (!info)
            co_return std::unexpected(Error("Failed to convert into UnifiedSymbolInfo"));
        std::string symbol = info->symbol.symbol('_');
        unified.insert_or_assign(std::move(symbol), std::move(*info));
    }
    auto symbol_info =
        kit::index_records(std::move(*list), [](const gateio::models::ContractRecord& contract) { return contract.name; });
    co_return Parts{std::move(rest), std::move(base), std::string(*cross_margin_host), std::move(client_id),
                    std::move(symbol_info), std::move(unified)};
}

std::string FuturesState::state_debug_string() const {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, get_cross_margin_base_url: {}, client_id: {}, "
                       "symbol_info: {{..{} symbols}}, unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest_client_),
                       vx_core::utils::debug_text(base_url_), vx_core::utils::debug_text(cross_margin_base_url_),
                       vx_core::utils::debug_text(client_id_), symbol_info_.size(), unified_symbol_info_.size());
}

boost::asio::awaitable<Result<SymbolInfoMap>> FuturesState::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams>) const {
    co_return kit::symbol_info_from(unified_symbol_info_, symbol, U'_');
}

} // namespace vx_exchanges::gateio::rest

namespace vx_exchanges::gateio::rest {

namespace {

using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;

std::string contract_name(const ent::CurrencyPair& pair) { return pair.base + "_" + pair.quote; }

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string FuturesState::orders_path() const { return fmt::format("/api/v4/futures/{}/orders", market_->settle); }

Result<FuturesOrder> FuturesState::unified(gateio::models::FuturesOrder order) const {
    return gateio::models::into_unified(std::move(order), market_->exchange, unified_symbol_info_);
}

Result<double> FuturesState::contracts_for(const gateio::models::ContractRecord& contract, double quantity,
                                           double price) const {
    const bool quanto = market_->settlement == gateio::models::Settlement::Quanto;
    double divisor = contract.quanto_multiplier;
    if (quanto && !(quantity >= divisor))
        return std::unexpected(Error(fmt::format("The quantity is invalid: {}, quantity must be greater: {}",
                                                 vx_core::utils::debug_text(quantity),
                                                 vx_core::utils::debug_text(divisor))));
    // A BTC contract without a multiplier is sized in quote value.
    if (!quanto && divisor == 0)
        divisor = price;
    const double contracts = std::trunc(quantity / divisor);
    const auto min_size = static_cast<double>(contract.order_size_min);
    const auto max_size = static_cast<double>(contract.order_size_max);
    if (!(min_size <= contracts && contracts <= max_size)) {
        const std::string_view what = quanto ? "quote amount" : "CONT amount";
        const std::string_view title = quanto ? "quote amount" : "CONT amount";
        return std::unexpected(Error(fmt::format("The {} is invalid: {}, {} must be greater: {}", title,
                                                 vx_core::utils::debug_text(contracts), what,
                                                 contract.order_size_min)));
    }
    return contracts;
}

// POST /futures/{settle}/orders
// https://www.gate.io/docs/developers/apiv4/en/#create-a-futures-order
Result<kit::Body> FuturesState::order_body(const ent::order::OrderRequest& request) const {
    const Kind kind = request.order_type.kind();
    if (kind == Kind::StopMarket || kind == Kind::StopLimit)
        return std::unexpected(kit::not_built_yet(market_->exchange, "trigger orders"));
    const std::string name = contract_name(request.currency_pair);
    const auto found = symbol_info_.find(name);
    if (found == symbol_info_.end())
        return std::unexpected(kit::invalid_pair(request.currency_pair));
    auto contracts = contracts_for(found->second, request.quantity, request.price);
    if (!contracts)
        return std::unexpected(std::move(contracts.error()));
    const bool sell = request.side == ent::order::OrderSide::Sell;
    kit::Body body;
    body["contract"] = name;
    // Gate.io reads the size as a whole number of contracts.
    body["size"] = static_cast<std::int64_t>(sell ? -*contracts : *contracts);
    body["price"] = kind == Kind::Limit ? vx_core::utils::display_float(request.price) : std::string("0");
    body["settle"] = market_->settle;
    if (kind == Kind::Market)
        body["tif"] = "ioc";
    else if (request.post_only)
        body["tif"] = "poc";
    else
        body["tif"] = lower(ent::order::to_string(request.time_in_force));
    body["reduce_only"] = request.reduce_only;
    if (request.reduce_only)
        body["close"] = false;
    if (request.client_order_id)
        body["text"] = request.client_order_id->value;
    return body;
}

boost::asio::awaitable<Result<FuturesOrder>> FuturesState::place_order(ent::order::OrderRequest request) const {
    auto body = order_body(request);
    if (!body)
        co_return std::unexpected(std::move(body.error()));
    auto reply = co_await kit::post_reply<gateio::models::FuturesOrder>(
        rest_client_, build_uri(base_url_, orders_path()), std::move(*body),
        labels("place_order", "Place order for " + ent::order::debug_string(request), "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return unified(std::move(*reply));
}

// PUT /futures/{settle}/orders/{order_id}
// https://www.gate.io/docs/developers/apiv4/en/#amend-an-order
boost::asio::awaitable<Result<FuturesOrder>> FuturesState::replace_order(ent::order::ReplaceOrderRequest request) const {
    const auto found = symbol_info_.find(contract_name(request.currency_pair));
    if (found == symbol_info_.end())
        co_return std::unexpected(kit::invalid_pair(request.currency_pair));
    auto contracts = contracts_for(found->second, request.quantity, request.price);
    if (!contracts)
        co_return std::unexpected(std::move(contracts.error()));
    const bool sell = request.side == ent::order::OrderSide::Sell;
    kit::Body body;
    body["size"] = static_cast<std::int64_t>(sell ? -*contracts : *contracts);
    body["price"] = vx_core::utils::display_float(request.price);
    const std::string path = orders_path() + order_path(request.order_id.to_string()).substr(kOrdersPath.size());
    auto reply = co_await kit::send_body_reply<gateio::models::FuturesOrder>(
        rest_client_, HTTPMethod::Put, build_uri(base_url_, path), std::move(body),
        labels("replace_order", "Replace order for " + ent::order::debug_string(request), "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return unified(std::move(*reply));
}

// DELETE /futures/{settle}/orders/{order_id}
// https://www.gate.io/docs/developers/apiv4/en/#cancel-a-single-order-2
boost::asio::awaitable<Result<FuturesOrder>> FuturesState::cancel_order(ent::order::CancelOrderRequest request) const {
    const std::string path = orders_path() + order_path(request.order_id.to_string()).substr(kOrdersPath.size());
    const kit::Query query{{"settle", std::string(market_->settle)}};
    auto reply = co_await kit::send_query_reply<gateio::models::FuturesOrder>(
        rest_client_, HTTPMethod::Delete, build_uri(base_url_, path, query),
        labels("cancel_order", "Cancel order", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return unified(std::move(*reply));
}

// DELETE /futures/{settle}/orders
// https://www.gate.io/docs/developers/apiv4/en/#cancel-all-open-orders-matched
boost::asio::awaitable<Result<void>> FuturesState::cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
    kit::Query query{{"contract", contract_name(request.currency_pair)}, {"settle", std::string(market_->settle)}};
    if (request.extra_params) {
        if (const auto side = request.extra_params->find("side"); side != request.extra_params->end())
            query["side"] = side->second;
    }
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete,
                                              build_uri(base_url_, orders_path(), query),
                                              labels("cancel_all_orders", "Cancel all order", ""));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

// GET /futures/{settle}/orders
// https://www.gate.io/docs/developers/apiv4/en/#list-futures-orders
boost::asio::awaitable<Result<std::vector<FuturesOrder>>> FuturesState::get_open_orders(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
    if (!symbol)
        co_return std::unexpected(Error("Symbol is required!"));
    kit::Query query{{"contract", contract_name(*symbol)}, {"status", "open"}};
    if (params) {
        for (const std::string_view key : {"page", "limit", "offset", "last_id"}) {
            if (const auto it = params->find(std::string(key)); it != params->end())
                query[std::string(key)] = it->second;
        }
    }
    auto reply = co_await kit::get_reply<std::vector<gateio::models::FuturesOrder>>(
        rest_client_, build_uri(base_url_, orders_path(), query),
        labels("get_open_orders", "Get all open order", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    std::vector<FuturesOrder> orders;
    orders.reserve(reply->size());
    for (gateio::models::FuturesOrder& record : *reply) {
        auto order = unified(std::move(record));
        if (!order)
            co_return std::unexpected(std::move(order.error()));
        orders.push_back(std::move(*order));
    }
    co_return orders;
}

// GET /futures/{settle}/positions
// https://www.gate.io/docs/developers/apiv4/en/#list-all-positions-of-a-user
boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> FuturesState::get_open_positions(
    std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
    auto reply = co_await kit::get_reply<std::vector<gateio::models::FuturesPosition>>(
        rest_client_, build_uri(base_url_, fmt::format("/api/v4/futures/{}/positions", market_->settle)),
        labels("get_open_positions", "Get open positions", "Unable to parse position: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    std::vector<ent::position::UnifiedPosition> positions;
    positions.reserve(reply->size());
    for (const gateio::models::FuturesPosition& record : *reply) {
        auto position = gateio::models::into_unified(record, market_->exchange, symbol_info_, market_->settlement);
        if (!position)
            co_return std::unexpected(std::move(position.error()));
        positions.push_back(std::move(*position));
    }
    co_return positions;
}

// GET /margin/cross/accounts, on the spot host
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> FuturesState::get_account_balance(
    std::optional<ent::order::ExtraParams>, std::optional<std::vector<std::string>>) const {
    auto reply = co_await kit::get_reply<spot::rest::models::BalanceResultResponse>(
        rest_client_, build_uri(cross_margin_base_url_, kCrossAccountPath),
        labels("get_account_balance", "Get wallet balance", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return spot::rest::models::into_unified(*reply, market_->exchange);
}

boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> FuturesState::get_order_book_snapshot(
    ent::CurrencyPair, std::optional<ent::order::ExtraParams>) const {
    co_return std::unexpected(kit::unsupported(market_->exchange, "get_order_book_snapshot"));
}

} // namespace vx_exchanges::gateio::rest
