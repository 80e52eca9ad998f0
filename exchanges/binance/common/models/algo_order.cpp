#include "binance/common/models/algo_order.hpp"

namespace vx_exchanges::binance::models {

algo_ent::order::OrderType algo_order_type(std::string_view name) {
    const bool limit = name == "STOP" || name == "TAKE_PROFIT";
    return limit ? algo_ent::order::OrderType::stop_limit(algo_ent::order::Direction::Up, 0)
                 : algo_ent::order::OrderType::stop_market(algo_ent::order::Direction::Up, 0);
}

std::expected<algo_ent::market::UnifiedOrderUpdate, vx_core::utils::Error> algo_state(
    const AlgoOrder& algo, double executed, double average, algo_ent::CurrencyPair pair, algo_ent::Exchange exchange) {
    auto state = algo_state_of(algo);
    state.executed = executed;
    state.average_price = average;
    state.created = algo.create_time;
    state.updated = algo.update_time;
    auto update = algo_update(state, std::move(pair), exchange);
    if (!update)
        return std::unexpected(std::move(update.error()));
    return sensible(std::move(*update));
}

} // namespace vx_exchanges::binance::models
