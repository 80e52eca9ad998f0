#pragma once

// The acknowledgement of a placed, amended or cancelled order, with the
// venue's raw reply kept as JSON.

#include <string>

#include <boost/json/value.hpp>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/order_id.hpp"

namespace vx_core::domain::exchanges::rest_caller {

struct OrderResponse {
    entities::Exchange exchange = entities::Exchange::BinanceSpot;
    entities::order::ExchangeOrderId exchange_order_id;
    entities::order::ClientOrderId client_order_id;
    boost::json::value orig;

    friend bool operator==(const OrderResponse&, const OrderResponse&) = default;
};

std::string debug_string(const OrderResponse& response);

} // namespace vx_core::domain::exchanges::rest_caller
