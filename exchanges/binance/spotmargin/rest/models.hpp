#pragma once

// The replies of Binance's cross-margin order endpoints: a new order, a
// cancelled order and one open order, read under Binance's keys or their
// snake-case names and written (as orig) under the snake-case names.
// https://developers.binance.com/docs/margin_trading/trade

#include <cstdint>
#include <optional>
#include <string>

#include "binance/common/models/order.hpp"
#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"

namespace vx_exchanges::binance::spotmargin::rest::models {

namespace ent = vx_core::domain::exchanges::entities;
using binance::models::to_unified_order;

// POST /sapi/v1/margin/order
struct CreateOrderResult {
    std::string symbol;
    std::uint64_t order_id = 0;
    std::string client_order_id;
    std::uint64_t transact_time = 0;
    double price = 0;
    double orig_quantity = 0;
    std::string executed_quantity;
    std::string cummulative_quote_quantity;
    std::string status;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    ent::order::OrderType order_type;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    bool is_isolated = false;
    std::string self_trade_prevention_mode;
    // Only on the stop kinds.
    std::optional<std::string> stop_price;
};

// One element of GET /sapi/v1/margin/openOrders; only read.
struct GetOrderResult {
    std::string symbol;
    std::uint64_t order_id = 0;
    std::string client_order_id;
    double price = 0;
    double orig_quantity = 0;
    std::string executed_quantity;
    std::string cummulative_quote_quantity;
    std::string status;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    ent::order::OrderType order_type;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    bool is_isolated = false;
    std::string self_trade_prevention_mode;
    std::string stop_price;
    std::string iceberg_quantity;
    std::uint64_t time = 0;
    std::uint64_t update_time = 0;
    bool is_working = false;
};

// DELETE /sapi/v1/margin/order: the order id may come as text, and is
// written as text.
struct CancelOrderResult {
    std::string symbol;
    std::string orig_client_order_id;
    std::uint64_t order_id = 0;
    bool is_isolated = false;
    std::string client_order_id;
    double price = 0;
    double orig_quantity = 0;
    std::string executed_quantity;
    std::string cummulative_quote_quantity;
    std::string status;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    ent::order::OrderType order_type;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::optional<std::string> stop_price;
};

constexpr auto json_record(vx_core::json::For<CreateOrderResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = CreateOrderResult;
    return json::record("CreateOrderResult", json::field("symbol", &T::symbol),
                        f::named("order_id", "orderId", &T::order_id),
                        f::named("client_order_id", "clientOrderId", &T::client_order_id),
                        f::named("transact_time", "transactTime", &T::transact_time), f::price(&T::price),
                        f::orig_quantity(&T::orig_quantity),
                        f::named("executed_quantity", "executedQty", &T::executed_quantity),
                        f::named("cummulative_quote_quantity", "cummulativeQuoteQty", &T::cummulative_quote_quantity),
                        json::field("status", &T::status), f::named("time_in_force", "timeInForce", &T::time_in_force),
                        f::spot_order_type(&T::order_type), json::field("side", &T::side),
                        f::named("is_isolated", "isIsolated", &T::is_isolated).or_default(),
                        f::named("self_trade_prevention_mode", "selfTradePreventionMode",
                                 &T::self_trade_prevention_mode)
                            .or_default(),
                        f::named("stop_price", "stopPrice", &T::stop_price).skip_if_none());
}

constexpr auto json_record(vx_core::json::For<GetOrderResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = GetOrderResult;
    return json::record(
        "GetOrderResult", json::field("symbol", &T::symbol), f::named("order_id", "orderId", &T::order_id),
        f::named("client_order_id", "clientOrderId", &T::client_order_id), f::price(&T::price),
        f::orig_quantity(&T::orig_quantity), f::named("executed_quantity", "executedQty", &T::executed_quantity),
        f::named("cummulative_quote_quantity", "cummulativeQuoteQty", &T::cummulative_quote_quantity),
        json::field("status", &T::status), f::named("time_in_force", "timeInForce", &T::time_in_force),
        f::spot_order_type(&T::order_type), json::field("side", &T::side),
        f::named("is_isolated", "isIsolated", &T::is_isolated).or_default(),
        f::named("self_trade_prevention_mode", "selfTradePreventionMode", &T::self_trade_prevention_mode).or_default(),
        f::named("stop_price", "stopPrice", &T::stop_price).or_default(),
        f::named("iceberg_quantity", "icebergQty", &T::iceberg_quantity).or_default(), json::field("time", &T::time),
        f::named("update_time", "updateTime", &T::update_time),
        f::named("is_working", "isWorking", &T::is_working).or_default());
}

constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = CancelOrderResult;
    return json::record("CancelOrderResult", json::field("symbol", &T::symbol),
                        f::named("orig_client_order_id", "origClientOrderId", &T::orig_client_order_id),
                        kit::text_u64("order_id", &T::order_id).alias("orderId"),
                        f::named("is_isolated", "isIsolated", &T::is_isolated).or_default(),
                        f::named("client_order_id", "clientOrderId", &T::client_order_id), f::price(&T::price),
                        f::orig_quantity(&T::orig_quantity),
                        f::named("executed_quantity", "executedQty", &T::executed_quantity),
                        f::named("cummulative_quote_quantity", "cummulativeQuoteQty", &T::cummulative_quote_quantity),
                        json::field("status", &T::status), f::named("time_in_force", "timeInForce", &T::time_in_force),
                        f::spot_order_type(&T::order_type), json::field("side", &T::side),
                        f::named("stop_price", "stopPrice", &T::stop_price).skip_if_none());
}

} // namespace vx_exchanges::binance::spotmargin::rest::models
