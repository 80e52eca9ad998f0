#include "bybit/inverse/rest/client.hpp"

#include <utility>

#include <fmt/format.h>

#include "bybit/common/models/response.hpp"
#include "kit/text_params.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::bybit::inverse::rest::client {

namespace {

using models::Response;
using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;

constexpr v5::Market kMarket{API::InverseV5, "inverse", ent::Exchange::BybitInverse, kLogTarget, 15000};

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
    kit::Body body{{"symbol", boost::json::string(symbol)}};
    const auto instrument = v5::checked_instrument(symbol_info_, request.currency_pair, request.quantity);
    if (!instrument)
        co_return std::unexpected(std::move(instrument.error()));
    body["qty"] = boost::json::string(v5::number_text(request.quantity));
    body["reduceOnly"] = boost::json::string(request.reduce_only ? "true" : "false");
    body["positionIdx"] = "0";
    body["timeInForce"] = boost::json::string(
        ent::order::to_string(request.post_only ? ent::order::TimeInForce::PostOnly : request.time_in_force));
    if (request.order_type.kind() == Kind::Limit)
        body["price"] = boost::json::string(v5::number_text(request.price));
    body["side"] = boost::json::string(ent::order::to_exchange_format(request.side, kMarket.exchange));
    body["orderType"] = boost::json::string(ent::order::to_string(request.order_type));
    body["category"] = boost::json::string(kMarket.category);
    if (request.client_order_id)
        body["orderLinkId"] = boost::json::string(request.client_order_id->value);
    if (request.extra_params) {
        if (auto applied = v5::apply_extra_params(body, *request.extra_params, v5::ExtraParamForm::Json); !applied)
            co_return std::unexpected(std::move(applied.error()));
    }
    // Named rather than braced inside the co_await: g++ 12 destroys a braced
    // temporary of a co_await expression twice.
    kit::OperationLabels labels{"place_order", std::move(description), kLogTarget, "Unable to parse order: "};
    auto reply = co_await kit::post_reply<Response<models::CreateOrderResult>>(
        rest_client_, build_uri("/v5/order/create", std::nullopt), std::move(body), std::move(labels));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(*reply, request, kMarket.exchange);
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> Client::replace_order(
    ent::order::ReplaceOrderRequest /*request*/) const {
    co_return std::unexpected(v5::unsupported(kMarket.exchange, "replace_order"));
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> Client::cancel_order(
    ent::order::CancelOrderRequest request) const {
    return v5::cancel_order(kMarket, base_url_, rest_client_, std::move(request));
}

boost::asio::awaitable<Result<void>> Client::cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
    return v5::cancel_all_orders(kMarket, base_url_, rest_client_, std::move(request));
}

// GET /v5/order/realtime, one page
boost::asio::awaitable<Result<v5::OpenOrders>> Client::get_open_orders(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
    return v5::open_orders(kMarket, base_url_, rest_client_, std::move(symbol), std::move(params));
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

} // namespace vx_exchanges::bybit::inverse::rest::client
