#pragma once

// One order-book message of a venue stream: a full snapshot or a change set.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "vx_core/domain/exchanges/entities/detail/name_codec.hpp"
#include "vx_core/json/codec.hpp"

namespace vx_core::domain::exchanges::entities::market {

enum class OrderBookDataType : std::uint8_t { Snapshot = 0, Delta = 1 };

// What happened to a level. Venues that do not say use the default, Update.
enum class LevelAction : std::uint8_t { Add = 0, Remove = 1, Update = 2 };

std::string_view debug_string(OrderBookDataType type) noexcept;
std::string_view debug_string(LevelAction action) noexcept;

std::span<const std::string_view> level_action_variant_names() noexcept;
// "Add"/"ADD", "Remove"/"REMOVE", "Update"/"UPDATE"; no lower case.
std::optional<LevelAction> level_action_from_name(std::string_view name) noexcept;

struct Level {
    double price = 0.0;
    double quantity = 0.0;
    LevelAction action = LevelAction::Update;

    friend bool operator==(const Level&, const Level&) = default;
};

struct UnifiedOrderBook {
    CurrencyPair symbol;
    OrderBookDataType data_type = OrderBookDataType::Snapshot;
    utils::time::UtcDateTime last_update_time{};
    std::optional<std::uint64_t> last_update_id; // the venue's sequence number, when it has one
    std::vector<Level> bids;
    std::vector<Level> asks;
    Exchange exchange = Exchange::BinanceSpot;

    friend bool operator==(const UnifiedOrderBook&, const UnifiedOrderBook&) = default;
};

std::string debug_string(const Level& level);
std::string debug_string(const UnifiedOrderBook& book);

} // namespace vx_core::domain::exchanges::entities::market

// JSON: read from the spelling table; see detail/name_codec.hpp.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::market::LevelAction>
    : vx_core::domain::exchanges::entities::detail::NameTableReader<vx_core::domain::exchanges::entities::market::LevelAction, &vx_core::domain::exchanges::entities::market::level_action_from_name, &vx_core::domain::exchanges::entities::market::level_action_variant_names> {
    static void write(vx_core::json::Writer& w, vx_core::domain::exchanges::entities::market::LevelAction value) { w.string(debug_string(value)); }
};
