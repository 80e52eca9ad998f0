#pragma once

// What a strategy command (`entry`, `order`) asks for.

#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/order/direction.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"

namespace zorvane::strategy {

struct StopParams {
    double trigger_price = 0.0;
    vx_core::domain::exchanges::entities::order::Direction trigger_direction =
        vx_core::domain::exchanges::entities::order::Direction::Up;

    friend bool operator==(const StopParams&, const StopParams&) = default;
};

struct OrderParams {
    std::string id; // strategy order id, the key of the order pool
    vx_core::domain::exchanges::entities::order::OrderSide side =
        vx_core::domain::exchanges::entities::order::OrderSide::Buy;
    double quantity = 0.0; // base currency
    std::optional<double> limit;
    std::optional<StopParams> stop;
    bool hedge = false;
    bool reduce = false;
    std::optional<double> market_price; // fill price of a simulated market order

    friend bool operator==(const OrderParams&, const OrderParams&) = default;
};

std::string debug_string(const StopParams& params);
// OrderParams { id: "a", side: Buy, quantity: 1.0, limit: None, stop: None, hedge: false, ... }
std::string debug_string(const OrderParams& params);

} // namespace zorvane::strategy
