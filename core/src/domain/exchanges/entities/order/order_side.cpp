#include "vx_core/domain/exchanges/entities/order/order_side.hpp"

#include <array>

namespace vx_core::domain::exchanges::entities::order {

namespace {
constexpr std::array<std::string_view, 2> kSideNames{"Buy", "Sell"};
} // namespace

std::string_view to_exchange_format(OrderSide side, Exchange exchange) noexcept {
    const bool buy = side == OrderSide::Buy;
    switch (exchange) {
    case Exchange::BinanceSpot:
    case Exchange::BinanceLinear:
    case Exchange::BinanceInverse:
    case Exchange::BinanceOption:
    case Exchange::BinanceSpotMargin: return buy ? "BUY" : "SELL";
    case Exchange::OkxSpot:
    case Exchange::OkxLinear:
    case Exchange::OkxInverse:
    case Exchange::OkxOption:
    case Exchange::OkxSpotMargin:
    case Exchange::KucoinSpot:
    case Exchange::KucoinLinear:
    case Exchange::KucoinInverse:
    case Exchange::KucoinSpotMargin:
    case Exchange::GateIoSpot:
    case Exchange::GateIoSpotMargin: return buy ? "buy" : "sell";
    default: return to_string(side);
    }
}

std::span<const std::string_view> order_side_variant_names() noexcept { return kSideNames; }

std::optional<OrderSide> order_side_from_name(std::string_view name) noexcept {
    if (name == "Buy" || name == "BUY" || name == "buy")
        return OrderSide::Buy;
    if (name == "Sell" || name == "SELL" || name == "sell")
        return OrderSide::Sell;
    return std::nullopt;
}

} // namespace vx_core::domain::exchanges::entities::order
