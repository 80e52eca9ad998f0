#pragma once

// One order as Binance's order query answers it (GET /api/v3/order,
// /sapi/v1/margin/order, /fapi/v1/order, /dapi/v1/order, /eapi/v1/order),
// read into the unified order update the market's order stream gives for
// the same state: what a trader applies after its stream was down, once.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints#query-order-user_data
// https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Query-Order

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "binance/common/models/order.hpp"
#include "kit/text_params.hpp"
#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::binance::models {

// A time Binance gives in milliseconds, or "time out of range: {} ms".
std::expected<vx_core::utils::time::UtcDateTime, vx_core::utils::Error> time_of(std::uint64_t millis);

// A record's status word: Binance's order statuses (spot, futures and
// options spellings), EXPIRED_IN_MATCH (expired by self-trade prevention)
// as cancelled; any other word fails with its text.
std::expected<vx_core::domain::exchanges::entities::order::OrderStatus, vx_core::utils::Error> order_status_of(
    std::string_view word);

// A status read by order_status_of, as a record's field codec: the order
// pushes of the futures streams end an order with EXPIRED_IN_MATCH too.
struct VenueOrderStatus {
    static bool read(vx_core::json::Reader& r, vx_core::domain::exchanges::entities::order::OrderStatus& out);
};

// The update itself, or an error naming the field whose number makes no
// sense (not finite, negative, filled beyond the size): such an answer is
// not applied.
std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate, vx_core::utils::Error> sensible(
    vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update);

// The price of an order update: once something has filled, what it traded
// at (its last fill's price where the record names one, else the average),
// the order's own price before, or where the record names neither. A
// market order's own price is 0, and a limit order may fill better than its
// limit: a fill is never booked at the order's price while an executed one
// is known. Only zero means a price is not told: a NaN or negative one is
// taken as it is, for the record's checks to refuse, never replaced by
// another.
double fill_price(double filled, double last_fill, double average, double own);

// What a query record says besides the unified order's fields.
struct OrderFacts {
    std::string_view status;
    std::string_view executed; // the filled quantity as text
    double average_price = 0;  // 0 where the record has none
    std::uint64_t created = 0; // ms
    std::uint64_t updated = 0; // ms
    bool hedge_mode = false;
};

// The update of `order` (a unified order read from a query record) with
// the record's facts: the price is the average fill price once something
// has filled, else the order's (fill_price); the remaining size what is not
// filled. A status, quantity or time that cannot be read fails, and so
// does an update that makes no sense.
std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate, vx_core::utils::Error> order_update(
    const vx_core::domain::exchanges::entities::order::UnifiedOrder<std::monostate>& order,
    vx_core::domain::exchanges::entities::CurrencyPair pair, const OrderFacts& facts);

