#pragma once

// An order as a venue reports it, with the venue's own record kept in orig.

#include <optional>
#include <string>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/order_id.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_core::domain::exchanges::entities::order {

template <typename T>
struct UnifiedOrder {
    ExchangeOrderId exchange_order_id;
    ClientOrderId client_order_id;
    std::optional<std::string> symbol; // the venue's symbol
    std::optional<TimeInForce> time_in_force;
    std::optional<OrderSide> side;
    std::optional<OrderType> order_type;
    Exchange exchange = Exchange::BinanceSpot;
    std::optional<double> price;
    std::optional<double> quantity;
    std::optional<bool> is_reduce_only;
    T orig{};
};

template <typename T>
std::string debug_string(const UnifiedOrder<T>& order) {
    using utils::debug_text;
    std::string orig;
    if constexpr (requires { debug_string(order.orig); })
        orig = debug_string(order.orig);
    else
        orig = "..";
    return fmt::format("UnifiedOrder {{ exchange_order_id: {}, client_order_id: {}, symbol: {}, time_in_force: {}, "
                       "side: {}, order_type: {}, exchange: {}, price: {}, quantity: {}, is_reduce_only: {}, "
                       "orig: {} }}",
                       debug_string(order.exchange_order_id), debug_string(order.client_order_id),
                       debug_text(order.symbol), debug_text(order.time_in_force), debug_text(order.side),
                       debug_text(order.order_type), debug_string(order.exchange), debug_text(order.price),
                       debug_text(order.quantity), debug_text(order.is_reduce_only), orig);
}

} // namespace vx_core::domain::exchanges::entities::order
