#include "vxapi_management/strategy.hpp"

#include <string>

#include <fmt/format.h>

#include "vxapi_management/json_value.hpp"

namespace vxapi_management {

std::optional<std::string_view> strategy_text(std::int32_t number) noexcept {
    for (const auto& row : kStrategyTexts)
        if (row.number == number)
            return row.text;
    return std::nullopt;
}

std::expected<std::int32_t, JsonError> de_str(std::string_view text) {
    for (const auto& row : kStrategyTexts)
        if (row.text == text)
            return row.number;
    std::string expected;
    for (const auto& row : kStrategyTexts)
        expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", row.text);
    return std::unexpected(JsonError(fmt::format("unknown variant `{}`, expected one of {}", text, expected)));
}

std::expected<std::int32_t, JsonError> de_str(const JsonValue& value) {
    if (!value.is_string())
        return std::unexpected(
            JsonError(fmt::format("invalid type: {}, expected variant identifier", value.kind_name())));
    return de_str(value.as_string());
}

} // namespace vxapi_management
