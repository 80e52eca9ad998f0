#pragma once

// The records of Binance's options user-data stream: order updates
// ("ORDER_TRADE_UPDATE", a list of orders under "o") and the account's
// events (today "ACCOUNT_UPDATE" with the account's equity and
// "BALANCE_POSITION_UPDATE" with the balances and positions that changed;
// formerly one "ACCOUNT_UPDATE" with balances, greeks and positions), and
// the unified form of an order update. An order names its option by the venue's symbol; the
// unified pair is the underlying and "<yymmdd>-<strike>-<C|P>".
// https://developers.binance.com/docs/derivatives/option/user-data-streams

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "binance/common/ws/models.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::binance::option::ws::private_::models {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::utils::Error;

namespace detail {
using binance::ws::models::detail::both;
using binance::ws::models::detail::both_text;
// A number sent as text, under the short key only.
template <typename T>
constexpr auto text(std::string_view key, double T::*member) {
    return vx_core::json::field(key, member).template read_with<&vx_core::utils::deserializer::de_str<double>>();
}
} // namespace detail

// One fill of an order.
struct TradeInfo {
    std::string trade_id;
    double trade_price = 0;
    double trade_qty = 0;
    std::uint64_t trade_time = 0; // milliseconds
    std::string order_mode;
    double order_mode_fee = 0;
};

constexpr auto json_record(vx_core::json::For<TradeInfo>) {
    using T = TradeInfo;
    using detail::both;
    using detail::both_text;
    return vx_core::json::record("TradeInfo", both("trade_id", "t", &T::trade_id),
                                 both_text("trade_price", "p", &T::trade_price),
                                 both_text("trade_qty", "q", &T::trade_qty), both("trade_time", "T", &T::trade_time),
                                 both("order_mode", "m", &T::order_mode),
                                 both_text("order_mode_fee", "f", &T::order_mode_fee));
}

// One order's state, under the stream's short keys only.
struct OrderChangesPayload {
    std::uint64_t created_time = 0;
    std::uint64_t update_time = 0;
    std::string symbol;
    std::string client_order_id;
    std::string order_id;
    double order_price = 0;
    double order_quantity = 0; // negative for a sell
    std::uint64_t stp = 0;
    bool is_reduce_only = false;
    bool is_post_only = false;
    ent::order::OrderStatus order_status = ent::order::OrderStatus::Created;
    double trade_qty = 0; // executed so far
    double trade_volume = 0;
    std::string fee;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    ent::order::OrderType order_type;
    std::optional<std::vector<TradeInfo>> trade_info;
};

constexpr auto json_record(vx_core::json::For<OrderChangesPayload>) {
    namespace json = vx_core::json;
    using T = OrderChangesPayload;
    using detail::text;
    return json::record("OrderChangesPayload", json::field("T", &T::created_time), json::field("t", &T::update_time),
                        json::field("s", &T::symbol), json::field("c", &T::client_order_id),
                        json::field("oid", &T::order_id), text("p", &T::order_price), text("q", &T::order_quantity),
                        json::field("stp", &T::stp), json::field("r", &T::is_reduce_only),
                        json::field("po", &T::is_post_only), json::field("S", &T::order_status),
                        text("e", &T::trade_qty), text("ec", &T::trade_volume), json::field("f", &T::fee),
                        json::field("tif", &T::time_in_force), json::field("oty", &T::order_type),
                        json::field("fi", &T::trade_info));
}

struct OrderChangesResp {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::vector<OrderChangesPayload> payload;
};

constexpr auto json_record(vx_core::json::For<OrderChangesResp>) {
    using T = OrderChangesResp;
    using detail::both;
    return vx_core::json::record("OrderChangesResp", both("event_type", "e", &T::event_type),
                                 both("event_time", "E", &T::event_time), both("payload", "o", &T::payload));
}

