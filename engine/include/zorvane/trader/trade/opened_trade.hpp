#pragma once

// A fill that opened or added to a position.

#include <string>

#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace zorvane::trader::trade {

struct OpenedTrade {
    std::string id; // strategy order id
    double quantity = 0.0;
    double entry_price = 0.0;
    vx_core::utils::time::UtcDateTime entry_time{};
    vx_core::domain::exchanges::entities::order::OrderSide side =
        vx_core::domain::exchanges::entities::order::OrderSide::Buy;

    friend bool operator==(const OpenedTrade&, const OpenedTrade&) = default;
};

// OpenedTrade { quantity: 1.0, side: Buy, entry_price: 100.0, entry_time: ..., id: "a" }
std::string debug_string(const OpenedTrade& trade);

} // namespace zorvane::trader::trade
