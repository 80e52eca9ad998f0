#pragma once

// The text table of Bot.Strategy used by the JSON form. Only six of the ten
// values have a text; the others cannot be written or read as JSON.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "vxapi_management/json_error.hpp"

namespace vxapi_management {

class JsonValue;

struct StrategyText {
    std::int32_t number;
    std::string_view text;
};

inline constexpr std::array<StrategyText, 6> kStrategyTexts{{
    {1, "ANY"},
    {2, "LIQUIDITY_PROVIDER"},
    {3, "ARBITRAGE_TP"},
    {4, "MEAN_REVERSION"},
    {5, "DOUBLE_DEMA"},
    {7, "PARADIGM_ARBITRAGE"},
}};

// The text of a strategy number, when it has one.
std::optional<std::string_view> strategy_text(std::int32_t number) noexcept;

// Reads a JSON string naming a strategy: exact, case-sensitive match with the
// table. Other texts fail with an unknown-variant error listing the six texts;
// a value that is not a string fails with a type error.
std::expected<std::int32_t, JsonError> de_str(const JsonValue& value);
std::expected<std::int32_t, JsonError> de_str(std::string_view text);

} // namespace vxapi_management
