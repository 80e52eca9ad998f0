#include "bybit/common/models/order_result.hpp"

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "kit/option_symbol.hpp"

namespace vx_exchanges::bybit::models {

namespace {

template <typename T>
std::string ack_debug(std::string_view name, const T& result) {
    return fmt::format("{} {{ order_id: {}, order_link_id: {} }}", name, vx_core::utils::debug_text(result.order_id),
                       vx_core::utils::debug_text(result.order_link_id));
}

} // namespace

std::string debug_string(const CreateOrderResult& result) { return ack_debug("CreateOrderResult", result); }
std::string debug_string(const ReplaceOrderResult& result) { return ack_debug("ReplaceOrderResult", result); }
std::string debug_string(const CancelOrderResult& result) { return ack_debug("CancelOrderResult", result); }

ent::CurrencyPair option_pair(const ent::CurrencyPair& pair,
                              const std::optional<ent::order::ExtraParams>& extra_params) {
    return kit::option_pair(pair, extra_params, ent::Exchange::BybitOption);
}

std::string order_symbol(const ent::CurrencyPair& pair, const std::optional<ent::order::ExtraParams>& extra_params,
                         ent::Exchange exchange) {
    if (exchange != ent::Exchange::BybitOption)
        return pair.symbol(U'/');
    return option_pair(pair, extra_params).symbol_by_exchange(ent::Exchange::BybitOption);
}

ent::order::UnifiedOrder<CreateOrderResult> into_unified(const Response<CreateOrderResult>& response,
                                                         const ent::order::OrderRequest& request,
                                                         ent::Exchange exchange) {
    return placed(response.result, request, exchange);
}

ent::order::UnifiedOrder<ReplaceOrderResult> into_unified(const Response<ReplaceOrderResult>& response,
                                                          const ent::order::ReplaceOrderRequest& request,
                                                          ent::Exchange exchange) {
    auto order = acknowledged(response.result, exchange);
    order.symbol = order_symbol(request.currency_pair, request.extra_params, exchange);
    order.side = request.side;
    order.price = request.price;
    order.quantity = request.quantity;
    order.is_reduce_only = request.reduce_only;
    return order;
}

ent::order::UnifiedOrder<CancelOrderResult> cancel_into_unified(const Response<CancelOrderResult>& response,
                                                                ent::Exchange exchange) {
    return acknowledged(response.result, exchange);
}

} // namespace vx_exchanges::bybit::models
