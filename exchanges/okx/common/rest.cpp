#include "okx/common/rest.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "kit/text_params.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::okx::rest {

namespace {

using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::utils::Error;
namespace precision = vx_core::utils::precision;

constexpr std::string_view kBalanceTarget = "vx_exchanges::okx::rest";

kit::OperationLabels labels(const Market& market, vx_core::client::rest::common::Operation operation,
                            std::string description, std::string_view parse_prefix) {
    return kit::OperationLabels{operation, std::move(description), market.log_target, parse_prefix};
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The order id under "ordId" or "clOrdId".
void put_order_id(kit::Body& body, const ent::order::OrderId& id) {
    body[id.client_order_id() != nullptr ? "clOrdId" : "ordId"] = boost::json::string(id.to_string());
}

// POSTs the body and gives the first acknowledgement of OKX's reply.
template <typename T>
boost::asio::awaitable<Result<T>> post_first(const RestClient& rest, std::expected<vx_core::client::Uri, Error> uri,
                                             kit::Body body, kit::OperationLabels request_labels, Environment env) {
    const std::string_view prefix = request_labels.parse_prefix;
    auto reply = co_await kit::post_reply<models::Response<T>>(rest, std::move(uri), std::move(body),
                                                               std::move(request_labels),
                                                               headers_builder::signing_params(env));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    auto first = first_record(*reply, prefix);
    if (!first)
        co_return std::unexpected(std::move(first.error()));
    co_return **first;
}

} // namespace

std::string pair_instrument_id(const ent::CurrencyPair& pair, const Params& /*params*/) {
    return pair.base + "-" + pair.quote;
}

Result<Start> start_client(const Market& market, const RestConfig& config, RequestLimits limits) {
    // Refused before anything is asked: OKX has no test environment.
    if (auto served = env_to_header_value(config.environment); !served)
        return std::unexpected(std::move(served.error()));
    std::string client_id = config.client_name ? *config.client_name : to_string(market.api);
    headers_builder::HeadersBuilderOkx signer(market.api, config.api_key, config.api_secret, config.api_passphrase);
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerOkx>(
                        client_id, market.exchange, false, error::ErrorHandlerOkx{}),
                    std::move(signer), limits);
    const auto host = base_url(market.api, config.environment, Mode::Rest);
    if (!host)
        return std::unexpected(host.error());
    auto key = get_cache_key(market.api, config.environment, Mode::Rest, "symbol_info");
    if (!key)
        return std::unexpected(std::move(key.error()));
    return Start{std::move(client_id), std::move(rest), std::string(*host), std::move(*key)};
}

Result<SymbolInfoMap> into_unified(const models::Response<models::SymbolInfoResult>& list, ent::Exchange exchange,
                                   SizeRule rule) {
    SymbolInfoMap out;
    for (const models::SymbolInfoResult& record : list.result) {
        ent::market::UnifiedSymbolInfo info;
        info.exchange = exchange;
        info.tick_size = record.tick_size;
        info.price_precision = static_cast<std::uint8_t>(precision::get_decimal_place(record.tick_size));
        info.min_amount = 1.0;
        if (rule == SizeRule::Spot) {
            info.symbol = ent::CurrencyPair(record.base_currency, record.quote_currency);
            info.quantity_precision = static_cast<std::uint8_t>(precision::get_decimal_place(record.lot_size));
            info.max_qty = record.max_market_size.value_or(record.max_limit_size);
            info.min_qty = record.min_size;
            info.max_amount = info.max_qty;
            info.quanto_multiplier = record.contract_multiplier;
        } else {
            if (!record.contract_value || !record.max_market_size)
                return std::unexpected(Error(fmt::format(
                    "Instrument {} has no contract value or market-order limit", record.instrument_id)));
            const double value = *record.contract_value;
            if (!std::isfinite(value) || !std::isfinite(record.tick_size))
                return std::unexpected(Error(fmt::format("Instrument {} has a contract value or tick size that is "
                                                         "not a finite number",
                                                         record.instrument_id)));
            info.quantity_precision = static_cast<std::uint8_t>(precision::get_decimal_place(value));
            info.max_amount = *record.max_market_size;
            info.quanto_multiplier = value;
            if (rule == SizeRule::Linear) {
                info.symbol = ent::CurrencyPair(record.contract_value_currency, record.settle_currency);
                info.max_qty = *record.max_market_size * value;
                info.min_qty = value * record.min_size;
            } else {
                info.symbol = ent::CurrencyPair(record.settle_currency, record.contract_value_currency);
                info.max_qty = *record.max_market_size / value;
                info.min_qty = record.min_size / value;
            }
        }
        out.insert_or_assign(record.instrument_id, std::move(info));
    }
    return out;
}