// The update of a query record R of any market: spot and cross-margin
// records (executedQty, time), futures records (avgPrice, positionSide) and
// option records (quantity, createTime; always both sides).
template <typename R>
std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate, vx_core::utils::Error> order_update_of(
    R record, vx_core::domain::exchanges::entities::Exchange exchange,
    vx_core::domain::exchanges::entities::CurrencyPair pair) {
    namespace ent = vx_core::domain::exchanges::entities;
    OrderFacts facts;
    std::string executed;
    std::string status = record.status;
    if constexpr (requires { record.executed_qty; })
        executed = record.executed_qty;
    else
        executed = record.executed_quantity;
    if constexpr (requires { record.avg_price.size(); }) {
        // Blank where nothing has filled yet.
        const auto average = record.avg_price.empty() ? std::expected<double, std::string>(0.0)
                                                      : kit::parse_f64(record.avg_price);
        if (!average)
            return std::unexpected(vx_core::utils::Error("Unable to read avgPrice \"" + record.avg_price + "\""));
        facts.average_price = *average;
    } else if constexpr (requires { record.avg_price; }) {
        facts.average_price = record.avg_price;
    }
    if constexpr (requires { record.create_time; }) {
        facts.created = record.create_time;
        facts.hedge_mode = true; // options: every order stands on its own side
    } else {
        facts.created = record.time;
    }
    facts.updated = record.update_time;
    if constexpr (requires { record.position_side.size(); })
        facts.hedge_mode = !record.position_side.empty() && record.position_side != "BOTH";
    bool working = false;
    if constexpr (requires { record.is_working; })
        working = record.is_working;
    std::string client_order_id = record.client_order_id;
    auto unified = to_unified_order(std::move(record), exchange, std::move(client_order_id));
    ent::order::UnifiedOrder<std::monostate> order;
    order.exchange_order_id = std::move(unified.exchange_order_id);
    order.client_order_id = std::move(unified.client_order_id);
    order.symbol = std::move(unified.symbol);
    order.time_in_force = unified.time_in_force;
    order.side = unified.side;
    order.order_type = unified.order_type;
    order.exchange = exchange;
    order.price = unified.price;
    order.quantity = unified.quantity;
    order.is_reduce_only = unified.is_reduce_only;
    facts.status = status;
    facts.executed = executed;
    auto update = order_update(order, std::move(pair), facts);
    // Spot and margin records: a stop as the stream tells it (spot_stop_step).
    if constexpr (requires { record.is_working; }) {
        if (update) {
            const auto step = spot_stop_step(update->order_type, update->status, working || update->filled_size > 0.0);
            update->order_type = step.type;
            update->status = step.status;
        }
    }
    return update;
}

// A USD-M conditional order of the Algo Order API, as its query record or
// its ALGO_UPDATE push tells it, with what its order in the matching engine
// has filled once triggered.
// https://developers.binance.com/docs/derivatives/usds-margined-futures/user-data-streams/Event-Algo-Order-Update
struct AlgoState {
    std::uint64_t algo_id = 0;
    std::string_view client_algo_id;
    std::string_view order_type; // STOP_MARKET, TAKE_PROFIT, ...
    vx_core::domain::exchanges::entities::order::OrderSide side =
        vx_core::domain::exchanges::entities::order::OrderSide::Buy;
    std::string_view position_side;
    vx_core::domain::exchanges::entities::order::TimeInForce time_in_force =
        vx_core::domain::exchanges::entities::order::TimeInForce::GTC;
    double quantity = 0; // 0 for an order that closes the position
    std::string_view algo_status;
    std::string_view trigger_price;
    double price = 0;
    double executed = 0;      // in the matching engine
    double average_price = 0; // in the matching engine
    bool reduce_only = false;
    std::uint64_t created = 0; // ms
    std::uint64_t updated = 0; // ms
};

// The fields a conditional order's query record and its push share, by
// name; what its order in the matching engine filled and the times are the
// caller's.
template <typename R>
AlgoState algo_state_of(const R& algo) {
    AlgoState state;
    state.algo_id = algo.algo_id;
    state.client_algo_id = algo.client_algo_id;
    state.order_type = algo.order_type;
    state.side = algo.side;
    state.position_side = algo.position_side;
    state.time_in_force = algo.time_in_force;
    state.quantity = algo.quantity;
    state.algo_status = algo.algo_status;
    state.trigger_price = algo.trigger_price;
    state.price = algo.price;
    state.reduce_only = algo.reduce_only;
    return state;
}

// The update of a conditional order, keyed by its algo id and client algo
// id (what its placement answered): NEW is untriggered; TRIGGERING and
// TRIGGERED are triggered, partly or wholly filled as the matching engine
// has filled it; FINISHED is filled, or cancelled with what was filled;
// CANCELED and EXPIRED are cancelled, REJECTED rejected. An order that
// closes the position has the filled quantity as its size.
std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate, vx_core::utils::Error> algo_update(
    const AlgoState& algo, vx_core::domain::exchanges::entities::CurrencyPair pair,
    vx_core::domain::exchanges::entities::Exchange exchange);

} // namespace vx_exchanges::binance::models
