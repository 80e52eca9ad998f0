#include "binance/common/models/order.hpp"

#include <array>

#include "kit/text_params.hpp"

namespace vx_exchanges::binance::models {

namespace {

namespace order = vx_core::domain::exchanges::entities::order;

constexpr std::array<std::string_view, 3> kStopMarketNames{"STOP_MARKET", "TAKE_PROFIT_MARKET",
                                                           "TRAILING_STOP_MARKET"};
constexpr std::array<std::string_view, 2> kStopLimitNames{"STOP", "TAKE_PROFIT"};

bool among(std::string_view name, std::span<const std::string_view> names) {
    for (const std::string_view candidate : names)
        if (candidate == name)
            return true;
    return false;
}

} // namespace

bool FuturesOrderType::read(vx_core::json::Reader& r, order::OrderType& out) {
    if (r.peek_ws() != '"')
        return vx_core::json::Codec<order::OrderType>::read(r, out);
    std::string_view name;
    if (!r.read_str(name))
        return false;
    if (among(name, kStopMarketNames)) {
        out = order::OrderType::stop_market(order::Direction::Up, 0);
        return true;
    }
    if (among(name, kStopLimitNames)) {
        out = order::OrderType::stop_limit(order::Direction::Up, 0);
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
