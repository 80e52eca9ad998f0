#pragma once

// A Bybit spot order's size in its base coin, as the order stream and the
// REST order lists tell it alike. Bybit takes a spot market order's qty in
// the unit of its marketUnit, a market buy's by value in the quote coin
// unless it names baseCoin; both records carry marketUnit, the fills so far
// and the prices its value can be divided by.
// https://bybit-exchange.github.io/docs/v5/order/create-order
// https://bybit-exchange.github.io/docs/v5/order/open-order

#include <cstdint>
#include <optional>
#include <string_view>

#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"

namespace vx_exchanges::bybit::models {

// The fields of one spot order record that its size is read from.
struct SpotOrderSize {
    vx_core::domain::exchanges::entities::order::OrderSide side{};
    vx_core::domain::exchanges::entities::order::OrderType::Kind kind{};
    std::string_view market_unit; // "baseCoin", "quoteCoin"; blank is a buy's quoteCoin
    bool ended = false;           // nothing more fills
    double qty = 0.0;
    double filled = 0.0; // cumExecQty, base coin
    std::optional<double> average_price;
    std::optional<double> base_price;            // REST: the last price when placed
    std::optional<double> last_price_on_created; // the stream's name of it
    double price = 0.0;
    std::optional<double> trigger_price; // a conditional order's (blank or 0 on others)
};

// Whether the status is one an order ends in: it fills no more.
bool has_ended(vx_core::domain::exchanges::entities::order::OrderStatus status) noexcept;

// Whether qty is a market buy's value in the quote coin.
bool quote_sized(const SpotOrderSize& order) noexcept;

// qty, unless it is a value in the quote coin: then what the order filled
// once it has ended; before, its value over the average price so far, else
// over its trigger price (a conditional market buy, sized at it), the last
// price when it was placed (basePrice, lastPriceOnCreated) or its own price,
// rounded to the pair's quantity precision and never less than what it
// filled; with no price told yet, what it filled.
double base_coin_size(const SpotOrderSize& order, std::uint8_t quantity_precision);

} // namespace vx_exchanges::bybit::models
