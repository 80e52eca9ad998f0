#include "binance/spotmargin/rest/client.hpp"

#include <array>
#include <utility>

namespace vx_exchanges::binance::spotmargin::rest::client {

namespace {

constexpr std::array<std::string_view, 7> kOrderExtraKeys{"stopPrice",        "icebergQty",        "quoteOrderQty",
                                                          "sideEffectType",   "newOrderRespType",  "autoRepayAtCancel",
                                                          "selfTradePreventionMode"};

constexpr binance::rest::Market kMarket{ent::Exchange::BinanceSpotMargin, kLogTarget, "/sapi/v1/margin/order",
                                        "/sapi/v1/margin/openOrders", kOrderExtraKeys, true};

} // namespace

const binance::rest::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return binance::rest::create_client<Client>(kMarket, std::move(config), limits);
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return base_url_; }

// POST /sapi/v1/margin/order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    return send_order<models::CreateOrderResult>(std::move(request));
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::replace_order(
    ent::order::ReplaceOrderRequest) const {
    co_return std::unexpected(replace_refusal());
}

// DELETE /sapi/v1/margin/order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> Client::cancel_order(
    ent::order::CancelOrderRequest request) const {
    return send_cancel<models::CancelOrderResult>(std::move(request));
}

// GET /sapi/v1/margin/openOrders
boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<models::GetOrderResult>>>> Client::get_open_orders(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams>) const {
    kit::Query query;
    if (symbol)
        query["symbol"] = symbol->base + symbol->quote;
    return send_open_orders<models::GetOrderResult>(std::move(query));
}

boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> Client::get_open_positions(
    std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
    co_return std::unexpected(vx_core::utils::Error("Rest API does not support get open positions!"));
}

} // namespace vx_exchanges::binance::spotmargin::rest::client
