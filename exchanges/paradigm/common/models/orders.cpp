#include "paradigm/common/models/orders.hpp"

#include <chrono>

#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::paradigm::models {

ent::order::UnifiedOrder<CreateOrderResult> into_unified(CreateOrderResult reply,
                                                        const ent::order::OrderRequest& request,
                                                        ent::Exchange exchange) {
    ent::order::UnifiedOrder<CreateOrderResult> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(reply.id);
    order.client_order_id = request.client_order_id.value_or(ent::order::ClientOrderId());
    order.time_in_force = request.time_in_force;
    order.side = request.side;
    order.order_type = request.order_type;
    order.exchange = exchange;
    order.price = request.price;
    order.quantity = request.quantity;
    order.is_reduce_only = request.reduce_only;
    order.orig = std::move(reply);
    return order;
}

ent::order::UnifiedOrder<ReplaceOrderResult> into_unified(ReplaceOrderResult reply,
                                                         const ent::order::ReplaceOrderRequest& request,
                                                         ent::Exchange exchange) {
    ent::order::UnifiedOrder<ReplaceOrderResult> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(reply.id);
    order.client_order_id = ent::order::ClientOrderId(reply.label.value_or(""));
    order.side = request.side;
    order.exchange = exchange;
    order.price = request.price;
    order.quantity = request.quantity;
    order.is_reduce_only = request.reduce_only;
    order.orig = std::move(reply);
    return order;
}

std::vector<ent::order::UnifiedOrder<OrderResult>> into_unified(GetOrderResult page, ent::Exchange exchange) {
    std::vector<ent::order::UnifiedOrder<OrderResult>> out;
    out.reserve(page.results.size());
    for (OrderResult& result : page.results) {
        ent::order::UnifiedOrder<OrderResult> order;
        order.exchange_order_id = ent::order::ExchangeOrderId(result.id);
        order.client_order_id = ent::order::ClientOrderId(result.label.value_or(""));
        order.time_in_force = result.time_in_force;
        order.side = result.side;
        order.order_type = result.order_type;
        order.exchange = exchange;
        order.price = result.price;
        order.quantity = result.amount_decimal;
        order.orig = std::move(result);
        out.push_back(std::move(order));
    }
    return out;
}

ent::order::UnifiedOrder<CancelOrderResult> cancel_into_unified(CancelOrderResult record, ent::Exchange exchange) {
    ent::order::UnifiedOrder<CancelOrderResult> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(record.order_id);
    order.client_order_id = ent::order::ClientOrderId(record.order_link_id);
    order.exchange = exchange;
    order.orig = std::move(record);
    return order;
}

std::expected<ent::CurrencyPair, vx_core::utils::Error> placeholder_pair() {
    return ent::CurrencyPair::construct("NOT/REQUIRED", {U'/'});
}

std::expected<ent::market::UnifiedOrderBook, vx_core::utils::Error> delta_book(
    const std::vector<Level>& bids, const std::vector<Level>& asks, vx_core::utils::time::UtcDateTime time,
    std::uint64_t update_id, ent::Exchange exchange) {
    auto pair = placeholder_pair();
    if (!pair)
        return std::unexpected(std::move(pair.error()));
    const auto unified = [](const std::vector<Level>& levels) {
        std::vector<ent::market::Level> out;
        out.reserve(levels.size());
        for (const Level& level : levels)
            out.push_back(ent::market::Level{level.price, level.amount_decimal, level.action});
        return out;
    };
    ent::market::UnifiedOrderBook book;
    book.symbol = std::move(*pair);
    book.data_type = ent::market::OrderBookDataType::Delta;
    book.last_update_time = time;
    book.last_update_id = update_id;
    book.bids = unified(bids);
    book.asks = unified(asks);
    book.exchange = exchange;
    return book;
}

// Stamped now: the snapshot carries no time of its own.
std::expected<ent::market::UnifiedOrderBook, vx_core::utils::Error> into_unified(const OrderBookSnapshot& snapshot,
                                                                                 ent::Exchange exchange) {
    const auto now = vx_core::utils::time::UtcDateTime(
        std::chrono::nanoseconds(static_cast<std::int64_t>(vx_core::utils::time::get_current_nanoseconds())));
    return delta_book(snapshot.bids, snapshot.asks, now, snapshot.id, exchange);
}

} // namespace vx_exchanges::paradigm::models
