#pragma once

// The numbers of an order that every connector refuses before it builds a
// venue request: a price or trigger price that is not finite would go out
// as "NaN" or "inf" and come back as the venue's refusal, or worse, be read
// as something else.

#include <optional>

#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kit {

// "Invalid `price` NaN: an order's price must be a finite number", the same
// for `trigger_price` of a stop; nothing when both are finite.
std::optional<vx_core::utils::Error> order_value_error(
    const vx_core::domain::exchanges::entities::order::OrderRequest& request);
std::optional<vx_core::utils::Error> order_value_error(
    const vx_core::domain::exchanges::entities::order::ReplaceOrderRequest& request);

} // namespace vx_exchanges::kit
