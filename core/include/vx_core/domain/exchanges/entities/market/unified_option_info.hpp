#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vx_core/utils/time/date_time.hpp"
#include "vx_core/domain/exchanges/entities/detail/name_codec.hpp"
#include "vx_core/json/codec.hpp"
#include "vx_core/json/record.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/time/date_time_json.hpp"

namespace vx_core::domain::exchanges::entities::market {

enum class OptionType : std::uint8_t { Put = 0, Call = 1 };

std::string_view debug_string(OptionType type) noexcept;
std::span<const std::string_view> option_type_variant_names() noexcept;
// "Put", "PUT", "put", "P", "p" and the same for Call.
std::optional<OptionType> option_type_from_name(std::string_view name) noexcept;

// The option details of an instrument.
struct UnifiedOptionInfo {
    double price = 0.0; // strike
    std::string settle_coin;
    OptionType option_type = OptionType::Put;
    utils::time::UtcDateTime delivery_time{};

    friend bool operator==(const UnifiedOptionInfo&, const UnifiedOptionInfo&) = default;
};

std::string debug_string(const UnifiedOptionInfo& info);

// JSON: {"price":..,"settle_coin":..,"option_type":"Put","delivery_time":"2024-03-29T08:00:00Z"};
// also read as an array of the 4 values.
constexpr auto json_record(json::For<UnifiedOptionInfo>) {
    return json::record("UnifiedOptionInfo",
                        json::field("price", &UnifiedOptionInfo::price).with<utils::deserializer::LosslessFloat>(),
                        json::field("settle_coin", &UnifiedOptionInfo::settle_coin),
                        json::field("option_type", &UnifiedOptionInfo::option_type),
                        json::field("delivery_time", &UnifiedOptionInfo::delivery_time));
}

} // namespace vx_core::domain::exchanges::entities::market

// JSON: read from the spelling table; see detail/name_codec.hpp.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::market::OptionType>
    : vx_core::domain::exchanges::entities::detail::NameTableReader<vx_core::domain::exchanges::entities::market::OptionType, &vx_core::domain::exchanges::entities::market::option_type_from_name, &vx_core::domain::exchanges::entities::market::option_type_variant_names> {
    static void write(vx_core::json::Writer& w, vx_core::domain::exchanges::entities::market::OptionType value) { w.string(debug_string(value)); }
};
