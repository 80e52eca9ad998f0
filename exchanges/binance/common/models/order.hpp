#pragma once

// What Binance's order replies share across markets: the field codecs of
// the fields every order record carries, and the conversion of a record
// into a unified order that keeps it as orig.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::binance::models {

// A futures order's "type": besides what the unified order type reads, the
// plain names Binance gives conditional orders ("STOP_MARKET",
// "TAKE_PROFIT_MARKET", "TRAILING_STOP_MARKET" as stop-market, "STOP" and
// "TAKE_PROFIT" as stop-limit), whose trigger comes from the record's stop
// price (with_trigger), and "LIQUIDATION" (the exchange's order closing a
// position, in order pushes) as market.
struct FuturesOrderType {
    static bool read(vx_core::json::Reader& r, vx_core::domain::exchanges::entities::order::OrderType& out);
};

// A spot or cross-margin order's "type": STOP_LOSS and TAKE_PROFIT as
// stop-market, STOP_LOSS_LIMIT and TAKE_PROFIT_LIMIT as stop-limit,
// LIMIT_MAKER as limit-maker, besides what the unified order type reads. The
// direction is a buy's (a stop-loss waits for the price to rise, a
// take-profit for it to fall) and the trigger 0 until spot_trigger sets them
// from the record's side and stop price.
struct SpotOrderType {
    static bool read(vx_core::json::Reader& r, vx_core::domain::exchanges::entities::order::OrderType& out);
};

// A futures order's "timeInForce": GTD (good till a date) and GTE_GTC (a
// conditional order's, good while its position lasts) rest like GTC until
// they end, and read as GTC; RPI (a retail-price-improvement order, which
// only makes) as post-only; other words as the unified time in force reads
// them, and a word it does not know as UNKNOWN.
// https://developers.binance.com/docs/derivatives/usds-margined-futures/common-definition
struct FuturesTimeInForce {
    static bool read(vx_core::json::Reader& r, vx_core::domain::exchanges::entities::order::TimeInForce& out);
};

// A stop kind with the record's stop price as its trigger, upward for a buy
// stop or a sell take-profit, downward otherwise; other kinds unchanged.
vx_core::domain::exchanges::entities::order::OrderType with_trigger(
    vx_core::domain::exchanges::entities::order::OrderType type, std::string_view orig_type,
    vx_core::domain::exchanges::entities::order::OrderSide side, std::string_view stop_price);

// A spot stop kind read by SpotOrderType (trigger 0), turned for a sell and
// given the record's stop price as its trigger; other kinds, and stops whose
// trigger is set already, unchanged.
vx_core::domain::exchanges::entities::order::OrderType spot_trigger(
    vx_core::domain::exchanges::entities::order::OrderType type,
    vx_core::domain::exchanges::entities::order::OrderSide side, std::string_view stop_price);
vx_core::domain::exchanges::entities::order::OrderType spot_trigger(
    vx_core::domain::exchanges::entities::order::OrderType type,
    vx_core::domain::exchanges::entities::order::OrderSide side, double stop_price);

// Binance tells a spot or margin stop's trigger only by the order starting
// to work ("w" / isWorking) or trading; its status stays NEW until it
// fills. The books see a stop as the futures markets tell theirs: one that
// has not worked is Untriggered while NEW and keeps its stop type; one that
// worked is Triggered while NEW and, its fills and end too, the market
// (STOP_LOSS, TAKE_PROFIT) or limit order it became. Other kinds unchanged.
struct SpotStopStep {
    vx_core::domain::exchanges::entities::order::OrderType type;
    vx_core::domain::exchanges::entities::order::OrderStatus status;
};
SpotStopStep spot_stop_step(vx_core::domain::exchanges::entities::order::OrderType type,
                            vx_core::domain::exchanges::entities::order::OrderStatus status, bool worked);

// cummulativeQuoteQty / executedQty of a spot or margin record, none while
// nothing has executed or a text is no number.
std::optional<double> spot_average_price(std::string_view quote, std::string_view executed);

