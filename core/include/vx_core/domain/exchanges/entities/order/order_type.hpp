#pragma once

// Market, limit and the stop orders with their trigger. Only the two stop
// kinds carry a trigger; for the others the trigger fields are unused.

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/direction.hpp"
#include "vx_core/utils/text_form.hpp"
#include "vx_core/json/codec.hpp"

namespace vx_core::domain::exchanges::entities::order {

class OrderType {
public:
    enum class Kind : std::uint8_t {
        Market = 0,
        Limit = 1,
        StopMarket = 2,
        StopLimit = 3,
        LimitMaker = 4,
        BlockTrade = 5,
        BlockTradeLimit = 6,
    };

    constexpr OrderType() noexcept = default;

    static constexpr OrderType market() noexcept { return OrderType(Kind::Market); }
    static constexpr OrderType limit() noexcept { return OrderType(Kind::Limit); }
    static constexpr OrderType limit_maker() noexcept { return OrderType(Kind::LimitMaker); }
    static constexpr OrderType block_trade() noexcept { return OrderType(Kind::BlockTrade); }
    static constexpr OrderType block_trade_limit() noexcept { return OrderType(Kind::BlockTradeLimit); }
    static constexpr OrderType stop_market(Direction trigger_direction, double trigger_price) noexcept {
        return OrderType(Kind::StopMarket, trigger_direction, trigger_price);
    }
    static constexpr OrderType stop_limit(Direction trigger_direction, double trigger_price) noexcept {
        return OrderType(Kind::StopLimit, trigger_direction, trigger_price);
    }
    // A kind without trigger; nullopt for the stop kinds, which need one.
    static constexpr std::optional<OrderType> plain(Kind kind) noexcept {
        if (kind == Kind::StopMarket || kind == Kind::StopLimit)
            return std::nullopt;
        return OrderType(kind);
    }

    constexpr Kind kind() const noexcept { return kind_; }
    constexpr bool is_stop() const noexcept { return kind_ == Kind::StopMarket || kind_ == Kind::StopLimit; }
    // Meaningful for the stop kinds only.
    constexpr Direction trigger_direction() const noexcept { return trigger_direction_; }
    constexpr double trigger_price() const noexcept { return trigger_price_; }

    // Same kind and, for stops, same direction and a trigger price that
    // compares equal as a float (NaN never does, 0 equals -0).
    friend constexpr bool operator==(const OrderType& a, const OrderType& b) noexcept {
        if (a.kind_ != b.kind_)
            return false;
        if (!a.is_stop())
            return true;
        return a.trigger_direction_ == b.trigger_direction_ && a.trigger_price_ == b.trigger_price_;
    }

private:
    constexpr explicit OrderType(Kind kind, Direction direction = Direction::Up, double price = 0.0) noexcept
        : kind_(kind), trigger_direction_(direction), trigger_price_(price) {}

    Kind kind_ = Kind::Market;
    Direction trigger_direction_ = Direction::Up;
    double trigger_price_ = 0.0;
};

// "Market", "Limit", "StopMarket", "StopLimit", "LimitMaker", "BlockTrade", "BlockTradeLimit".
std::string_view to_string(OrderType::Kind kind) noexcept;
inline std::string_view to_string(const OrderType& type) noexcept { return to_string(type.kind()); }
// The kind's name, or StopMarket { trigger_direction: Up, trigger_price: 100.0 }.
std::string debug_string(const OrderType& type);

// The order type as the venue's requests spell it.
std::string to_exchange_format(const OrderType& type, Exchange exchange);

// The seven kind names in order, as the reader lists them when it refuses one.
std::span<const std::string_view> order_type_variant_names() noexcept;
// The kind a reader name stands for ("STOP_MARKET", "post_only", ...).
std::optional<OrderType::Kind> order_type_kind_from_name(std::string_view name) noexcept;

inline std::ostream& operator<<(std::ostream& os, const OrderType& type) { return os << debug_string(type); }

} // namespace vx_core::domain::exchanges::entities::order

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::order::OrderType>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::order::OrderType> {};

// JSON: "Market" for the kinds without trigger; the stops as
// {"StopMarket":{"trigger_direction":"Up","trigger_price":100.0}}.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::order::OrderType> {
    static bool read(Reader& r, vx_core::domain::exchanges::entities::order::OrderType& out);
    static void write(Writer& w, const vx_core::domain::exchanges::entities::order::OrderType& value);
};
