#pragma once

// Bybit's acknowledgement of an order create, amend or cancel: the venue's
// order id and the client order id it echoes. The unified order takes every
// other field from the caller's request.
// https://bybit-exchange.github.io/docs/v5/order/create-order
// https://bybit-exchange.github.io/docs/v5/order/amend-order
// https://bybit-exchange.github.io/docs/v5/order/cancel-order

#include <string>

#include "bybit/common/models/response.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::bybit::models {

namespace ent = vx_core::domain::exchanges::entities;

struct CreateOrderResult {
    std::string order_id;
    std::string order_link_id;
    friend bool operator==(const CreateOrderResult&, const CreateOrderResult&) = default;
};

struct ReplaceOrderResult {
    std::string order_id;
    std::string order_link_id;
    friend bool operator==(const ReplaceOrderResult&, const ReplaceOrderResult&) = default;
};

struct CancelOrderResult {
    std::string order_id;
    std::string order_link_id;
    friend bool operator==(const CancelOrderResult&, const CancelOrderResult&) = default;
};

namespace detail {
template <typename T>
constexpr auto ack_record(std::string_view name) {
    namespace json = vx_core::json;
    return json::record(name, json::field("orderId", &T::order_id), json::field("orderLinkId", &T::order_link_id));
}
} // namespace detail

constexpr auto json_record(vx_core::json::For<CreateOrderResult>) {
    return detail::ack_record<CreateOrderResult>("CreateOrderResult");
}
constexpr auto json_record(vx_core::json::For<ReplaceOrderResult>) {
    return detail::ack_record<ReplaceOrderResult>("ReplaceOrderResult");
}
constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    return detail::ack_record<CancelOrderResult>("CancelOrderResult");
}

std::string debug_string(const CreateOrderResult& result);
std::string debug_string(const ReplaceOrderResult& result);
std::string debug_string(const CancelOrderResult& result);

// The option as a pair: the given base, and date-strike-type as its quote
// (29DEC23-40000-C) from the extra parameters "option_delivery_date"
// (epoch milliseconds), "option_price" and "option_type"; a missing entry
// leaves its part empty.
ent::CurrencyPair option_pair(const ent::CurrencyPair& pair,
                              const std::optional<ent::order::ExtraParams>& extra_params);

// The symbol an order acknowledgement reports: for BybitOption the option
// symbol (base-DATE-STRIKE-C or -P); for any other market the pair as
// base/quote.
std::string order_symbol(const ent::CurrencyPair& pair, const std::optional<ent::order::ExtraParams>& extra_params,
                         ent::Exchange exchange);

// An acknowledgement {orderId, orderLinkId} as a unified order carrying it.
template <typename T>
ent::order::UnifiedOrder<T> acknowledged(const T& result, ent::Exchange exchange) {
    ent::order::UnifiedOrder<T> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(result.order_id);
    order.client_order_id = ent::order::ClientOrderId(result.order_link_id);
    order.exchange = exchange;
    order.orig = result;
    return order;
}

// A placed order: the acknowledgement's ids, everything else from the request.
template <typename T>
ent::order::UnifiedOrder<T> placed(const T& result, const ent::order::OrderRequest& request, ent::Exchange exchange) {
    auto order = acknowledged(result, exchange);
    order.symbol = order_symbol(request.currency_pair, request.extra_params, exchange);
    order.time_in_force = request.time_in_force;
    order.side = request.side;
    order.order_type = request.order_type;
    order.price = request.price;
    order.quantity = request.quantity;
    order.is_reduce_only = request.reduce_only;
    return order;
}

// The three conversions read `result` only and never fail.
ent::order::UnifiedOrder<CreateOrderResult> into_unified(const Response<CreateOrderResult>& response,
                                                         const ent::order::OrderRequest& request,
                                                         ent::Exchange exchange);
ent::order::UnifiedOrder<ReplaceOrderResult> into_unified(const Response<ReplaceOrderResult>& response,
                                                          const ent::order::ReplaceOrderRequest& request,
                                                          ent::Exchange exchange);
ent::order::UnifiedOrder<CancelOrderResult> cancel_into_unified(const Response<CancelOrderResult>& response,
                                                                ent::Exchange exchange);

} // namespace vx_exchanges::bybit::models
