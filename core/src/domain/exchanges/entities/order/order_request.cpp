#include "vx_core/domain/exchanges/entities/order/order_request.hpp"

#include <algorithm>
#include <vector>

#include "vx_core/utils/debug_text.hpp"

namespace vx_core::domain::exchanges::entities::order {

using utils::debug_text;

std::string debug_string(const ExtraParams& params) {
    // Sorted, so that the text does not depend on the map's bucket order.
    std::vector<std::pair<std::string_view, std::string_view>> entries(params.begin(), params.end());
    std::sort(entries.begin(), entries.end());
    std::string out = "{";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i != 0)
            out += ", ";
        out += debug_text(entries[i].first) + ": " + debug_text(entries[i].second);
    }
    return out + "}";
}

namespace {
// The map lives in std, so argument-dependent lookup does not find its text.
std::string debug_params(const std::optional<ExtraParams>& params) {
    return params ? "Some(" + debug_string(*params) + ")" : std::string("None");
}
} // namespace

std::string debug_string(const OrderRequest& r) {
    return fmt::format("OrderRequest {{ currency_pair: {}, side: {}, order_type: {}, time_in_force: {}, quantity: {}, "
                       "client_order_id: {}, price: {}, reduce_only: {}, post_only: {}, hedge_mode: {}, "
                       "extra_params: {}, opens_position: {} }}",
                       debug_string(r.currency_pair), debug_string(r.side), debug_string(r.order_type),
                       debug_string(r.time_in_force), debug_text(r.quantity), debug_text(r.client_order_id),
                       debug_text(r.price), debug_text(r.reduce_only), debug_text(r.post_only),
                       debug_text(r.hedge_mode), debug_params(r.extra_params), debug_text(r.opens_position));
}

std::string debug_string(const ReplaceOrderRequest& r) {
    return fmt::format("ReplaceOrderRequest {{ currency_pair: {}, side: {}, quantity: {}, order_id: {}, "
                       "client_order_id: {}, price: {}, reduce_only: {}, order_type: {}, post_only: {}, "
                       "time_in_force: {}, hedge_mode: {}, extra_params: {} }}",
                       debug_string(r.currency_pair), debug_string(r.side), debug_text(r.quantity),
                       debug_string(r.order_id), debug_text(r.client_order_id), debug_text(r.price),
                       debug_text(r.reduce_only), debug_text(r.order_type), debug_text(r.post_only),
                       debug_text(r.time_in_force), debug_text(r.hedge_mode), debug_params(r.extra_params));
}

std::string debug_string(const CancelOrderRequest& r) {
    return fmt::format("CancelOrderRequest {{ order_id: {}, currency_pair: {}, extra_params: {}, stop_order: {} }}",
                       debug_string(r.order_id), debug_text(r.currency_pair), debug_params(r.extra_params),
                       debug_text(r.stop_order));
}

std::string debug_string(const CancelAllOrdersRequest& r) {
    return fmt::format("CancelAllOrdersRequest {{ currency_pair: {}, extra_params: {} }}",
                       debug_string(r.currency_pair), debug_params(r.extra_params));
}

} // namespace vx_core::domain::exchanges::entities::order
