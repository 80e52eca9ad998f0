#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/utils/text_form.hpp"
#include "vx_core/domain/exchanges/entities/detail/name_codec.hpp"
#include "vx_core/json/codec.hpp"

namespace vx_core::domain::exchanges::entities::order {

enum class OrderSide : std::uint8_t { Buy = 0, Sell = 1 };

constexpr OrderSide opposite(OrderSide side) noexcept {
    return side == OrderSide::Buy ? OrderSide::Sell : OrderSide::Buy;
}

// "Buy" / "Sell"; the diagnostic text is the same.
constexpr std::string_view to_string(OrderSide side) noexcept { return side == OrderSide::Buy ? "Buy" : "Sell"; }
constexpr std::string_view debug_string(OrderSide side) noexcept { return to_string(side); }

// The side as the venue's requests spell it.
std::string_view to_exchange_format(OrderSide side, Exchange exchange) noexcept;

std::span<const std::string_view> order_side_variant_names() noexcept;
// "Buy", "BUY", "buy" and the same for Sell.
std::optional<OrderSide> order_side_from_name(std::string_view name) noexcept;

inline std::ostream& operator<<(std::ostream& os, OrderSide side) { return os << to_string(side); }

} // namespace vx_core::domain::exchanges::entities::order

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::order::OrderSide>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::order::OrderSide> {};

// JSON: read from the spelling table; see detail/name_codec.hpp.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::order::OrderSide>
    : vx_core::domain::exchanges::entities::detail::NameTableReader<vx_core::domain::exchanges::entities::order::OrderSide, &vx_core::domain::exchanges::entities::order::order_side_from_name, &vx_core::domain::exchanges::entities::order::order_side_variant_names> {
    static void write(vx_core::json::Writer& w, vx_core::domain::exchanges::entities::order::OrderSide value) { w.string(to_string(value)); }
};
