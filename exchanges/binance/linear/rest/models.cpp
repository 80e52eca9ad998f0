#include "binance/linear/rest/models.hpp"

#include <limits>


namespace vx_exchanges::binance::linear::rest::models {

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const SymbolInfoResult& result) {
    namespace futures = binance::models::futures;
    vx_core::domain::exchanges::SymbolInfoMap out;
    out.reserve(result.symbols.size());
    for (const SymbolData& data : result.symbols) {
        const futures::FilterSummary filters = futures::summarize(data.symbol_filters);
        const futures::Amounts amounts{std::numeric_limits<double>::max(),
                                       filters.min_notional ? filters.min_notional->notional : 1.0, std::nullopt};
        auto info = futures::contract_info(filters, data.base_asset, data.quote_asset, ent::Exchange::BinanceLinear,
                                           amounts);
        if (!info)
            return std::unexpected(std::move(info.error()));
        out.insert_or_assign(data.symbol, std::move(*info));
    }
    return out;
}

namespace {

// The trigger type the record reader gives a conditional order's type name.
ent::order::OrderType algo_type(std::string_view name) {
    const bool limit = name == "STOP" || name == "TAKE_PROFIT";
    return limit ? ent::order::OrderType::stop_limit(ent::order::Direction::Up, 0)
                 : ent::order::OrderType::stop_market(ent::order::Direction::Up, 0);
}

} // namespace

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
    record.order_type = algo_type(algo.order_type);
    record.orig_type = algo.order_type;
    record.update_time = algo.update_time;
    record.working_type = algo.working_type;
    record.price_protect = algo.price_protect;
    if constexpr (requires { record.time; })
        record.time = algo.create_time;
    return record;
}

template CreateOrderResult from_algo<CreateOrderResult>(const AlgoOrder&);
template GetOrderResult from_algo<GetOrderResult>(const AlgoOrder&);

CancelOrderResult from_algo_cancel(const AlgoCancel& cancel, std::string symbol) {
    CancelOrderResult record;
    record.client_order_id = cancel.client_algo_id;
    record.order_id = cancel.algo_id;
    record.status = "CANCELED";
    record.symbol = std::move(symbol);
    return record;
}

std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> algo_state(const AlgoOrder& algo,
                                                                               double executed, double average,
                                                                               ent::CurrencyPair pair) {
    auto state = binance::models::algo_state_of(algo);
    state.executed = executed;
    state.average_price = average;
    state.created = algo.create_time;
    state.updated = algo.update_time;
    auto update = binance::models::algo_update(state, std::move(pair), ent::Exchange::BinanceLinear);
    if (!update)
        return std::unexpected(std::move(update.error()));
    return binance::models::sensible(std::move(*update));
}

} // namespace vx_exchanges::binance::linear::rest::models
