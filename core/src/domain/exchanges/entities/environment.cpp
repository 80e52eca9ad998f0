#include "vx_core/domain/exchanges/entities/environment.hpp"

namespace vx_core::domain::exchanges::entities {

namespace {

struct Row {
    std::string_view lower;
    std::string_view pascal;
    std::string_view upper;
};

constexpr std::array<Row, 3> kRows{{
    {"mainnet", "Mainnet", "MAINNET"},
    {"testnet", "Testnet", "TESTNET"},
    {"demo", "Demo", "DEMO"},
}};

constexpr std::array<std::string_view, 3> kVariantNames{"Mainnet", "Testnet", "Demo"};

} // namespace

std::string_view to_string(Environment environment) noexcept {
    return kRows[static_cast<std::size_t>(environment)].lower;
}

std::string_view debug_string(Environment environment) noexcept {
    return kRows[static_cast<std::size_t>(environment)].pascal;
}

std::span<const std::string_view> environment_variant_names() noexcept { return kVariantNames; }

std::optional<Environment> environment_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (name == kRows[i].lower || name == kRows[i].pascal || name == kRows[i].upper)
            return static_cast<Environment>(i);
    }
    return std::nullopt;
}

} // namespace vx_core::domain::exchanges::entities
