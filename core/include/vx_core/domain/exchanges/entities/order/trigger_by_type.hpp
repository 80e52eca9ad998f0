#pragma once

// Which price a venue compares a stop order's trigger with.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include "vx_core/domain/exchanges/entities/detail/name_codec.hpp"
#include "vx_core/json/codec.hpp"

namespace vx_core::domain::exchanges::entities::order {

enum class TriggerByType : std::uint8_t { MarkPrice = 0, IndexPrice = 1, LastPrice = 2, UNKNOWN = 3 };

// The value name, as JSON writes it.
std::string_view json_name(TriggerByType trigger) noexcept;

std::span<const std::string_view> trigger_by_type_variant_names() noexcept;
// Exactly the value names.
std::optional<TriggerByType> trigger_by_type_from_name(std::string_view name) noexcept;

} // namespace vx_core::domain::exchanges::entities::order

// JSON: read from the spelling table; see detail/name_codec.hpp.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::order::TriggerByType>
    : vx_core::domain::exchanges::entities::detail::NameTableReader<vx_core::domain::exchanges::entities::order::TriggerByType, &vx_core::domain::exchanges::entities::order::trigger_by_type_from_name, &vx_core::domain::exchanges::entities::order::trigger_by_type_variant_names> {
    static void write(vx_core::json::Writer& w, vx_core::domain::exchanges::entities::order::TriggerByType value) { w.string(json_name(value)); }
};
