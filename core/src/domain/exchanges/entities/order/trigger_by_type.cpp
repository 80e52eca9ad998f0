#include "vx_core/domain/exchanges/entities/order/trigger_by_type.hpp"

#include <array>

namespace vx_core::domain::exchanges::entities::order {

namespace {
constexpr std::array<std::string_view, 4> kTriggerNames{"MarkPrice", "IndexPrice", "LastPrice", "UNKNOWN"};
} // namespace

std::string_view json_name(TriggerByType trigger) noexcept { return kTriggerNames[static_cast<std::size_t>(trigger)]; }

std::span<const std::string_view> trigger_by_type_variant_names() noexcept { return kTriggerNames; }

std::optional<TriggerByType> trigger_by_type_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kTriggerNames.size(); ++i) {
        if (kTriggerNames[i] == name)
            return static_cast<TriggerByType>(i);
    }
    return std::nullopt;
}

} // namespace vx_core::domain::exchanges::entities::order
