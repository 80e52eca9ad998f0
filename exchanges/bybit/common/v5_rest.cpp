#include "bybit/common/v5_rest.hpp"

#include <utility>

#include <fmt/format.h>

#include "bybit/common/models/position.hpp"
#include "bybit/common/models/response.hpp"
#include "kit/refusals.hpp"
#include "kit/symbol_cache.hpp"
#include "kit/symbol_lookup.hpp"
#include "kit/text_params.hpp"
#include "vx_core/client/host_override.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::bybit::v5 {

namespace {

using vx_core::utils::Error;
using models::Response;

constexpr std::string_view kInstrumentsPath = "/v5/market/instruments-info";
constexpr std::string_view kLimitRange = "Invalid limit request params input, must within 1 to 50!";

// "limit" of the list queries: a u8 text from 1 to 50, sent as given.
Result<void> check_limit(const std::string& value) {
    const auto limit = kit::parse_u8(value);
    if (!limit)
        return std::unexpected(
            Error(fmt::format("Unable to parse limit value: {}, error: {}", kit::quoted(value), limit.error())));
    if (*limit == 0 || *limit > 50)
        return std::unexpected(Error(std::string(kLimitRange)));
    return {};
}

const std::string* find(const std::optional<ent::order::ExtraParams>& params, const std::string& key) {
    if (!params)
        return nullptr;
    const auto it = params->find(key);
    return it == params->end() ? nullptr : &it->second;
}

kit::OperationLabels labels(const Market& market, vx_core::client::rest::common::Operation operation,
                            std::string description, std::string_view parse_prefix) {
    return kit::OperationLabels{operation, std::move(description), market.log_target, parse_prefix};
}

std::expected<vx_core::client::Uri, Error> post_uri(std::string_view base_url, std::string_view path) {
    return request_uri(base_url, path, std::nullopt);
}

} // namespace

std::expected<vx_core::client::Uri, Error> request_uri(std::string_view base_url, std::string_view path,
                                                       const std::optional<kit::Query>& query) {
    return build_uri(vx_core::client::host_override(base_url), path, query);
}

namespace {

Error param_error(std::string_view name, const std::string& value, std::string_view reason) {
    return Error(fmt::format("Unable to parse {} value: {}, error: {}", name, kit::quoted(value), reason));
}

} // namespace

Result<void> apply_extra_params(kit::Body& body, const ent::order::ExtraParams& params, ExtraParamForm form) {
    const bool texts = form == ExtraParamForm::Texts;
    for (const auto& [key, value] : params) {
        if (key == "mmp" || key == "closeOnTrigger") {
            const auto flag = kit::parse_bool(value);
            if (!flag)
                return std::unexpected(param_error(key, value, flag.error()));
            if (texts && key == "closeOnTrigger")
                body[key] = boost::json::string(value);
            else
                body[key] = *flag;
        } else if (key == "stopLoss" || key == "takeProfit") {
            const auto price = kit::parse_f64(value);
            if (!price)
                return std::unexpected(param_error(key, value, price.error()));
            if (texts)
                body[key] = boost::json::string(number_text(*price));
            else
                body[key] = *price; // not finite: written as null
        } else if (key == "triggerDirection") {
            const auto direction = kit::parse_u8(value);
            if (!direction)
                return std::unexpected(param_error(key, value, direction.error()));
            if (*direction != 1 && *direction != 2)
                return std::unexpected(Error(fmt::format("Unable to parse triggerDirection value: {}, error: {}",
                                                         *direction, kit::quoted("value must be 1 or 2"))));
            body[key] = *direction;
        } else {
            body[key] = boost::json::string(value);
        }
    }
    return {};
}

FuturesClientState::FuturesClientState(FuturesParts parts)
    : rest_client_(std::move(parts.rest_client)),
      base_url_(std::move(parts.base_url)),
      client_id_(std::move(parts.client_id)),
      symbol_info_(std::move(parts.symbol_info)),
      unified_symbol_info_(std::move(parts.unified_symbol_info)) {}

std::expected<vx_core::client::Uri, Error> FuturesClientState::build_uri(
    std::string_view path, const std::optional<kit::Query>& params) const {
    return request_uri(base_url_, path, params);
}

std::string FuturesClientState::state_debug_string() const {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, symbol_info: {{..{} symbols}}, "
                       "unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest_client_),
                       vx_core::utils::debug_text(base_url_), vx_core::utils::debug_text(client_id_),
                       symbol_info_.size(), unified_symbol_info_.size());
}

