#pragma once

// The state of an order. The reader takes the many names venues use in their
// replies and streams, so a connector reads a venue record straight into it.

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

enum class OrderStatus : std::uint8_t {
    Created = 0,
    PartiallyFilled = 1,
    PartiallyFilledCancelled = 2,
    Filled = 3,
    Cancelled = 4,
    Untriggered = 5,
    Triggered = 6,
    Deactivated = 7,
    Active = 8,
    Rejected = 9,
    Updated = 10,
    CancelRejected = 11,
    ReplaceRejected = 12,
    UselessStatus = 13,
};

// The value name; also the JSON text.
std::string_view debug_string(OrderStatus status) noexcept;

std::span<const std::string_view> order_status_variant_names() noexcept;
std::optional<OrderStatus> order_status_from_name(std::string_view name) noexcept;

inline std::ostream& operator<<(std::ostream& os, OrderStatus status) { return os << debug_string(status); }

} // namespace vx_core::domain::exchanges::entities::order

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::order::OrderStatus>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::order::OrderStatus> {};

// JSON: read from the spelling table; see detail/name_codec.hpp.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::order::OrderStatus>
    : vx_core::domain::exchanges::entities::detail::NameTableReader<vx_core::domain::exchanges::entities::order::OrderStatus, &vx_core::domain::exchanges::entities::order::order_status_from_name, &vx_core::domain::exchanges::entities::order::order_status_variant_names> {
    static void write(vx_core::json::Writer& w, vx_core::domain::exchanges::entities::order::OrderStatus value) { w.string(debug_string(value)); }
};
