#pragma once

// The parts of an option's name that a caller gives in an order's extra
// parameters, read once for every option venue: "option_delivery_date"
// (epoch milliseconds), "option_price" (the strike, as written) and
// "option_type" (c or call in any letter case is a call; any other text a
// put).

#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"

namespace vx_exchanges::kit {

struct OptionParams {
    std::string delivery; // the venue's expiry code; empty when absent or not a millisecond count
    bool delivery_given = false;
    std::string strike;   // empty when absent
    std::string kind;     // "C", "P", or empty when absent
};

OptionParams option_params(const std::optional<vx_core::domain::exchanges::entities::order::ExtraParams>& params,
                           vx_core::domain::exchanges::entities::Exchange exchange);

} // namespace vx_exchanges::kit