std::string number_text(double value) { return vx_core::utils::display_float(value); }

std::string debug_number(double value) { return vx_core::utils::debug_float(value); }

Result<void> apply_derivative_extras(kit::Body& body, const ent::order::OrderRequest& request,
                                     std::initializer_list<std::pair<std::string_view, std::string_view>> keys) {
    if (!request.extra_params)
        return {};
    const double price = request.price;
    for (const auto& [key, value] : *request.extra_params) {
        const bool stop_loss = key == "stopLossPrice";
        if (stop_loss || key == "takeProfitPrice") {
            // A price of exactly 1 marks a caller that gives no reference
            // price: the protection is left out; -1 sends it unchecked.
            if (price == 1.0)
                continue;
            if (price != -1.0) {
                const auto parsed = kit::parse_f64(value);
                const double level = parsed ? *parsed : 1.0;
                const bool buy = request.side == ent::order::OrderSide::Buy;
                const bool valid = stop_loss ? (buy ? level < price : level > price)
                                             : (buy ? level >= price : level <= price);
                if (!valid)
                    return std::unexpected(Error(fmt::format("The {} price is invalid: {}", stop_loss ? "sl" : "tp",
                                                             vx_core::utils::debug_text(value))));
            }
            body[stop_loss ? "slTriggerPx" : "tpTriggerPx"] = boost::json::string(value);
            body[stop_loss ? "slOrdPx" : "tpOrdPx"] = boost::json::string(value);
            continue;
        }
        if (key == "stopLossTriggerType") {
            body["slTriggerPxType"] = boost::json::string(value);
            continue;
        }
        if (key == "takeProfitTriggerType") {
            body["tpTriggerPxType"] = boost::json::string(value);
            continue;
        }
        for (const auto& [extra, body_key] : keys) {
            if (key == extra)
                body[std::string(body_key)] = boost::json::string(value);
        }
    }
    return {};
}

std::string order_type_text(const ent::order::OrderRequest& request, ent::Exchange exchange) {
    using Kind = ent::order::OrderType::Kind;
    using ent::order::TimeInForce;
    const Kind kind = request.order_type.kind();
    if (request.post_only || kind == Kind::LimitMaker ||
        (kind == Kind::Limit && request.time_in_force == TimeInForce::PostOnly))
        return "post_only";
    if (kind == Kind::Limit && request.time_in_force == TimeInForce::IOC)
        return "ioc";
    if (kind == Kind::Limit && request.time_in_force == TimeInForce::FOK)
        return "fok";
    return ent::order::to_exchange_format(request.order_type, exchange);
}

bool sends_price(const ent::order::OrderRequest& request) {
    using Kind = ent::order::OrderType::Kind;
    return request.order_type.kind() == Kind::Limit || request.order_type.kind() == Kind::LimitMaker;
}

Result<void> check_page_limit(const std::string& value) {
    const auto limit = kit::parse_u8(value);
    if (!limit)
        return std::unexpected(
            Error(fmt::format("Unable to parse limit value: {}, error: {}", kit::quoted(value), limit.error())));
    if (*limit == 0 || *limit > 100)
        return std::unexpected(Error("Invalid limit request params input, must within 1 to 100!"));
    return {};
}

ent::order::UnifiedOrder<models::CreateOrderResult> placed_order(const models::CreateOrderResult& record,
                                                                 const ent::order::OrderRequest& request,
                                                                 ent::Exchange exchange, std::string symbol,
                                                                 std::optional<bool> is_reduce_only) {
    ent::order::UnifiedOrder<models::CreateOrderResult> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(record.order_id);
    order.client_order_id = ent::order::ClientOrderId(record.order_link_id);
    order.symbol = std::move(symbol);
    order.time_in_force = request.time_in_force;
    order.side = request.side;
    order.order_type = request.order_type;
    order.exchange = exchange;
    order.price = request.price;
    order.quantity = request.quantity;
    order.is_reduce_only = is_reduce_only;
    order.orig = record;
    return order;
}

