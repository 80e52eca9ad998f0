#pragma once

// One order of a strategy order (its entry or one of its exits), as the order
// pool recorded it from the update that announced it.

#include <string>

#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace zorvane::strategy {

struct Order {
    vx_core::domain::exchanges::entities::order::OrderRequest params;
    vx_core::utils::time::UtcDateTime created_at{};
    // What its creation took from the balances, so that a cancellation can
    // give back exactly that (the fee from wallet and available balance, the
    // margin from the available balance). Not part of the record's text.
    double reserved_fee = 0.0;
    double reserved_margin = 0.0;
    // What the venue took of its fills so far in the base coin (a spot buy's
    // fee taken from the coins bought), as far as the trades book it.
    double base_fee = 0.0;
    // A cancel of it that the venue accepted: its end is on its way, and no
    // clean-up sends the cancel again.
    bool cancel_sent = false;

    friend bool operator==(const Order&, const Order&) = default;
};

// Order { params: OrderRequest { .. }, created_at: .. }
std::string debug_string(const Order& order);

} // namespace zorvane::strategy
