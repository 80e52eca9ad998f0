/*
 * Formats an order response on one line for debugging, ending with the `orig` JSON value
 * serialized in full.
 */
#include "vx_core/domain/exchanges/rest_caller/order_response.hpp"

#include <boost/json/serialize.hpp>
#include <fmt/format.h>

namespace vx_core::domain::exchanges::rest_caller {

std::string debug_string(const OrderResponse& response) {
    // Doubled braces are fmt's way to print a literal brace.
    return fmt::format("OrderResponse {{ exchange: {}, exchange_order_id: {}, client_order_id: {}, orig: {} }}",
                       debug_string(response.exchange), debug_string(response.exchange_order_id),
                       debug_string(response.client_order_id), boost::json::serialize(response.orig));
}

} // namespace vx_core::domain::exchanges::rest_caller