// One margin asset's balance.
struct AccountInfoUpdate {
    double asset_balance = 0;
    double position_value = 0;
    double unrealized_pnl = 0;
    std::optional<double> unrealized_pnl_long;
    double maintenance_margin = 0;
    double init_margin = 0;
    std::string margin_asset;
};

constexpr auto json_record(vx_core::json::For<AccountInfoUpdate>) {
    using T = AccountInfoUpdate;
    using detail::both;
    using detail::both_text;
    return vx_core::json::record(
        "AccountInfoUpdate", both_text("asset_balance", "b", &T::asset_balance),
        both_text("position_value", "m", &T::position_value), both_text("unrealized_pnl", "u", &T::unrealized_pnl),
        both("unrealized_pnl_long", "U", &T::unrealized_pnl_long)
            .template read_with<&vx_core::utils::deserializer::string_or_float_opt::deserialize>()
            .or_default(),
        both_text("maintenance_margin", "M", &T::maintenance_margin),
        both_text("init_margin", "i", &T::init_margin), both("margin_asset", "a", &T::margin_asset));
}

// The greeks of one underlying.
struct OptionDataUpdate {
    std::string underlying;
    double delta = 0;
    double theta = 0;
    double gamma = 0;
    double vega = 0;
};

constexpr auto json_record(vx_core::json::For<OptionDataUpdate>) {
    using T = OptionDataUpdate;
    using detail::both;
    return vx_core::json::record("OptionDataUpdate", both("underlying", "ui", &T::underlying),
                                 both("delta", "d", &T::delta), both("theta", "t", &T::theta),
                                 both("gamma", "g", &T::gamma), both("vega", "v", &T::vega));
}

struct PositionInfoUpdate {
    std::string symbol;
    double position_size = 0;
    double remain_position_size = 0;
    double position_value = 0;
    double avg_price = 0;
};

constexpr auto json_record(vx_core::json::For<PositionInfoUpdate>) {
    using T = PositionInfoUpdate;
    using detail::both;
    using detail::both_text;
    return vx_core::json::record("PositionInfoUpdate", both("symbol", "s", &T::symbol),
                                 both_text("position_size", "c", &T::position_size),
                                 both_text("remain_position_size", "r", &T::remain_position_size),
                                 both_text("position_value", "p", &T::position_value),
                                 both_text("avg_price", "a", &T::avg_price));
}

// "ACCOUNT_UPDATE" as Binance formerly sent it: balances, greeks and the
// positions that changed.
// https://developers.binance.com/docs/derivatives/option/user-data-streams/Event-Account-data
struct AccountUpdate {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::vector<AccountInfoUpdate> account_info;
    std::vector<OptionDataUpdate> option_data;
    std::vector<PositionInfoUpdate> positions_info;
    std::uint64_t id = 0;
};

constexpr auto json_record(vx_core::json::For<AccountUpdate>) {
    using T = AccountUpdate;
    using detail::both;
    return vx_core::json::record("AccountUpdate", both("event_type", "e", &T::event_type),
                                 both("event_time", "E", &T::event_time), both("account_info", "B", &T::account_info),
                                 both("option_data", "G", &T::option_data),
                                 both("positions_info", "P", &T::positions_info), both("id", "uid", &T::id));
}

// "ACCOUNT_UPDATE" as Binance sends it today: the account's equity and
// margins in USDT, nothing per position (a periodic push while positions
// are held, so it asks for nothing).
// https://developers.binance.com/docs/derivatives/options-trading/user-data-streams/Event-Account-data
struct AccountEquity {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::uint64_t transaction_time = 0;
    double equity = 0;
    double adjusted_equity = 0;
    double wallet_balance = 0;
    double position_value = 0;
    double unrealized_pnl = 0;
    double initial_margin = 0;
    double maintenance_margin = 0;
};