// The unified order of a reply record: Binance's order id in digits, the
// given client order id, the symbol as Binance spells it, and the record
// itself as orig (a spot or margin record of price 0 takes its average
// execution price). Nothing is taken from the request. Spot records name the
// quantity orig_quantity, futures records orig_qty, option records quantity;
// derivatives records carry the reduce-only flag.
template <typename R>
vx_core::domain::exchanges::entities::order::UnifiedOrder<R> to_unified_order(
    R record, vx_core::domain::exchanges::entities::Exchange exchange, std::string client_order_id) {
    if constexpr (requires { record.stop_price.size(); record.orig_type.size(); })
        record.order_type = with_trigger(record.order_type, record.orig_type, record.side, record.stop_price);
    else if constexpr (requires { record.stop_price.size(); })
        record.order_type = spot_trigger(record.order_type, record.side, record.stop_price);
    else if constexpr (requires { record.stop_price.value_or(""); })
        record.order_type = spot_trigger(record.order_type, record.side, record.stop_price.value_or(""));
    vx_core::domain::exchanges::entities::order::UnifiedOrder<R> order;
    order.exchange_order_id.value = std::to_string(record.order_id);
    order.client_order_id.value = std::move(client_order_id);
    order.symbol = record.symbol;
    order.time_in_force = record.time_in_force;
    order.side = record.side;
    order.order_type = record.order_type;
    order.exchange = exchange;
    order.price = record.price;
    // A spot or margin MARKET order's record has price 0: its price is what
    // it executed at, cummulativeQuoteQty / executedQty.
    if constexpr (requires { record.cummulative_quote_quantity.size(); record.executed_quantity.size(); }) {
        if (record.price == 0.0) {
            if (const auto average = spot_average_price(record.cummulative_quote_quantity, record.executed_quantity))
                order.price = *average;
        }
    }
    if constexpr (requires { record.orig_qty; })
        order.quantity = record.orig_qty;
    else if constexpr (requires { record.orig_quantity; })
        order.quantity = record.orig_quantity;
    else
        order.quantity = record.quantity;
    if constexpr (requires { record.reduce_only; })
        order.is_reduce_only = record.reduce_only;
    order.orig = std::move(record);
    return order;
}

template <typename R>
vx_core::domain::exchanges::entities::order::UnifiedOrder<R> to_unified_futures_order(
    R record, vx_core::domain::exchanges::entities::Exchange exchange) {
    std::string client_order_id = record.client_order_id;
    return to_unified_order(std::move(record), exchange, std::move(client_order_id));
}

namespace fields {
// The snake-case name read and written, Binance's camel-case key read too.
template <typename T, typename M>
constexpr auto named(std::string_view name, std::string_view key, M T::*member) {
    return vx_core::json::field(name, member).alias(key);
}
template <typename T>
constexpr auto price(double T::*member) {
    return kit::text_number("price", member);
}
// The futures records' name of the same field.
template <typename T>
constexpr auto orig_qty(double T::*member) {
    return kit::text_number("orig_qty", member).alias("origQty");
}
template <typename T>
constexpr auto futures_order_type(vx_core::domain::exchanges::entities::order::OrderType T::*member) {
    return vx_core::json::field("order_type", member).alias("type").template read_with<FuturesOrderType>();
}
template <typename T>
constexpr auto futures_time_in_force(vx_core::domain::exchanges::entities::order::TimeInForce T::*member) {
    return vx_core::json::field("time_in_force", member).alias("timeInForce").template read_with<FuturesTimeInForce>();
}
template <typename T>
constexpr auto spot_order_type(vx_core::domain::exchanges::entities::order::OrderType T::*member) {
    return vx_core::json::field("order_type", member).alias("type").template read_with<SpotOrderType>();
}
template <typename T>
constexpr auto orig_quantity(double T::*member) {
    return kit::text_number("orig_quantity", member).alias("origQty");
}
} // namespace fields

} // namespace vx_exchanges::binance::models
