#pragma once

// The records of Binance's Algo Order API, where both futures markets keep
// their conditional (stop and take-profit) orders: one order (the reply of
// POST .../algoOrder, one element of GET .../openAlgoOrders, GET
// .../algoOrder) and a cancel's reply, read alike on USD-M (/fapi) and
// COIN-M (/dapi). Only what the plain order records need is kept; the keys
// the docs show only on some replies ("icebergQuantity", the trailing and
// TP/SL fields) are skipped.
// https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/New-Algo-Order
// https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Query-Algo-Order

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "binance/common/models/order.hpp"
#include "binance/common/models/order_state.hpp"
#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"

namespace vx_exchanges::binance::models {

namespace algo_ent = vx_core::domain::exchanges::entities;

struct AlgoOrder {
    std::uint64_t algo_id = 0;
    std::string client_algo_id;
    std::string order_type; // STOP_MARKET, TAKE_PROFIT_MARKET, STOP, TAKE_PROFIT, TRAILING_STOP_MARKET
    std::string symbol;
    algo_ent::order::OrderSide side = algo_ent::order::OrderSide::Buy;
    std::string position_side;
    algo_ent::order::TimeInForce time_in_force = algo_ent::order::TimeInForce::GTC;
    double quantity = 0;
    std::string algo_status;
    std::string trigger_price;
    double price = 0;
    std::string working_type;
    bool close_position = false;
    bool price_protect = false;
    bool reduce_only = false;
    std::uint64_t create_time = 0;
    std::uint64_t update_time = 0;
    // Its order in the matching engine once triggered; "" before.
    std::string actual_order_id;
};

constexpr auto json_record(vx_core::json::For<AlgoOrder>) {
    namespace json = vx_core::json;
    using T = AlgoOrder;
    return json::record(
        "AlgoOrder", kit::text_u64("algoId", &T::algo_id), json::field("clientAlgoId", &T::client_algo_id),
        json::field("orderType", &T::order_type), json::field("symbol", &T::symbol), json::field("side", &T::side),
        json::field("positionSide", &T::position_side).or_default(),
        json::field("timeInForce", &T::time_in_force).read_with<FuturesTimeInForce>().or_default(),
        kit::text_number("quantity", &T::quantity).or_default(), json::field("algoStatus", &T::algo_status),
        json::field("triggerPrice", &T::trigger_price).or_default(), kit::text_number("price", &T::price).or_default(),
        json::field("workingType", &T::working_type).or_default(),
        json::field("closePosition", &T::close_position).or_default(),
        json::field("priceProtect", &T::price_protect).or_default(),
        json::field("reduceOnly", &T::reduce_only).or_default(), json::field("createTime", &T::create_time).or_default(),
        json::field("updateTime", &T::update_time).or_default(),
        json::field("actualOrderId", &T::actual_order_id).or_default());
}

// The reply of DELETE .../algoOrder: the ids and a done code.
struct AlgoCancel {
    std::uint64_t algo_id = 0;
    std::string client_algo_id;
};

constexpr auto json_record(vx_core::json::For<AlgoCancel>) {
    namespace json = vx_core::json;
    using T = AlgoCancel;
    return json::record("AlgoCancel", kit::text_u64("algoId", &T::algo_id),
                        json::field("clientAlgoId", &T::client_algo_id).or_default());
}

// The trigger type the record reader gives a conditional order's type name.
algo_ent::order::OrderType algo_order_type(std::string_view name);

// A conditional order as the order record R of the plain order endpoints:
// the algo id as the order id, the client algo id as the client order id,
// the algo status as the status, the trigger as the stop price and the
// order type as both the type and the original type.
template <typename R>
R from_algo(const AlgoOrder& algo) {
    R record;
    record.client_order_id = algo.client_algo_id;
    record.executed_qty = "0";
    record.order_id = algo.algo_id;
    record.orig_qty = algo.quantity;
    record.price = algo.price;
    record.reduce_only = algo.reduce_only;
    record.side = algo.side;
    record.position_side = algo.position_side;
    record.status = algo.algo_status;
    record.stop_price = algo.trigger_price;
    record.close_position = algo.close_position;
    record.symbol = algo.symbol;
    record.time_in_force = algo.time_in_force;
    record.order_type = algo_order_type(algo.order_type);
    record.orig_type = algo.order_type;
    record.update_time = algo.update_time;
    record.working_type = algo.working_type;
    record.price_protect = algo.price_protect;
    if constexpr (requires { record.time; })
        record.time = algo.create_time;
    return record;
}

// A cancelled conditional order as the cancel record R: its ids, the symbol
// it was asked for and the status CANCELED; the reply carries nothing else.
template <typename R>
R from_algo_cancel(const AlgoCancel& cancel, std::string symbol) {
    R record;
    record.client_order_id = cancel.client_algo_id;
    record.order_id = cancel.algo_id;
    record.status = "CANCELED";
    record.symbol = std::move(symbol);
    return record;
}

// The state of a conditional order (GET .../algoOrder), with what its order
// in the matching engine has filled and at what average price.
std::expected<algo_ent::market::UnifiedOrderUpdate, vx_core::utils::Error> algo_state(
    const AlgoOrder& algo, double executed, double average, algo_ent::CurrencyPair pair, algo_ent::Exchange exchange);

} // namespace vx_exchanges::binance::models
