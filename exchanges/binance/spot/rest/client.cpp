#include "binance/spot/rest/client.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "kit/text_params.hpp"

namespace vx_exchanges::binance::spot::rest::client {

namespace {

using vx_core::utils::Error;
using binance::rest::HTTPMethod;

constexpr std::array<std::string_view, 7> kOrderExtraKeys{"stopPrice",   "strategyId",    "icebergQty",
                                                          "strategyType", "quoteOrderQty", "trailingDelta",
                                                          "newOrderRespType"};

constexpr binance::rest::Market kMarket{ent::Exchange::BinanceSpot, kLogTarget, "/api/v3/order",
                                        "/api/v3/openOrders", kOrderExtraKeys, false};

} // namespace

const binance::rest::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return binance::rest::create_client<Client>(kMarket, std::move(config), limits);
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return base_url_; }

// POST /api/v3/order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    return send_order<models::CreateOrderResult>(std::move(request));
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::replace_order(
    ent::order::ReplaceOrderRequest) const {
    co_return std::unexpected(replace_refusal());
}

// DELETE /api/v3/order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> Client::cancel_order(
    ent::order::CancelOrderRequest request) const {
    return send_cancel<models::CancelOrderResult>(std::move(request));
}

// GET /api/v3/openOrders
boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<models::GetOrderResult>>>> Client::get_open_orders(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
    kit::Query query;
    if (symbol)
        query["symbol"] = symbol->base + symbol->quote;
    if (params) {
        // In the caller's order, so the first bad limit is the one reported.
        const std::map<std::string, std::string> ordered(params->begin(), params->end());
        for (const auto& [key, value] : ordered) {
            if (key == "orderId" || key == "startTime" || key == "endTime" || key == "orderLinkId") {
                query[key] = value;
            } else if (key == "limit") {
                const auto limit = kit::parse_u64(value);
                if (!limit)
                    co_return std::unexpected(Error(fmt::format("Unable to parse limit value: {}, error: {}",
                                                                kit::quoted(value), kit::quoted(limit.error()))));
                if (*limit == 0 || *limit > 1000)
                    co_return std::unexpected(
                        Error("Invalid limit request params input, only 1 to 1000 are valid!"));
                query[key] = value;
            }
        }
    }
    co_return co_await send_open_orders<models::GetOrderResult>(std::move(query));
}

boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> Client::get_open_positions(
    std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
    co_return std::unexpected(Error("Rest API does not support get open positions!"));
}

} // namespace vx_exchanges::binance::spot::rest::client
