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

struct ListenKey {
    std::string listen_key;
};

constexpr auto json_record(vx_core::json::For<ListenKey>) {
    return vx_core::json::record("ListenKey", vx_core::json::field("listenKey", &ListenKey::listen_key));
}

} // namespace

std::string number_text(double value) { return vx_core::utils::display_float(value); }

ClientState::ClientState(const Market& market, Parts parts)
    : market_(&market),
      rest_client_(std::move(parts.rest_client)),
      base_url_(std::move(parts.base_url)),
      client_id_(std::move(parts.client_id)),
      rkey_(std::move(parts.rkey)),
      symbol_info_(std::move(parts.symbol_info)),
      unified_symbol_info_(std::move(parts.unified_symbol_info)) {}

std::expected<vx_core::client::Uri, Error> ClientState::request_uri(std::string_view path, kit::Query& params,
                                                                    bool sign) const {
    return build_uri(vx_core::client::host_override(base_url_), path, params, rkey_, sign, sign);
}

std::string ClientState::state_debug_string() const {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, rkey: <hidden>, symbol_info: {{..{} "
                       "symbols}}, unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest_client_),
                       vx_core::utils::debug_text(base_url_), vx_core::utils::debug_text(client_id_),
                       symbol_info_.size(), unified_symbol_info_.size());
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
    if (filters.market_lot_size == nullptr)
        return std::unexpected(Error("no market_min_qty"));
    if (filters.price == nullptr)
        return std::unexpected(Error("no min_price"));
    if (filters.lot_size == nullptr)
        return std::unexpected(Error("no min_qty"));
    if (filters.notional == nullptr)
        return std::unexpected(Error("no min_notional"));
    const double q = request.quantity;
    const auto& lot = *filters.lot_size;
    const auto& market_lot = *filters.market_lot_size;
    // Written so that a NaN quantity or price fails.
    const bool fits = lot.min_qty <= q && q <= lot.max_qty && market_lot.min_qty <= q && q <= market_lot.max_qty &&
                      q * request.price >= filters.notional->min_notional;
    if (!fits)
        return std::unexpected(kit::invalid_quantity(q, lot.min_qty, lot.max_qty));
    const auto decimals = vx_core::utils::precision::get_decimal_place(lot.min_qty);
    // Binance reads "quantity" in the base asset for every order type, market
    // buys included, so it is the cut quantity itself.
    params["quantity"] = number_text(vx_core::utils::precision::round_with_precision(decimals, q));
    params["side"] = std::string(ent::order::to_exchange_format(request.side, market_->exchange));
    std::string type(ent::order::to_string(request.order_type.kind()));
    for (char& c : type)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    params["type"] = std::move(type);
    if (request.order_type.kind() == Kind::Limit) {
        params["price"] = number_text(request.price);
        params["timeInForce"] = std::string(ent::order::to_string(request.time_in_force));
    }
    if (market_->margin_buy_side_effect)
        params["sideEffectType"] = "MARGIN_BUY";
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

vx_core::utils::Error ClientState::replace_refusal() const {
    return kit::unsupported(market_->exchange, "replace_order");
}

Result<kit::Query> ClientState::cancel_params(const ent::order::CancelOrderRequest& request) {
    if (!request.currency_pair)
        return std::unexpected(Error("Symbol is required!"));
    kit::Query params{{"symbol", request.currency_pair->base + request.currency_pair->quote}};
    if (const auto* client_id = request.order_id.client_order_id())
        params["origClientOrderId"] = client_id->value;
    else
        params["orderId"] = request.order_id.to_string();
    return params;
}

// DELETE /api/v3/openOrders, DELETE /sapi/v1/margin/openOrders
boost::asio::awaitable<Result<void>> ClientState::cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
    kit::Query params{{"symbol", request.currency_pair.base + request.currency_pair.quote}};
    // Whatever a reply that passed the error check says, it is not read.
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete,
                                              request_uri(market_->open_orders_path, params, true),
                                              labels("cancel_all_orders", "Cancel all order", ""));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

// GET /sapi/v1/capital/config/getall
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> ClientState::get_account_balance(
    std::optional<ent::order::ExtraParams>, std::optional<std::vector<std::string>>) const {
    kit::Query params;
    auto reply = co_await kit::send_query_reply<models::BalanceResultResponse>(
        rest_client_, HTTPMethod::Get, request_uri(kBalancePath, params, true),
        labels("get_account_balance", "Get wallet balance", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(std::move(*reply), market_->exchange);
}

boost::asio::awaitable<Result<SymbolInfoMap>> ClientState::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams>) const {
    co_return kit::symbol_info_from(unified_symbol_info_, symbol);
}

// GET /api/v3/depth
boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> ClientState::get_order_book_snapshot(
    ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> params) const {
    std::string description = fmt::format("Order book for '{}'", ent::to_string(symbol));
    const std::string venue_symbol = symbol.symbol_by_exchange(market_->exchange);
    kit::Query query{{"symbol", venue_symbol}};
    const auto depths = ent::order_book_depth(market_->exchange);
    std::uint32_t deepest = 0;
    if (depths) {
        for (const std::uint32_t depth : *depths)
            deepest = depth > deepest ? depth : deepest;
    }
    query["limit"] = std::to_string(deepest);
    if (params) {
        if (const auto it = params->find("limit"); it != params->end())
            query["limit"] = it->second;
    }
    auto snapshot = co_await kit::send_query_reply<models::OrderBookSnapshot>(
        rest_client_, HTTPMethod::Get, request_uri(kDepthPath, query, false),
        labels("get_order_book_snapshot", std::move(description), "Unable to parse order book: "));
    if (!snapshot)
        co_return std::unexpected(std::move(snapshot.error()));
    snapshot->symbol = venue_symbol;
    co_return models::into_unified(*snapshot, unified_symbol_info_, market_->exchange);
}

// POST /api/v3/userDataStream, POST /sapi/v1/userDataStream
boost::asio::awaitable<Result<std::string>> ClientState::create_listen_key(std::string_view path) const {
    kit::Query params;
    auto reply = co_await kit::send_query_reply<ListenKey>(
        rest_client_, HTTPMethod::Post, request_uri(path, params, false),
        labels(vx_core::client::rest::common::Operation::secret("create_listen_key"), "Create listen key",
               "Unable to parse listen key: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return std::move(reply->listen_key);
}

// PUT /api/v3/userDataStream, PUT /sapi/v1/userDataStream
boost::asio::awaitable<Result<void>> ClientState::keep_alive_listen_key(std::string_view path,
                                                                        const std::string& listen_key) const {
    kit::Query params{{"listenKey", listen_key}};
    auto reply = co_await kit::send_query_raw(
        rest_client_, HTTPMethod::Put, request_uri(path, params, false),
        labels(vx_core::client::rest::common::Operation::secret("keep_alive_listen_key"), "Keep alive listen key", ""));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

boost::asio::awaitable<Result<models::SymbolInfoResult>> get_symbol_info(const Market& market,
                                                                        std::string_view base_url,
                                                                        const RestClient& rest,
                                                                        std::optional<ent::CurrencyPair> symbol,
                                                                        const kit::HmacSha256Key& key) {
    kit::Query params;
    if (symbol)
        params["symbol"] = symbol->base + symbol->quote;
    // Named first: g++ 12 destroys braced temporaries of a co_await twice.
    kit::OperationLabels labels{"get_symbol_info", "Get Exchange Info", market.log_target,
                                "Unable to parse symbol info: "};
    auto uri = build_uri(vx_core::client::host_override(base_url), kExchangeInfoPath, params, key, false, false);
    auto reply =
        co_await kit::send_query_reply<models::SymbolInfoResult>(rest, HTTPMethod::Get, std::move(uri), labels);
    co_return reply;
}

boost::asio::awaitable<Result<Parts>> build_parts(const Market& market, RestConfig config, RequestLimits limits) {
    std::string client_id = config.client_name ? *config.client_name : to_string(API::Spot);
    kit::HmacSha256Key rkey(config.api_secret);
    headers_builder::HeadersBuilderBinance signer(API::Spot, std::move(config.api_key), std::move(config.api_secret),
                                                  config.recv_window.value_or(kDefaultRecvWindow));
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerBinance>(
                        client_id, market.exchange, false),
                    std::move(signer), limits);
    const auto host = base_url(API::Spot, config.environment, false);
    if (!host)
        co_return std::unexpected(host.error());
    std::string base(*host);
    auto key = get_cache_key(API::Spot, config.environment, false, "symbol_info");
    if (!key)
        co_return std::unexpected(std::move(key.error()));
    auto list = co_await kit::cached_symbol_list<models::SymbolInfoResult>(
        std::move(config.cache), std::move(*key),
        [&] { return get_symbol_info(market, base, rest, std::nullopt, rkey); });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    auto unified = models::into_unified(*list, market.exchange);
    if (!unified)
        co_return std::unexpected(std::move(unified.error()));
    auto symbol_info =
        kit::index_records(std::move(list->symbols), [](const models::SymbolData& data) { return data.symbol; });
    co_return Parts{std::move(rest), std::move(base), std::move(client_id), std::move(rkey), std::move(symbol_info),
                    std::move(*unified)};
}

} // namespace vx_exchanges::binance::rest
