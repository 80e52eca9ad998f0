#include "bybit/linear/rest/client.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "bybit/common/models/kline.hpp"
#include "bybit/common/models/response.hpp"
#include "kit/text_params.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::bybit::linear::rest::client {

namespace {

using models::Response;
using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;

constexpr v5::Market kMarket{API::LinearV5, "linear", ent::Exchange::BybitLinear, kLogTarget, 15000};

kit::OperationLabels labels(vx_core::client::rest::common::Operation operation, std::string description,
                            std::string_view parse_prefix) {
    return kit::OperationLabels{operation, std::move(description), kLogTarget, parse_prefix};
}

std::string_view position_idx(const ent::order::OrderRequest& request) {
    if (!request.hedge_mode)
        return "0";
    const bool buy = request.side == ent::order::OrderSide::Buy;
    // In hedge mode a reduce-only order closes the opposite side's position.
    return buy != request.reduce_only ? "1" : "2";
}

} // namespace

const v5::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<models::GetFuturesSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params) {
    return v5::get_futures_symbol_info(kMarket, base_url, rest_client, std::move(symbol), std::move(extra_params));
}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return v5::create_futures_client<Client>(kMarket, std::move(config), limits);
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return base_url_; }

// POST /v5/order/create
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    std::string description = "Place order for " + ent::order::debug_string(request);
    const std::string symbol = request.currency_pair.symbol();
    const Kind kind = request.order_type.kind();
    kit::Body body{{"symbol", boost::json::string(symbol)},
                   {"reduceOnly", request.reduce_only},
                   {"side", boost::json::string(ent::order::to_exchange_format(request.side, kMarket.exchange))},
                   {"category", boost::json::string(kMarket.category)}};
    switch (kind) {
    case Kind::Market:
    case Kind::StopMarket: body["orderType"] = "Market"; break;
    case Kind::Limit:
    case Kind::StopLimit: body["orderType"] = "Limit"; break;
    default:
        co_return std::unexpected(Error(fmt::format("Invalid order type: {}", ent::order::to_string(kind))));
    }
    const auto instrument = v5::checked_instrument(symbol_info_, request.currency_pair, request.quantity);
    if (!instrument)
        co_return std::unexpected(std::move(instrument.error()));
    body["qty"] = boost::json::string(v5::cut_quantity(request.quantity, (*instrument)->lot_size_filter.min_order_qty));
    body["positionIdx"] = boost::json::string(position_idx(request));
    if (request.post_only && kind == Kind::Limit)
        body["timeInForce"] =
            boost::json::string(ent::order::to_exchange_format(ent::order::TimeInForce::PostOnly, kMarket.exchange));
    else if (kind != Kind::Market)
        body["timeInForce"] = boost::json::string(ent::order::to_exchange_format(request.time_in_force, kMarket.exchange));
    else
        body["timeInForce"] = "IOC";
    if (kind == Kind::Limit || kind == Kind::StopLimit)
        body["price"] = boost::json::string(v5::number_text(request.price));
    if (request.order_type.is_stop()) {
        body["triggerPrice"] = boost::json::string(v5::number_text(request.order_type.trigger_price()));
        body["triggerDirection"] = request.order_type.trigger_direction() == ent::order::Direction::Up ? 1 : 2;
    }
    if (request.client_order_id)
        body["orderLinkId"] = boost::json::string(request.client_order_id->value);
    if (request.extra_params) {
        if (auto applied = v5::apply_extra_params(body, *request.extra_params, v5::ExtraParamForm::Texts); !applied)
            co_return std::unexpected(std::move(applied.error()));
    }
    auto reply = co_await kit::post_reply<Response<models::CreateOrderResult>>(
        rest_client_, build_uri("/v5/order/create", std::nullopt), std::move(body),
        labels("place_order", std::move(description), "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(*reply, request, kMarket.exchange);
}

// POST /v5/order/amend
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> Client::replace_order(
    ent::order::ReplaceOrderRequest request) const {
    std::string description = "Replace order for " + ent::order::debug_string(request);
    kit::Body body{{"category", boost::json::string(kMarket.category)},
                   {"symbol", boost::json::string(request.currency_pair.symbol())}};
    const auto instrument = v5::checked_instrument(symbol_info_, request.currency_pair, request.quantity);
    if (!instrument)
        co_return std::unexpected(std::move(instrument.error()));
    body["qty"] = boost::json::string(v5::cut_quantity(request.quantity, (*instrument)->lot_size_filter.min_order_qty));
    if (const auto* client_id = request.order_id.client_order_id())
        body["orderLinkId"] = boost::json::string(client_id->value);
    else
        body["orderId"] = boost::json::string(request.order_id.to_string());
    body["price"] = boost::json::string(v5::number_text(request.price));
    auto reply = co_await kit::post_reply<Response<models::ReplaceOrderResult>>(
        rest_client_, build_uri("/v5/order/amend", std::nullopt), std::move(body),
        labels("replace_order", std::move(description), "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(*reply, request, kMarket.exchange);
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> Client::cancel_order(
    ent::order::CancelOrderRequest request) const {
    return v5::cancel_order(kMarket, base_url_, rest_client_, std::move(request));
}

boost::asio::awaitable<Result<void>> Client::cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
    return v5::cancel_all_orders(kMarket, base_url_, rest_client_, std::move(request));
}

// GET /v5/order/realtime, page after page
boost::asio::awaitable<Result<v5::OpenOrders>> Client::get_open_orders(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
    return v5::paged_open_orders(kMarket, base_url_, rest_client_, std::move(symbol), std::move(params));
}

boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> Client::get_open_positions(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
    co_return co_await v5::open_positions(kMarket, base_url_, rest_client_, symbol, params, unified_symbol_info_);
}

boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> Client::get_account_balance(
    std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins) const {
    return v5::account_balance(kMarket, base_url_, rest_client_, std::move(params), std::move(coins));
}

boost::asio::awaitable<Result<v5::SymbolInfoMap>> Client::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> /*params*/) const {
    co_return v5::symbol_info_from(kMarket, unified_symbol_info_, symbol, std::nullopt);
}

boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> Client::get_order_book_snapshot(
    ent::CurrencyPair /*symbol*/, std::optional<ent::order::ExtraParams> /*params*/) const {
    co_return std::unexpected(v5::unsupported(kMarket.exchange, "get_order_book_snapshot"));
}

// GET /v5/market/kline
boost::asio::awaitable<Result<std::vector<ent::market::UnifiedCandle>>> Client::kline(
    ent::CurrencyPair pair, ent::market::Interval interval, std::optional<vx_core::utils::time::UtcDateTime> start,
    std::optional<vx_core::utils::time::UtcDateTime> end, std::optional<std::uint32_t> count) const {
    std::string description = fmt::format("Hist Kline for '{}'", ent::to_string(pair));
    auto interval_text = ent::market::to_exchange_format(interval, kMarket.exchange);
    if (!interval_text)
        co_return std::unexpected(std::move(interval_text.error()));
    const auto millis = [](vx_core::utils::time::UtcDateTime time) {
        return std::to_string(
            std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count());
    };
    kit::Query query{{"category", std::string(kMarket.category)},
                     {"symbol", pair.symbol_by_exchange(kMarket.exchange)},
                     {"interval", std::move(*interval_text)}};
    if (start)
        query["start"] = millis(*start);
    if (end)
        query["end"] = millis(*end);
    if (count)
        query["limit"] = std::to_string(*count);
    auto reply = co_await kit::get_reply<Response<models::GetKlineResult>>(
        rest_client_, build_uri("/v5/market/kline", query),
        labels("kline", std::move(description), "Unable to parse kline: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(reply->result, models::KlineContext{unified_symbol_info_, kMarket.exchange, interval});
}

} // namespace vx_exchanges::bybit::linear::rest::client
