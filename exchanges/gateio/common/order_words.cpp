#include "gateio/common/order_words.hpp"

#include <cctype>
#include <cmath>
#include <string>

namespace vx_exchanges::gateio::models {

namespace ent = vx_core::domain::exchanges::entities;

std::optional<ent::order::TimeInForce> time_in_force_from_gateio(std::string_view name) noexcept {
    using T = ent::order::TimeInForce;
    if (name == "gtc")
        return T::GTC;
    if (name == "ioc")
        return T::IOC;
    if (name == "poc")
        return T::PostOnly;
    if (name == "fok")
        return T::FOK;
    return std::nullopt;
}

bool rests(ent::order::TimeInForce tif, double price) noexcept {
    using T = ent::order::TimeInForce;
    switch (tif) {
    case T::GTC:
    case T::PostOnly: return true;
    case T::IOC:
    case T::FOK: return false;
    case T::UNKNOWN: break;
    }
    return price != 0.0;
}

ent::order::OrderStatus finish_status(std::string_view finish_as, std::string_view status, double size,
                                      double left) noexcept {
    using S = ent::order::OrderStatus;
    std::string finish(finish_as);
    for (auto& ch : finish)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool some_filled = std::fabs(left) < std::fabs(size);
    if (finish == "_new")
        return S::Created;
    if (finish == "open")
        return some_filled ? S::PartiallyFilled : S::Created;
    if (finish == "_update")
        return S::PartiallyFilled;
    if (finish == "filled" || finish == "auto_deleveraged")
        return S::Filled;
    if (finish == "cancelled" || finish == "ioc" || finish == "liquidated" || finish == "reduce_only" ||
        finish == "position_closed" || finish == "stp" || finish == "reduce_out" || finish == "mmp_cancelled" ||
        finish == "poc" || finish == "fok")
        return S::Cancelled;
    // A word Gate.io added since: the order's own status tells whether it waits.
    if (status == "open")
        return some_filled ? S::PartiallyFilled : S::Created;
    return left == 0.0 ? S::Filled : S::Cancelled;
}

ent::position::PositionSide position_side(std::string_view mode, double size) noexcept {
    using Side = ent::position::PositionSide;
    if (mode == "dual_long")
        return Side::HedgeLong;
    if (mode == "dual_short")
        return Side::HedgeShort;
    if (mode == "hedge")
        return size < 0 ? Side::HedgeShort : Side::HedgeLong;
    return size < 0 ? Side::OneWayShort : Side::OneWayLong;
}

std::string client_order_id_of(std::string_view text) {
    return text.starts_with("t-") ? std::string(text) : std::string();
}

} // namespace vx_exchanges::gateio::models
