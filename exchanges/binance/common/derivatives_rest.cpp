#include "binance/common/derivatives_rest.hpp"

namespace vx_exchanges::binance::rest {

// POST /fapi/v1/order, POST /dapi/v1/order
void put_futures_order_kind(kit::Query& params, const ent::order::OrderRequest& request, ent::Exchange exchange) {
    params["side"] = std::string(ent::order::to_exchange_format(request.side, exchange));
    params["type"] = ent::order::to_exchange_format(request.order_type, exchange);
}

void put_limit_terms(kit::Query& params, const ent::order::OrderRequest& request, ent::Exchange exchange) {
    params["price"] = number_text(request.price);
    const auto tif = request.post_only ? ent::order::TimeInForce::PostOnly : request.time_in_force;
    params["timeInForce"] = std::string(ent::order::to_exchange_format(tif, exchange));
}

void put_futures_extras(kit::Query& params, const ent::order::OrderRequest& request) {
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