boost::asio::awaitable<Result<models::GetFuturesSymbolResult>> get_futures_symbol_info(
    const Market& market, std::string_view base_url, const RestClient& rest, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params) {
    kit::Query query{{"category", std::string(market.category)}};
    if (symbol)
        query["symbol"] = symbol->symbol();
    if (extra_params) {
        for (const auto& [key, value] : *extra_params) {
            if (key == "baseCoin" || key == "cursor") {
                query[key] = value;
            } else if (key == "limit") {
                if (auto checked = check_limit(value); !checked)
                    co_return std::unexpected(std::move(checked.error()));
                query[key] = value;
            }
        }
    }
    auto reply = co_await kit::get_reply<Response<models::GetFuturesSymbolResult>>(
        rest, request_uri(base_url, kInstrumentsPath, query),
        labels(market, "get_symbol_info", "Get symbol info", "Unable to parse symbol info: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return std::move(reply->result);
}

boost::asio::awaitable<Result<FuturesParts>> build_futures_parts(const Market& market, RestConfig config,
                                                                 RequestLimits limits) {
    std::string client_id = config.client_name ? *config.client_name : to_string(market.api);
    headers_builder::HeadersBuilderBybit signer(market.api, std::move(config.api_key), std::move(config.api_secret),
                                                config.recv_window.value_or(market.default_recv_window));
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerBybit>(
                        client_id, market.exchange, false),
                    std::move(signer), limits);
    const auto host = base_url(market.api, config.environment, Mode::Rest);
    if (!host)
        co_return std::unexpected(host.error());
    std::string base(*host);
    auto key = get_cache_key(market.api, config.environment, Mode::Rest, "symbol_info");
    if (!key)
        co_return std::unexpected(std::move(key.error()));

    auto list = co_await kit::cached_symbol_list<models::GetFuturesSymbolResult>(
        std::move(config.cache), std::move(*key),
        [&] { return get_futures_symbol_info(market, base, rest, std::nullopt, std::nullopt); });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    auto unified = models::into_unified(*list);
    if (!unified)
        co_return std::unexpected(std::move(unified.error()));
    auto symbol_info = kit::index_records(std::move(list->list),
                                          [](const models::GetFuturesSymbolData& data) { return data.symbol; });
    co_return FuturesParts{std::move(rest), std::move(base), std::move(client_id), std::move(symbol_info),
                           std::move(*unified)};
}

Result<SymbolInfoMap> symbol_info_from(const SymbolInfoMap& map, const std::optional<ent::CurrencyPair>& symbol) {
    return kit::symbol_info_from(map, symbol);
}

Error unsupported(ent::Exchange exchange, std::string_view operation) { return kit::unsupported(exchange, operation); }

Result<const models::GetFuturesSymbolData*> checked_instrument(
    const std::unordered_map<std::string, models::GetFuturesSymbolData>& symbol_info, const ent::CurrencyPair& pair,
    double quantity) {
    const auto it = symbol_info.find(pair.symbol());
    if (it == symbol_info.end())
        return std::unexpected(kit::invalid_pair(pair));
    const auto& lot = it->second.lot_size_filter;
    // Written so that a NaN quantity fails too.
    if (!(lot.min_order_qty <= quantity && quantity <= lot.max_order_qty))
        return std::unexpected(kit::invalid_quantity(quantity, lot.min_order_qty, lot.max_order_qty));
    return &it->second;
}

std::string number_text(double value) { return vx_core::utils::display_float(value); }

Result<kit::Query> open_orders_query(const Market& market, const std::optional<ent::CurrencyPair>& symbol,
                                     const std::optional<ent::order::ExtraParams>& params) {
    kit::Query query{{"category", std::string(market.category)}};
    if (symbol)
        query["symbol"] = symbol->symbol();
    if (!params)
        return query;
    for (const auto& [key, value] : *params) {
        if (key == "baseCoin" || key == "settleCoin" || key == "orderId" || key == "orderLinkId" ||
            key == "orderFilter" || key == "cursor") {
            query[key] = value;
        } else if (key == "openOnly") {
            const auto open_only = kit::parse_u8(value);
            if (!open_only)
                return std::unexpected(Error(
                    fmt::format("Unable to parse openOnly value: {}, error: {}", kit::quoted(value), open_only.error())));
            if (*open_only > 2)
                return std::unexpected(Error("Invalid openOnly request params input, only 0,1,2 are valid!"));
            query[key] = value;
        } else if (key == "limit") {
            if (auto checked = check_limit(value); !checked)
                return std::unexpected(std::move(checked.error()));
            query[key] = value;
        }
    }
    return query;
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
    const Market& market, std::string_view base_url, const RestClient& rest, ent::order::CancelOrderRequest request) {
    kit::Body body{{"category", boost::json::string(market.category)}};
    if (!request.currency_pair)
        co_return std::unexpected(Error("Symbol is required!"));
    body["symbol"] = boost::json::string(request.currency_pair->symbol());
    if (const auto* client_id = request.order_id.client_order_id())
        body["orderLinkId"] = boost::json::string(client_id->value);
    else
        body["orderId"] = boost::json::string(request.order_id.to_string());
    auto reply = co_await kit::post_reply<Response<models::CancelOrderResult>>(
        rest, post_uri(base_url, "/v5/order/cancel"), std::move(body),
        labels(market, "cancel_order", "Cancel order", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::cancel_into_unified(*reply, market.exchange);
}

boost::asio::awaitable<Result<void>> cancel_all_orders(const Market& market, std::string_view base_url,
                                                       const RestClient& rest,
                                                       ent::order::CancelAllOrdersRequest request) {
    kit::Body body{{"category", boost::json::string(market.category)},
                   {"symbol", boost::json::string(request.currency_pair.symbol())}};
    for (const char* key : {"baseCoin", "settleCoin", "orderFilter"}) {
        if (const std::string* value = find(request.extra_params, key))
            body[key] = boost::json::string(*value);
    }
    // Whatever a successful reply says, it is not read.
    auto reply = co_await kit::post_raw(rest, post_uri(base_url, "/v5/order/cancel-all"), std::move(body),
                                        labels(market, "cancel_all_orders", "Cancel all order", ""));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

boost::asio::awaitable<Result<models::GetOrderResult>> open_orders_page(const Market& market,
                                                                        std::string_view base_url,
                                                                        const RestClient& rest, kit::Query query) {
    auto reply = co_await kit::get_reply<Response<models::GetOrderResult>>(
        rest, request_uri(base_url, "/v5/order/realtime", query),
        labels(market, "get_open_orders", "Get open orders", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return std::move(reply->result);
}

boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> open_positions(
    const Market& market, std::string_view base_url, const RestClient& rest,
    const std::optional<ent::CurrencyPair>& symbol, const std::optional<ent::order::ExtraParams>& params,
    const SymbolInfoMap& symbols) {
    kit::Query query{{"category", std::string(market.category)}};
    if (symbol)
        query["symbol"] = symbol->symbol();
    for (const char* key : {"limit", "cursor", "baseCoin", "settleCoin"}) {
        if (const std::string* value = find(params, key))
            query[key] = *value;
    }
    auto reply = co_await kit::get_reply<Response<models::GetPositionResult>>(
        rest, request_uri(base_url, "/v5/position/list", query),
        labels(market, "get_open_positions", "Get open positions", "Unable to parse positions: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    std::vector<ent::position::UnifiedPosition> positions;
    positions.reserve(reply->result.list.size());
    for (const models::PositionInfo& info : reply->result.list) {
        auto position = models::into_unified(info, market.exchange, symbols);
        if (!position)
            co_return std::unexpected(std::move(position.error()));
        positions.push_back(std::move(*position));
    }
    co_return positions;
}

boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> account_balance(
    const Market& market, std::string_view base_url, const RestClient& rest,
    std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins) {
    kit::Query query;
    if (coins && !coins->empty()) {
        std::string joined;
        for (const std::string& coin : *coins) {
            if (!joined.empty())
                joined += ',';
            joined += coin;
        }
        query["coin"] = std::move(joined);
    }
    const std::string* account_type = find(params, "account_type");
    if (account_type == nullptr)
        co_return std::unexpected(Error("Account type is required!"));
    if (*account_type != "UNIFIED" && *account_type != "CONTRACT")
        co_return std::unexpected(Error("Invalid account type, only UNIFIED or CONTRACT are valid!"));
    query["accountType"] = *account_type;
    auto reply = co_await kit::get_reply<Response<models::GetBalanceResult>>(
        rest, request_uri(base_url, "/v5/account/wallet-balance", query),
        labels(market, "get_account_balance", "Get wallet balance", "Unable to parse balance: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(reply->result, market.exchange);
}

} // namespace vx_exchanges::bybit::v5
