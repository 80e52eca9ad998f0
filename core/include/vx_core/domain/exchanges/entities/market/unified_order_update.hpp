#pragma once

// One update of one order from a venue's private order stream.

#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_core::domain::exchanges::entities::market {

struct UnifiedOrderUpdate {
    CurrencyPair symbol;
    order::OrderType order_type;
    order::OrderSide side = order::OrderSide::Buy;
    order::TimeInForce time_in_force = order::TimeInForce::GTC;
    std::string exchange_order_id;
    utils::time::UtcDateTime order_time{};
    utils::time::UtcDateTime updated_time{};
    double size = 0.0;
    double filled_size = 0.0;
    double remain_size = 0.0;
    double price = 0.0;
    std::string client_order_id;
    order::OrderStatus status = order::OrderStatus::Created;
    Exchange exchange = Exchange::BinanceSpot;
    bool is_reduce_only = false;
    bool is_hedge_mode = false;
    // What the venue has charged for this order's fills so far in the pair's
    // base asset (a spot buy's fee taken from the coins bought), so the
    // account holds filled_size minus this. Absent where the fee is paid in
    // another coin or the venue does not tell it.
    std::optional<double> base_fee;

    friend bool operator==(const UnifiedOrderUpdate&, const UnifiedOrderUpdate&) = default;
};

std::string debug_string(const UnifiedOrderUpdate& update);

} // namespace vx_core::domain::exchanges::entities::market