ent::order::UnifiedOrder<models::CancelOrderResult> cancelled_order(const models::CancelOrderResult& record,
                                                                    ent::Exchange exchange) {
    ent::order::UnifiedOrder<models::CancelOrderResult> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(record.order_id);
    order.client_order_id = ent::order::ClientOrderId(record.order_link_id);
    order.exchange = exchange;
    order.orig = record;
    return order;
}

ent::order::UnifiedOrder<models::ReplaceOrderResult> amended_order(const models::ReplaceOrderResult& record,
                                                                   const ent::order::ReplaceOrderRequest& request,
                                                                   ent::Exchange exchange, std::string symbol) {
    ent::order::UnifiedOrder<models::ReplaceOrderResult> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(record.order_id);
    order.client_order_id = ent::order::ClientOrderId(record.order_link_id);
    order.symbol = std::move(symbol);
    order.side = request.side;
    order.exchange = exchange;
    order.price = request.price;
    order.quantity = request.quantity;
    order.is_reduce_only = request.reduce_only;
    order.orig = record;
    return order;
}

Result<OpenOrders> open_orders_into_unified(std::vector<models::GetOrderResult> orders, const Market& market) {
    using ent::order::OrderType;
    using ent::order::TimeInForce;
    OpenOrders out;
    out.reserve(orders.size());
    for (models::GetOrderResult& record : orders) {
        ent::order::UnifiedOrder<models::GetOrderResult> order;
        const std::string kind = lower(record.order_type);
        order.order_type = kind == "market"      ? OrderType::market()
                           : kind == "post_only" ? OrderType::limit_maker()
                                                 : OrderType::limit();
        order.time_in_force = kind == "fok"         ? TimeInForce::FOK
                              : kind == "ioc"       ? TimeInForce::IOC
                              : kind == "post_only" ? TimeInForce::PostOnly
                                                    : TimeInForce::GTC;
        if (market.open_orders_report_reduce_only) {
            if (record.reduce_only != "true" && record.reduce_only != "false")
                return std::unexpected(kit::from_exchange_error(ExchangeError::parsing(
                    "Unable to parse order: reduceOnly is neither true nor false: " +
                    vx_core::utils::debug_text(record.reduce_only))));
            order.is_reduce_only = record.reduce_only == "true";
        }
        order.exchange_order_id = ent::order::ExchangeOrderId(record.order_id);
        order.client_order_id = ent::order::ClientOrderId(record.order_link_id);
        order.symbol = record.instrument_id;
        order.side = record.side;
        order.exchange = market.exchange;
        order.price = record.price;
        order.quantity = record.size;
        order.orig = std::move(record);
        out.push_back(std::move(order));
    }
    return out;
}

std::vector<ent::balance::UnifiedBalance> balances_into_unified(const std::vector<models::GetBalanceResult>& accounts,
                                                                ent::Exchange exchange) {
    std::vector<ent::balance::UnifiedBalance> out;
    for (const models::GetBalanceResult& account : accounts) {
        for (const models::BalanceDetailsResult& entry : account.details) {
            ent::balance::UnifiedBalance balance;
            balance.exchange = exchange;
            balance.coin = entry.currency;
            // A blank figure is absent, never zero: the cash balance else the
            // equity; the available balance else the available equity.
            const auto equity = vx_core::utils::deserializer::parse_float_text(entry.equity);
            const auto available_equity =
                vx_core::utils::deserializer::parse_float_text(entry.available_equity);
            const std::optional<double> wallet = entry.cash_balance ? entry.cash_balance : equity;
            const std::optional<double> available =
                entry.available_balance ? entry.available_balance : available_equity ? available_equity : wallet;
            if (!wallet || !available) {
                VX_WARN(kBalanceTarget, "OKX lists {} without a balance; it is left out", entry.currency);
                continue;
            }
            balance.wallet_balance = *wallet;
            balance.available_balance = *available;
            out.push_back(std::move(balance));
        }
    }
    return out;
}

