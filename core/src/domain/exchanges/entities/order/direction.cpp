#include "vx_core/domain/exchanges/entities/order/direction.hpp"

namespace vx_core::domain::exchanges::entities::order {

namespace {
constexpr std::array<std::string_view, 2> kDirectionNames{"Up", "Down"};
} // namespace

std::span<const std::string_view> direction_variant_names() noexcept { return kDirectionNames; }

std::optional<Direction> direction_from_name(std::string_view name) noexcept {
    if (name == "Up")
        return Direction::Up;
    if (name == "Down")
        return Direction::Down;
    return std::nullopt;
}

} // namespace vx_core::domain::exchanges::entities::order
