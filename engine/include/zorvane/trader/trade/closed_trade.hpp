#pragma once

// A fill that closed part of a position. `side` is the closing order's side:
// Sell closes a long position, Buy a short one.

#include <string>

#include "vx_core/domain/exchanges/entities/order/order_id.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace zorvane::trader::trade {

struct ClosedTrade {
    std::string id; // strategy order id
    vx_core::domain::exchanges::entities::order::ExchangeOrderId exchange_order_id;
    vx_core::domain::exchanges::entities::order::ClientOrderId client_order_id;
    double quantity = 0.0;
    double entry_price = 0.0;
    double exit_price = 0.0;
    vx_core::utils::time::UtcDateTime entry_time{};
    vx_core::utils::time::UtcDateTime exit_time{};
    vx_core::domain::exchanges::entities::order::OrderSide side =
        vx_core::domain::exchanges::entities::order::OrderSide::Sell;

    friend bool operator==(const ClosedTrade&, const ClosedTrade&) = default;
};

// ClosedTrade { quantity, entry_price, entry_time, exit_price, exit_time, id,
// exchange_order_id, client_order_id, side }
std::string debug_string(const ClosedTrade& trade);

} // namespace zorvane::trader::trade
