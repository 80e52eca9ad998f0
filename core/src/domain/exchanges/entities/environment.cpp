#include "vx_core/domain/exchanges/entities/environment.hpp"

namespace vx_core::domain::exchanges::entities {

namespace {

struct EnvironmentRow {
    std::string_view lower;
    std::string_view pascal;
    std::string_view upper;
};

constexpr std::array<EnvironmentRow, 3> kEnvironmentRows{{
    {"mainnet", "Mainnet", "MAINNET"},
    {"testnet", "Testnet", "TESTNET"},
    {"demo", "Demo", "DEMO"},
}};

constexpr std::array<std::string_view, 3> kEnvironmentVariantNames{"Mainnet", "Testnet", "Demo"};

} // namespace

std::string_view to_string(Environment environment) noexcept {
    return kEnvironmentRows[static_cast<std::size_t>(environment)].lower;
}

std::string_view debug_string(Environment environment) noexcept {
    return kEnvironmentRows[static_cast<std::size_t>(environment)].pascal;
}

std::span<const std::string_view> environment_variant_names() noexcept { return kEnvironmentVariantNames; }

std::optional<Environment> environment_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kEnvironmentRows.size(); ++i) {
        if (name == kEnvironmentRows[i].lower || name == kEnvironmentRows[i].pascal || name == kEnvironmentRows[i].upper)
            return static_cast<Environment>(i);
    }
    return std::nullopt;
}

} // namespace vx_core::domain::exchanges::entities
