#pragma once

// The trigger direction of a stop order: fire when the price rises to the
// trigger (Up) or falls to it (Down).

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "vx_core/utils/text_form.hpp"
#include "vx_core/domain/exchanges/entities/detail/name_codec.hpp"
#include "vx_core/json/codec.hpp"

namespace vx_core::domain::exchanges::entities::order {

enum class Direction : std::uint8_t { Up = 0, Down = 1 };

constexpr Direction opposite(Direction direction) noexcept {
    return direction == Direction::Up ? Direction::Down : Direction::Up;
}

// "up" / "down", for venues that take the direction as a parameter.
constexpr std::string_view as_string(Direction direction) noexcept {
    return direction == Direction::Up ? "up" : "down";
}

// Diagnostic and JSON text: "Up" / "Down".
constexpr std::string_view debug_string(Direction direction) noexcept {
    return direction == Direction::Up ? "Up" : "Down";
}

std::span<const std::string_view> direction_variant_names() noexcept;
// Exactly "Up" or "Down".
std::optional<Direction> direction_from_name(std::string_view name) noexcept;

inline std::ostream& operator<<(std::ostream& os, Direction direction) { return os << debug_string(direction); }

} // namespace vx_core::domain::exchanges::entities::order

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::order::Direction>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::order::Direction> {};

// JSON: read from the spelling table; see detail/name_codec.hpp.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::order::Direction>
    : vx_core::domain::exchanges::entities::detail::NameTableReader<vx_core::domain::exchanges::entities::order::Direction, &vx_core::domain::exchanges::entities::order::direction_from_name, &vx_core::domain::exchanges::entities::order::direction_variant_names> {
    static void write(vx_core::json::Writer& w, vx_core::domain::exchanges::entities::order::Direction value) { w.string(debug_string(value)); }
};