std::string client_debug_string(const RestClient& rest, std::string_view base_url, std::string_view client_id,
                                Environment env, std::size_t symbols, std::size_t unified_symbols) {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, env: {}, symbol_info: {{..{} "
                       "symbols}}, unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest), vx_core::utils::debug_text(base_url),
                       vx_core::utils::debug_text(client_id), vx_core::domain::exchanges::entities::debug_string(env),
                       symbols, unified_symbols);
}

vx_core::utils::Error positions_refusal(const Market& market) {
    if (market.positions_refused_by_market_name)
        return Error(fmt::format("{} API does not support get open positions yet!",
                                 vx_core::domain::exchanges::entities::to_string(market.exchange)));
    return Error("Rest API does not support get open positions!");
}

// POST /api/v5/trade/order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> send_order(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env, kit::Body body,
    const ent::order::OrderRequest& request, std::string symbol, std::optional<bool> is_reduce_only) {
    auto record = co_await post_first<models::CreateOrderResult>(
        rest, kit::request_uri(base_url, kOrderPath), std::move(body),
        labels(market, "place_order", "Place order for " + ent::order::debug_string(request), "Unable to parse order: "),
        env);
    if (!record)
        co_return std::unexpected(std::move(record.error()));
    co_return placed_order(*record, request, market.exchange, std::move(symbol), is_reduce_only);
}

// POST /api/v5/trade/amend-order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> amend_order(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env,
    const ent::order::ReplaceOrderRequest& request, std::string instrument_id, double contracts) {
    kit::Body body{{"instId", boost::json::string(instrument_id)},
                   {"newSz", boost::json::string(number_text(contracts))},
                   {"newPx", boost::json::string(number_text(request.price))}};
    put_order_id(body, request.order_id);
    auto record = co_await post_first<models::ReplaceOrderResult>(
        rest, kit::request_uri(base_url, kAmendPath), std::move(body),
        labels(market, "replace_order", "Replace order for " + ent::order::debug_string(request),
               "Unable to parse order: "),
        env);
    if (!record)
        co_return std::unexpected(std::move(record.error()));
    std::string symbol = market.exchange == ent::Exchange::OkxOption ? std::move(instrument_id)
                                                                    : request.currency_pair.symbol(U'/');
    co_return amended_order(*record, request, market.exchange, std::move(symbol));
}

// POST /api/v5/trade/cancel-order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env,
    ent::order::CancelOrderRequest request) {
    if (!request.currency_pair)
        co_return std::unexpected(Error("Currency pair is required"));
    kit::Body body{{"instId", boost::json::string(market.instrument_id(*request.currency_pair, request.extra_params))}};
    put_order_id(body, request.order_id);
    auto record = co_await post_first<models::CancelOrderResult>(
        rest, kit::request_uri(base_url, kCancelPath), std::move(body),
        labels(market, "cancel_order", "Cancel order", "Unable to parse cancel order: "), env);
    if (!record)
        co_return std::unexpected(std::move(record.error()));
    co_return cancelled_order(*record, market.exchange);
}

// GET /api/v5/trade/orders-pending
boost::asio::awaitable<Result<OpenOrders>> open_orders(const Market& market, std::string_view base_url,
                                                       const RestClient& rest, Environment env,
                                                       std::optional<ent::CurrencyPair> symbol, Params params) {
    kit::Query query{{"instType", std::string(market.inst_type)}};
    if (symbol)
        query["instId"] = market.instrument_id(*symbol, params);
    if (params) {
        for (const auto& [key, value] : *params) {
            if (key == "limit") {
                if (auto checked = check_page_limit(value); !checked)
                    co_return std::unexpected(std::move(checked.error()));
                query[key] = value;
            } else if (key == "uly" || key == "instFamily" || key == "ordType" || key == "state" || key == "after" ||
                       key == "before") {
                query[key] = value;
            }
        }
    }
    auto reply = co_await kit::get_reply<models::Response<models::GetOrderResult>>(
        rest, kit::request_uri(base_url, kPendingPath, query),
        labels(market, "get_open_orders", "Get all order", "Unable to parse order: "),
        headers_builder::signing_params(env));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return open_orders_into_unified(std::move(reply->result), market);
}

// GET /api/v5/account/balance
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> account_balance(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env,
    std::optional<std::vector<std::string>> coins) {
    std::optional<kit::Query> query;
    if (coins) {
        std::string joined;
        for (const std::string& coin : *coins) {
            if (!joined.empty())
                joined += ',';
            joined += coin;
        }
        query = kit::Query{{"ccy", std::move(joined)}};
    }
    auto reply = co_await kit::get_reply<models::Response<models::GetBalanceResult>>(
        rest, kit::request_uri(base_url, kBalancePath, query),
        labels(market, "get_account_balance", "Get Balance", "Unable to parse balance: "),
        headers_builder::signing_params(env));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return balances_into_unified(reply->result, market.exchange);
}

} // namespace vx_exchanges::okx::rest
