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

Error param_error(std::string_view name, const std::string& value, std::string_view reason) {
    return Error(fmt::format("Unable to parse {} value: {}, error: {}", name, kit::quoted(value), reason));
}

// Unlike the linear client, stop-loss and take-profit go out as JSON numbers
// and closeOnTrigger as a JSON boolean.
Result<void> apply_extra_params(kit::Body& body, const ent::order::ExtraParams& params) {
    for (const auto& [key, value] : params) {
        if (key == "mmp" || key == "closeOnTrigger") {
            const auto flag = kit::parse_bool(value);
            if (!flag)
                return std::unexpected(param_error(key, value, flag.error()));
            body[key] = *flag;
        } else if (key == "stopLoss" || key == "takeProfit") {
            const auto price = kit::parse_f64(value);
            if (!price)
                return std::unexpected(param_error(key, value, price.error()));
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

} // namespace

const v5::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<models::GetFuturesSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params) {
    return v5::get_futures_symbol_info(kMarket, base_url, rest_client, std::move(symbol), std::move(extra_params));
}

Client::Client(v5::FuturesParts parts)
    : rest_client_(std::move(parts.rest_client)),
      base_url_(std::move(parts.base_url)),
      client_id_(std::move(parts.client_id)),
      symbol_info_(std::move(parts.symbol_info)),
      unified_symbol_info_(std::move(parts.unified_symbol_info)) {}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    auto parts = co_await v5::build_futures_parts(kMarket, std::move(config), limits);
    if (!parts)
        co_return std::unexpected(std::move(parts.error()));
    co_return std::make_unique<Client>(std::move(*parts));
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return base_url_; }

std::string Client::debug_string() const {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, symbol_info: {{..{} symbols}}, "
                       "unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest_client_),
                       vx_core::utils::debug_text(base_url_), vx_core::utils::debug_text(client_id_),
                       symbol_info_.size(), unified_symbol_info_.size());
}

std::expected<vx_core::client::Uri, Error> Client::build_uri(std::string_view path,
                                                             const std::optional<kit::Query>& params) const {
    return v5::request_uri(base_url_, path, params);
}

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
        if (auto applied = apply_extra_params(body, *request.extra_params); !applied)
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
    auto query = v5::open_orders_query(kMarket, symbol, params);
    if (!query)
        co_return std::unexpected(std::move(query.error()));
    auto page = co_await v5::open_orders_page(kMarket, base_url_, rest_client_, std::move(*query));
    if (!page)
        co_return std::unexpected(std::move(page.error()));
    co_return models::into_unified(std::make_shared<const models::GetOrderResult>(std::move(*page)));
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
    co_return v5::symbol_info_from(unified_symbol_info_, symbol);
}

boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> Client::get_order_book_snapshot(
    ent::CurrencyPair /*symbol*/, std::optional<ent::order::ExtraParams> /*params*/) const {
    co_return std::unexpected(v5::unsupported(kMarket.exchange, "get_order_book_snapshot"));
}

} // namespace vx_exchanges::bybit::inverse::rest::client
