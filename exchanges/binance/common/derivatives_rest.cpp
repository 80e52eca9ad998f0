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

void put_position_terms(kit::Query& params, const ent::order::OrderRequest& request, OneWaySide one_way) {
    if (request.hedge_mode) {
        // A reduce-only order closes the other side.
        const bool buy = request.side == ent::order::OrderSide::Buy;
        params["positionSide"] = buy != request.reduce_only ? "LONG" : "SHORT";
        return;
    }
    if (request.reduce_only)
        params["reduceOnly"] = "true";
    if (one_way == OneWaySide::Named)
        params["positionSide"] = "BOTH";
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

// POST /fapi/v1/algoOrder, POST /dapi/v1/algoOrder
void put_algo_terms(kit::Query& params, const ent::order::OrderRequest& request) {
    params["algoType"] = "CONDITIONAL";
    params["triggerPrice"] = number_text(request.order_type.trigger_price());
    // The Algo Order API's names of a trigger given among the extra parameters and of the trailing activation.
    if (const auto it = params.find("stopPrice"); it != params.end()) {
        params["triggerPrice"] = it->second;
        params.erase(it);
    }
    if (const auto it = params.find("activationPrice"); it != params.end()) {
        params["activatePrice"] = it->second;
        params.erase(it);
    }
}

kit::Body acknowledged_algo(const kit::Query& params) {
    kit::Body out{{"algoStatus", boost::json::value("NEW")}};
    for (const auto& [sent, key] : {std::pair<std::string_view, std::string_view>{"type", "orderType"},
                                    {"symbol", "symbol"},
                                    {"side", "side"},
                                    {"positionSide", "positionSide"},
                                    {"timeInForce", "timeInForce"},
                                    {"quantity", "quantity"},
                                    {"triggerPrice", "triggerPrice"},
                                    {"price", "price"},
                                    {"workingType", "workingType"}}) {
        if (const auto it = params.find(std::string(sent)); it != params.end())
            out[std::string(key)] = boost::json::value(it->second);
    }
    for (const std::string_view flag : {"closePosition", "reduceOnly", "priceProtect"}) {
        if (const auto it = params.find(std::string(flag)); it != params.end())
            out[std::string(flag)] = boost::json::value(it->second == "true" || it->second == "TRUE");
    }
    return out;
}

} // namespace vx_exchanges::binance::rest
