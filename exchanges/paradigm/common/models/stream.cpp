#include "paradigm/common/models/stream.hpp"

#include <chrono>

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::paradigm::models {

namespace {

using vx_core::utils::debug_text;

// Epoch nanoseconds as a signed count, as the venue's clock is read.
vx_core::utils::time::UtcDateTime from_nanos(std::uint64_t nanos) {
    return vx_core::utils::time::UtcDateTime(std::chrono::nanoseconds(static_cast<std::int64_t>(nanos)));
}

std::string_view debug_string(OrderState state) { return state == OrderState::Open ? "Open" : "Closed"; }
std::string_view debug_string(Venue venue) { return venue == Venue::Deribit ? "Deribit" : "Bybit"; }

std::string debug_string(const OrderEvents& event) {
    return fmt::format("OrderEvents {{ datetime: {}, state: {}, reason: {}, description: {} }}", event.datetime,
                       ent::order::debug_string(event.state), debug_text(event.reason), debug_text(event.description));
}

} // namespace

WsResponse<OrderBook> from_snapshot(OrderBookSnapshot snapshot, std::string strategy_id) {
    WsResponse<OrderBook> message;
    message.method = "subscription";
    message.jsonrpc = "2.0";
    message.params.channel = "orderBook." + strategy_id + ".L2";
    message.params.data.id = std::to_string(snapshot.id);
    message.params.data.timestamp = vx_core::utils::time::get_current_nanoseconds();
    message.params.data.seq_id = snapshot.seq_id;
    message.params.data.bids = std::move(snapshot.bids);
    message.params.data.asks = std::move(snapshot.asks);
    return message;
}

std::expected<ent::market::UnifiedOrderBook, vx_core::utils::Error> into_unified(const WsResponse<OrderBook>& message,
                                                                                 ent::Exchange exchange) {
    const auto& data = message.params.data;
    return delta_book(data.bids, data.asks, from_nanos(data.timestamp), data.seq_id, exchange);
}

std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> into_unified(const OrderUpdateData& data,
                                                                                   ent::Exchange exchange) {
    if (data.events.empty())
        return std::unexpected(
            vx_core::utils::Error("unrecognisable order events, empty events: " + debug_string(data)));
    auto pair = placeholder_pair();
    if (!pair)
        return std::unexpected(std::move(pair.error()));
    const OrderEvents& last = data.events.back();
    ent::market::UnifiedOrderUpdate update;
    update.symbol = std::move(*pair);
    update.order_type = data.order_type;
    update.side = data.side;
    update.time_in_force = data.time_in_force;
    update.exchange_order_id = data.id;
    update.order_time = from_nanos(data.created_at);
    update.updated_time = from_nanos(last.datetime);
    update.size = data.amount_decimal;
    update.filled_size = data.filled_amount_decimal;
    update.remain_size = data.pending_fill_amount_decimal;
    update.price = data.price;
    update.client_order_id = data.label;
    update.status = last.state;
    update.exchange = exchange;
    return update;
}

std::string debug_string(const OrderUpdateData& data) {
    std::string events;
    for (const OrderEvents& event : data.events)
        events.append(events.empty() ? "" : ", ").append(debug_string(event));
    return fmt::format(
        "OrderUpdateData {{ id: {}, strategy_id: {}, state: {}, side: {}, order_type: {}, time_in_force: {}, "
        "created_at: {}, venue: {}, amount_decimal: {}, price: {}, label: {}, pending_fill_amount: {}, "
        "filled_amount: {}, canceled_amount: {}, pending_fill_amount_decimal: {}, filled_amount_decimal: {}, "
        "canceled_amount_decimal: {}, account_name: {}, post_only: {}, events: [{}] }}",
        debug_text(data.id), debug_text(data.strategy_id), debug_string(data.state),
        ent::order::debug_string(data.side), ent::order::debug_string(data.order_type),
        ent::order::debug_string(data.time_in_force), data.created_at, debug_string(data.venue),
        debug_text(data.amount_decimal), debug_text(data.price), debug_text(data.label),
        debug_text(data.pending_fill_amount), debug_text(data.filled_amount), debug_text(data.canceled_amount),
        debug_text(data.pending_fill_amount_decimal), debug_text(data.filled_amount_decimal),
        debug_text(data.canceled_amount_decimal), debug_text(data.account_name), debug_text(data.post_only), events);
}

} // namespace vx_exchanges::paradigm::models
