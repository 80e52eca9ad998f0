#include "kit/order_values.hpp"

#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::kit {

namespace {

namespace order = vx_core::domain::exchanges::entities::order;

std::optional<vx_core::utils::Error> not_finite(std::string_view field, std::string_view noun, double value) {
    if (std::isfinite(value))
        return std::nullopt;
    return vx_core::utils::Error(fmt::format("Invalid `{}` {}: an order's {} must be a finite number", field,
                                             vx_core::utils::display_float(value), noun));
}

// A market order carries a price too (the venue may ignore it): it is
// checked all the same, since it is sent.
std::optional<vx_core::utils::Error> prices_error(double price, const std::optional<order::OrderType>& type) {
    if (auto error = not_finite("price", "price", price))
        return error;
    if (type && type->is_stop())
        return not_finite("trigger_price", "trigger price", type->trigger_price());
    return std::nullopt;
}

} // namespace

std::optional<vx_core::utils::Error> order_value_error(const order::OrderRequest& request) {
    return prices_error(request.price, request.order_type);
}

std::optional<vx_core::utils::Error> order_value_error(const order::ReplaceOrderRequest& request) {
    return prices_error(request.price, request.order_type);
}

} // namespace vx_exchanges::kit
