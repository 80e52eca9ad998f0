#pragma once

// What Binance's USD-M and COIN-M futures report about positions: one entry
// of the REST position-risk reply, with its conversion into a unified
// position, and the account-update event of the user-data stream with its
// balances and positions (long names or the stream's short keys).
// https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Position-Information-V2
// https://developers.binance.com/docs/derivatives/usds-margined-futures/user-data-streams/Event-Balance-and-Position-Update

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/enum.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::binance::models {

enum class EventPositionSide : std::uint8_t { Both = 0, Long = 1, Short = 2 };

constexpr auto json_enum(vx_core::json::For<EventPositionSide>) {
    namespace json = vx_core::json;
    return json::enum_names(json::named(EventPositionSide::Both, "BOTH"), json::named(EventPositionSide::Long, "LONG"),
                            json::named(EventPositionSide::Short, "SHORT"));
}

struct PositionRisk {
    double entry_price = 0;
    std::string margin_type;
    bool is_auto_add_margin = false;
    double isolated_margin = 0;
    std::string leverage;
    double liquidation_price = 0;
    double mark_price = 0;
    std::optional<double> max_notional_value;
    double position_amount = 0;
    std::string symbol;
    double unrealized_profit = 0;
    EventPositionSide position_side = EventPositionSide::Both;
    std::optional<double> notional;
    std::optional<double> isolated_wallet;
    std::uint64_t update_time = 0;
};

struct EventBalance {
    std::string asset;
    double wallet_balance = 0;
    double cross_wallet_balance = 0;
    double balance_change = 0;
};

struct EventPosition {
    std::string symbol;
    double position_amount = 0;
    double entry_price = 0;
    double accumulated_realized = 0;
    double unrealized_pnl = 0;
    std::string margin_type;
    double isolated_wallet = 0;
    EventPositionSide position_side = EventPositionSide::Both;
};

struct AccountUpdateDataEvent {
    std::string reason;
    std::vector<EventBalance> balances;
    std::vector<EventPosition> positions;
};

struct AccountUpdateEvent {
    std::string event_type;
    std::uint64_t event_time = 0;
    AccountUpdateDataEvent data;
};

namespace detail {
template <typename T>
constexpr auto float_text(std::string_view key, double T::*member) {
    return vx_core::json::field(key, member).template read_with<&vx_core::utils::deserializer::de_str<double>>();
}
template <typename T>
constexpr auto optional_float(std::string_view key, std::optional<double> T::*member) {
    return vx_core::json::field(key, member)
        .template read_with<&vx_core::utils::deserializer::string_or_float_opt::deserialize>()
        .or_default();
}
} // namespace detail

constexpr auto json_record(vx_core::json::For<PositionRisk>) {
    namespace json = vx_core::json;
    using T = PositionRisk;
    return json::record(
        "PositionRisk", detail::float_text("entryPrice", &T::entry_price), json::field("marginType", &T::margin_type),
        json::field("isAutoAddMargin", &T::is_auto_add_margin)
            .read_with<&vx_core::utils::deserializer::de_str<bool>>(),
        detail::float_text("isolatedMargin", &T::isolated_margin), json::field("leverage", &T::leverage),
        detail::float_text("liquidationPrice", &T::liquidation_price), detail::float_text("markPrice", &T::mark_price),
        detail::optional_float("maxNotionalValue", &T::max_notional_value),
        detail::float_text("positionAmount", &T::position_amount).alias("positionAmt"),
        json::field("symbol", &T::symbol),
        detail::float_text("unrealizedProfit", &T::unrealized_profit).alias("unRealizedProfit"),
        json::field("positionSide", &T::position_side), detail::optional_float("notional", &T::notional),
        detail::optional_float("isolatedWallet", &T::isolated_wallet), json::field("updateTime", &T::update_time));
}

constexpr auto json_record(vx_core::json::For<EventBalance>) {
    namespace json = vx_core::json;
    using T = EventBalance;
    return json::record("EventBalance", json::field("asset", &T::asset).alias("a"),
                        detail::float_text("walletBalance", &T::wallet_balance).alias("wb"),
                        detail::float_text("crossWalletBalance", &T::cross_wallet_balance).alias("cw"),
                        detail::float_text("balanceChange", &T::balance_change).alias("bc"));
}

constexpr auto json_record(vx_core::json::For<EventPosition>) {
    namespace json = vx_core::json;
    using T = EventPosition;
    return json::record("EventPosition", json::field("symbol", &T::symbol).alias("s"),
                        detail::float_text("positionAmount", &T::position_amount).alias("pa"),
                        detail::float_text("entryPrice", &T::entry_price).alias("ep"),
                        detail::float_text("accumulatedRealized", &T::accumulated_realized).alias("cr"),
                        detail::float_text("unrealizedPnl", &T::unrealized_pnl).alias("up"),
                        json::field("marginType", &T::margin_type).alias("mt"),
                        detail::float_text("isolatedWallet", &T::isolated_wallet).alias("iw"),
                        json::field("positionSide", &T::position_side).alias("ps"));
}

constexpr auto json_record(vx_core::json::For<AccountUpdateDataEvent>) {
    namespace json = vx_core::json;
    using T = AccountUpdateDataEvent;
    return json::record("AccountUpdateDataEvent", json::field("reason", &T::reason).alias("m"),
                        json::field("balances", &T::balances).alias("B"),
                        json::field("positions", &T::positions).alias("P"));
}

constexpr auto json_record(vx_core::json::For<AccountUpdateEvent>) {
    namespace json = vx_core::json;
    using T = AccountUpdateEvent;
    return json::record("AccountUpdateEvent", json::field("eventType", &T::event_type).alias("e"),
                        json::field("eventTime", &T::event_time).alias("E"), json::field("data", &T::data).alias("a"));
}

// The side of a position of that amount: Closed for 0; LONG and SHORT are
// the hedge sides whatever the sign; BOTH goes by the sign ("Unable to
// determine position side" for NaN).
std::expected<vx_core::domain::exchanges::entities::position::PositionSide, vx_core::utils::Error> position_side(
    double amount, EventPositionSide side);

// The position of the pair found under the record's symbol ("Symbol {} not
// found"): the side from BOTH and the amount's sign, or from LONG and SHORT
// whatever the sign (Closed for an amount of 0); the margin mode from
// "cross" or "isolated" exactly; the initial margin |amount| x entry price
// / leverage.
std::expected<vx_core::domain::exchanges::entities::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const PositionRisk& risk, vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols);

} // namespace vx_exchanges::binance::models
