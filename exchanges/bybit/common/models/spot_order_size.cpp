#include "bybit/common/models/spot_order_size.hpp"

#include <algorithm>
#include <cmath>

#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::bybit::models {

namespace {

namespace ent = vx_core::domain::exchanges::entities;

double positive_or_zero(std::optional<double> price) noexcept {
    return price && *price > 0.0 && std::isfinite(*price) ? *price : 0.0;
}

} // namespace

bool has_ended(ent::order::OrderStatus status) noexcept {
    using S = ent::order::OrderStatus;
    return status == S::Filled || status == S::Cancelled || status == S::PartiallyFilledCancelled ||
           status == S::Rejected || status == S::Deactivated;
}

bool quote_sized(const SpotOrderSize& order) noexcept {
    return order.side == ent::order::OrderSide::Buy && order.kind == ent::order::OrderType::Kind::Market &&
           order.market_unit != "baseCoin";
}

double base_coin_size(const SpotOrderSize& order, std::uint8_t quantity_precision) {
    if (!quote_sized(order))
        return order.qty;
    if (order.ended)
        return order.filled;
    double price = positive_or_zero(order.average_price);
    if (price == 0.0)
        price = positive_or_zero(order.trigger_price);
    if (price == 0.0)
        price = positive_or_zero(order.base_price);
    if (price == 0.0)
        price = positive_or_zero(order.last_price_on_created);
    if (price == 0.0)
        price = positive_or_zero(order.price); // a market order's own price, where it has one
    if (price == 0.0)
        return order.filled;
    // An estimate (the value over a price, rounded): never less than filled.
    return std::max(order.filled,
                    vx_core::utils::precision::round_with_precision(quantity_precision, order.qty / price));
}

} // namespace vx_exchanges::bybit::models