constexpr auto json_record(vx_core::json::For<AccountEquity>) {
    namespace json = vx_core::json;
    using T = AccountEquity;
    using detail::text;
    return json::record("AccountEquity", json::field("e", &T::event_type), json::field("E", &T::event_time),
                        json::field("T", &T::transaction_time), text("eq", &T::equity),
                        text("aeq", &T::adjusted_equity), text("b", &T::wallet_balance),
                        text("m", &T::position_value), text("u", &T::unrealized_pnl), text("i", &T::initial_margin),
                        text("M", &T::maintenance_margin));
}

// One margin asset's balance in a BALANCE_POSITION_UPDATE.
struct BalanceChange {
    std::string asset;
    double balance = 0;
    std::optional<double> change; // "bc": except profit and commission
};

constexpr auto json_record(vx_core::json::For<BalanceChange>) {
    namespace json = vx_core::json;
    using T = BalanceChange;
    using detail::text;
    return json::record("BalanceChange", json::field("a", &T::asset), text("b", &T::balance),
                        json::field("bc", &T::change)
                            .template read_with<&vx_core::utils::deserializer::string_or_float_opt::deserialize>()
                            .or_default());
}

// One position a BALANCE_POSITION_UPDATE lists: a short's quantity and
// value are negative.
struct PositionChange {
    std::string symbol;
    double quantity = 0;
    double value = 0;
    double average_price = 0;
};

constexpr auto json_record(vx_core::json::For<PositionChange>) {
    namespace json = vx_core::json;
    using T = PositionChange;
    using detail::text;
    return json::record("PositionChange", json::field("s", &T::symbol), text("c", &T::quantity),
                        text("p", &T::value), text("a", &T::average_price));
}

// "BALANCE_POSITION_UPDATE": the balances and positions an account event
// (its reason in "m": ORDER, DEPOSIT, WITHDRAW) changed; only changed
// positions are listed.
// https://developers.binance.com/docs/derivatives/options-trading/user-data-streams/Event-Balance-and-Position-Update
struct BalancePositionUpdate {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::optional<std::uint64_t> transaction_time;
    std::string reason;
    std::vector<BalanceChange> balances;
    std::vector<PositionChange> positions;
};

constexpr auto json_record(vx_core::json::For<BalancePositionUpdate>) {
    namespace json = vx_core::json;
    using T = BalancePositionUpdate;
    return json::record("BalancePositionUpdate", json::field("e", &T::event_type), json::field("E", &T::event_time),
                        json::field("T", &T::transaction_time), json::field("m", &T::reason),
                        json::field("B", &T::balances).or_default(), json::field("P", &T::positions).or_default());
}

// One account event of the stream, read by its kind: today's equity push,
// today's balance and position push, or the former ACCOUNT_UPDATE (which
// listed positions itself).
struct AccountEvent {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::optional<AccountEquity> equity;
    std::optional<BalancePositionUpdate> balance_position;
    std::optional<AccountUpdate> former;

    // Whether the event lists positions, so that they are read again.
    bool lists_positions() const;
};

// The account event of a frame: "BALANCE_POSITION_UPDATE", or
// "ACCOUNT_UPDATE" in today's shape or else the former one (the error is
// today's shape's); another kind fails naming it.
std::expected<AccountEvent, std::string> read_account_event(std::string_view text);

// The first order of the update: its option's unified pair, sizes and times
// (order time "T", update time the event's "E"). Binance signs a sell's
// quantities, so a negative "q" is a sell of |q|; the stream carries no
// position side, so the update counts as hedge mode. Once something has
// filled, the price is what it traded at (its last fill in "fi", else the
// average "ec" / "e"), the order's own before. Fails with "Can not find
// symbol info for symbol {}" for a symbol the map lacks, and for an update
// without orders.
std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const OrderChangesResp& event,
                                                                   const SymbolInfoMap& symbols);

// An update lists one or more orders: each becomes an update of its own, so
// that none is lost.
struct EachOrder {
    std::vector<OrderChangesResp> pass(const OrderChangesResp& event) const;
};

std::string describe(const OrderChangesResp& event);

} // namespace vx_exchanges::binance::option::ws::private_::models
