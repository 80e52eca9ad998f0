#include "binance/common/models/order.hpp"

#include <array>
#include <optional>
#include <utility>

#include "kit/text_params.hpp"

namespace vx_exchanges::binance::models {

namespace {

namespace order = vx_core::domain::exchanges::entities::order;

constexpr std::array<std::string_view, 3> kStopMarketNames{"STOP_MARKET", "TAKE_PROFIT_MARKET",
                                                           "TRAILING_STOP_MARKET"};
constexpr std::array<std::string_view, 2> kStopLimitNames{"STOP", "TAKE_PROFIT"};

// Spot and margin: the stop-loss of a buy waits for the price to rise.
constexpr std::pair<std::string_view, order::OrderType> kSpotStopNames[] = {
    {"STOP_LOSS", order::OrderType::stop_market(order::Direction::Up, 0)},
    {"TAKE_PROFIT", order::OrderType::stop_market(order::Direction::Down, 0)},
    {"STOP_LOSS_LIMIT", order::OrderType::stop_limit(order::Direction::Up, 0)},
    {"TAKE_PROFIT_LIMIT", order::OrderType::stop_limit(order::Direction::Down, 0)},
};

bool among(std::string_view name, std::span<const std::string_view> names) {
    for (const std::string_view candidate : names)
        if (candidate == name)
            return true;
    return false;
}

// An order type given as a name: the venue's own names first (`venue`, an
// OrderType for a name or nothing), then the names the unified type reads;
// an object or array form is the unified type's.
template <typename VenueNames>
bool read_type(vx_core::json::Reader& r, order::OrderType& out, VenueNames venue) {
    if (r.peek_ws() != '"')
        return vx_core::json::Codec<order::OrderType>::read(r, out);
    std::string_view name;
    if (!r.read_str(name))
        return false;
    if (const std::optional<order::OrderType> named = venue(name)) {
        out = *named;
        return true;
    }
    if (const auto kind = order::order_type_kind_from_name(name)) {
        if (const auto plain = order::OrderType::plain(*kind)) {
            out = *plain;
            return true;
        }
    }
    return r.fail_here(vx_core::json::detail::unknown_variant(name, order::order_type_variant_names()));
}

} // namespace

bool FuturesOrderType::read(vx_core::json::Reader& r, order::OrderType& out) {
    return read_type(r, out, [](std::string_view name) -> std::optional<order::OrderType> {
        if (among(name, kStopMarketNames))
            return order::OrderType::stop_market(order::Direction::Up, 0);
        if (among(name, kStopLimitNames))
            return order::OrderType::stop_limit(order::Direction::Up, 0);
        // The exchange closing a position trades at the market.
        if (name == "LIQUIDATION")
            return order::OrderType::market();
        return std::nullopt;
    });
}

bool FuturesTimeInForce::read(vx_core::json::Reader& r, order::TimeInForce& out) {
    std::string_view word;
    if (r.peek_ws() != '"')
        return vx_core::json::Codec<order::TimeInForce>::read(r, out);
    if (!r.read_str(word))
        return false;
    if (word == "GTD" || word == "GTE_GTC") {
        out = order::TimeInForce::GTC;
        return true;
    }
    // A retail-price-improvement order only ever makes.
    if (word == "RPI") {
        out = order::TimeInForce::PostOnly;
        return true;
    }
    // A word Binance adds later is no reason to lose the order, nor its list.
    out = order::time_in_force_from_name(word).value_or(order::TimeInForce::UNKNOWN);
    return true;
}

bool SpotOrderType::read(vx_core::json::Reader& r, order::OrderType& out) {
    return read_type(r, out, [](std::string_view name) -> std::optional<order::OrderType> {
        for (const auto& [spot_name, type] : kSpotStopNames) {
            if (spot_name == name)
                return type;
        }
        return std::nullopt;
    });
}

std::optional<double> spot_average_price(std::string_view quote, std::string_view executed) {
    const auto total = kit::parse_f64(quote);
    const auto filled = kit::parse_f64(executed);
    if (!total || !filled || !(*filled > 0.0) || !(*total >= 0.0))
        return std::nullopt;
    return *total / *filled;
}

order::OrderType spot_trigger(order::OrderType type, order::OrderSide side, std::string_view stop_price) {
    const auto price = kit::parse_f64(stop_price);
    return spot_trigger(type, side, price ? *price : 0.0);
}

order::OrderType spot_trigger(order::OrderType type, order::OrderSide side, double stop_price) {
    // A type with its trigger set was turned already (a record read back from orig).
    if (!type.is_stop() || type.trigger_price() != 0.0)
        return type;
    const order::Direction direction =
        side == order::OrderSide::Sell ? order::opposite(type.trigger_direction()) : type.trigger_direction();
    const double trigger = stop_price;
    return type.kind() == order::OrderType::Kind::StopMarket ? order::OrderType::stop_market(direction, trigger)
                                                             : order::OrderType::stop_limit(direction, trigger);
}

SpotStopStep spot_stop_step(order::OrderType type, order::OrderStatus status, bool worked) {
    if (!type.is_stop())
        return {type, status};
    if (!worked)
        return {type, status == order::OrderStatus::Created ? order::OrderStatus::Untriggered : status};
    const order::OrderType became =
        type.kind() == order::OrderType::Kind::StopMarket ? order::OrderType::market() : order::OrderType::limit();
    return {became, status == order::OrderStatus::Created ? order::OrderStatus::Triggered : status};
}

order::OrderType with_trigger(order::OrderType type, std::string_view orig_type, order::OrderSide side,
                              std::string_view stop_price) {
    if (!type.is_stop())
        return type;
    const auto price = kit::parse_f64(stop_price);
    const bool take_profit = orig_type.starts_with("TAKE_PROFIT");
    const bool up = (side == order::OrderSide::Buy) != take_profit;
    const order::Direction direction = up ? order::Direction::Up : order::Direction::Down;
    const double trigger = price ? *price : type.trigger_price();
    return type.kind() == order::OrderType::Kind::StopMarket ? order::OrderType::stop_market(direction, trigger)
                                                             : order::OrderType::stop_limit(direction, trigger);
}

} // namespace vx_exchanges::binance::models
