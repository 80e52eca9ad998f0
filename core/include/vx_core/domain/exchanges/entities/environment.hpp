#pragma once

// Which deployment of a venue a connector talks to. Hosts per environment are
// the connectors' business, not this type's.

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

namespace vx_core::domain::exchanges::entities {

enum class Environment : std::uint8_t { Mainnet = 0, Testnet = 1, Demo = 2 };

// Display and JSON text: "mainnet", "testnet", "demo".
std::string_view to_string(Environment environment) noexcept;
// Diagnostic text: "Mainnet", "Testnet", "Demo".
std::string_view debug_string(Environment environment) noexcept;

std::span<const std::string_view> environment_variant_names() noexcept;

// Lower, Pascal and upper case of each name; exact and case-sensitive.
std::optional<Environment> environment_from_name(std::string_view name) noexcept;

inline std::ostream& operator<<(std::ostream& os, Environment environment) { return os << to_string(environment); }

} // namespace vx_core::domain::exchanges::entities

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::Environment>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::Environment> {};

// JSON: read from the spelling table; see detail/name_codec.hpp.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::Environment>
    : vx_core::domain::exchanges::entities::detail::NameTableReader<vx_core::domain::exchanges::entities::Environment, &vx_core::domain::exchanges::entities::environment_from_name, &vx_core::domain::exchanges::entities::environment_variant_names> {
    static void write(vx_core::json::Writer& w, vx_core::domain::exchanges::entities::Environment value) { w.string(to_string(value)); }
};
