#include "binance/common/derivatives_rest.hpp"

namespace vx_exchanges::binance::rest {

// POST /fapi/v1/order, POST /dapi/v1/order
void put_futures_order_kind(kit::Query& params, const ent::order::OrderRequest& request, ent::Exchange exchange) {
    params["side"] = std::string(ent::order::to_exchange_format(request.side, exchange));
    const auto& type = request.order_type;
    if (type.is_stop()) {
        // A buy's stop waits for the price to rise, a sell's to fall; the
        // other way round it is a take-profit, or Binance would trigger it at once.
        const bool stop =
            (request.side == ent::order::OrderSide::Buy) == (type.trigger_direction() == ent::order::Direction::Up);
        const bool market = type.kind() == ent::order::OrderType::Kind::StopMarket;
        params["type"] = stop ? (market ? "STOP_MARKET" : "STOP") : (market ? "TAKE_PROFIT_MARKET" : "TAKE_PROFIT");
        return;
    }
    params["type"] = ent::order::to_exchange_format(type, exchange);
}

void put_limit_terms(kit::Query& params, const ent::order::OrderRequest& request, ent::Exchange exchange) {
    params["price"] = number_text(request.price);
    const auto tif = request.post_only ? ent::order::TimeInForce::PostOnly : request.time_in_force;
    params["timeInForce"] = std::string(ent::order::to_exchange_format(tif, exchange));
}

void put_futures_extras(kit::Query& params, const ent::order::OrderRequest& request) {
    // Binance answers ACK unless asked: for a market order the order as it
    // was accepted, where RESULT waits for its final state.
    params["newOrderRespType"] = "RESULT";
    if (!request.extra_params)
        return;
    for (const auto& [key, value] : *request.extra_params) {
        for (const std::string_view allowed : kFuturesOrderExtraKeys) {
            if (key == allowed)
                params[key] = value;
        }
    }
}

} // namespace vx_exchanges::binance::rest
