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

enum class TimeInForce : std::uint8_t { GTC = 0, IOC = 1, FOK = 2, PostOnly = 3, UNKNOWN = 4 };

// "GTC", "IOC", "FOK", "PostOnly", "UNKNOWN"; also the diagnostic and JSON text.
std::string_view to_string(TimeInForce tif) noexcept;
inline std::string_view debug_string(TimeInForce tif) noexcept { return to_string(tif); }

std::string_view to_exchange_format(TimeInForce tif, Exchange exchange) noexcept;

std::span<const std::string_view> time_in_force_variant_names() noexcept;
std::optional<TimeInForce> time_in_force_from_name(std::string_view name) noexcept;

inline std::ostream& operator<<(std::ostream& os, TimeInForce tif) { return os << to_string(tif); }

} // namespace vx_core::domain::exchanges::entities::order

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::order::TimeInForce>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::order::TimeInForce> {};

// JSON: read from the spelling table; see detail/name_codec.hpp.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::order::TimeInForce>
    : vx_core::domain::exchanges::entities::detail::NameTableReader<vx_core::domain::exchanges::entities::order::TimeInForce, &vx_core::domain::exchanges::entities::order::time_in_force_from_name, &vx_core::domain::exchanges::entities::order::time_in_force_variant_names> {
    static void write(vx_core::json::Writer& w, vx_core::domain::exchanges::entities::order::TimeInForce value) { w.string(to_string(value)); }
};
