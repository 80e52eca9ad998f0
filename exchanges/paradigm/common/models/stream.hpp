#pragma once

// Paradigm's future-spread stream notifications (JSON-RPC 2.0): order-book
// messages on the public connection, order messages on the private one, in
// the envelope {method, jsonrpc, params: {channel, data}}; times are
// nanoseconds since the epoch. A REST snapshot becomes a book message so
// that a snapshot and the deltas after it travel one path. Books and order
// updates carry the placeholder pair NOT/REQUIRED (a strategy, not a pair).
// Paradigm API documentation: future spreads, WebSocket notifications.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "paradigm/common/models/orders.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/json/enum.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::paradigm::models {

enum class OrderState : std::uint8_t { Open, Closed };

constexpr auto json_enum(vx_core::json::For<OrderState>) {
    namespace json = vx_core::json;
    return json::enum_names(json::named(OrderState::Open, "OPEN"), json::named(OrderState::Closed, "CLOSED"));
}

// The exchange that carries the order's legs.
enum class Venue : std::uint8_t { Deribit, Bybit };

constexpr auto json_enum(vx_core::json::For<Venue>) {
    namespace json = vx_core::json;
    return json::enum_names(json::named(Venue::Deribit, "DBT"), json::named(Venue::Bybit, "BYB"));
}

struct OrderBook {
    std::string id;
    std::uint64_t timestamp = 0;
    std::uint64_t seq_id = 0;
    std::vector<Level> bids;
    std::vector<Level> asks;
};

constexpr auto json_record(vx_core::json::For<OrderBook>) {
    namespace json = vx_core::json;
    return json::record("OrderBook", json::field("id", &OrderBook::id), json::field("timestamp", &OrderBook::timestamp),
                        json::field("seq_id", &OrderBook::seq_id), json::field("bids", &OrderBook::bids),
                        json::field("asks", &OrderBook::asks));
}

struct OrderEvents {
    std::uint64_t datetime = 0;
    ent::order::OrderStatus state = ent::order::OrderStatus::Created;
    std::optional<std::string> reason;
    std::string description;
};

constexpr auto json_record(vx_core::json::For<OrderEvents>) {
    namespace json = vx_core::json;
    return json::record("OrderEvents", json::field("datetime", &OrderEvents::datetime),
                        json::field("state", &OrderEvents::state), json::field("reason", &OrderEvents::reason),
                        json::field("description", &OrderEvents::description));
}

struct OrderUpdateData {
    std::string id;
    std::string strategy_id;
    OrderState state = OrderState::Open;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    ent::order::OrderType order_type;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    std::uint64_t created_at = 0;
    Venue venue = Venue::Deribit;
    double amount_decimal = 0.0;
    double price = 0.0;
    std::string label;
    double pending_fill_amount = 0.0;
    double filled_amount = 0.0;
    double canceled_amount = 0.0;
    double pending_fill_amount_decimal = 0.0;
    double filled_amount_decimal = 0.0;
    double canceled_amount_decimal = 0.0;
    std::string account_name;
    bool post_only = false;
    std::vector<OrderEvents> events;
};

constexpr auto json_record(vx_core::json::For<OrderUpdateData>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using O = OrderUpdateData;
    const auto lenient = [](std::string_view key, double O::*member) {
        return json::field(key, member).template read_with<&de::string_or_float::deserialize>();
    };
    return json::record(
        "OrderUpdateData", json::field("id", &O::id), json::field("strategy_id", &O::strategy_id),
        json::field("state", &O::state), json::field("side", &O::side), json::field("type", &O::order_type),
        json::field("time_in_force", &O::time_in_force), json::field("created_at", &O::created_at),
        json::field("venue", &O::venue), lenient("amount_decimal", &O::amount_decimal),
        lenient("price", &O::price), json::field("label", &O::label),
        json::field("pending_fill_amount", &O::pending_fill_amount),
        json::field("filled_amount", &O::filled_amount), json::field("canceled_amount", &O::canceled_amount),
        lenient("pending_fill_amount_decimal", &O::pending_fill_amount_decimal),
        lenient("filled_amount_decimal", &O::filled_amount_decimal),
        lenient("canceled_amount_decimal", &O::canceled_amount_decimal),
        json::field("account_name", &O::account_name), json::field("post_only", &O::post_only),
        json::field("events", &O::events));
}

template <typename T>
struct WsResponseParams {
    std::string channel;
    T data{};
};

template <typename T>
constexpr auto json_record(vx_core::json::For<WsResponseParams<T>>) {
    namespace json = vx_core::json;
    return json::record("WsResponseParams", json::field("channel", &WsResponseParams<T>::channel),
                        json::field("data", &WsResponseParams<T>::data));
}

template <typename T>
struct WsResponse {
    std::string method;
    std::string jsonrpc;
    WsResponseParams<T> params;
};

template <typename T>
constexpr auto json_record(vx_core::json::For<WsResponse<T>>) {
    namespace json = vx_core::json;
    return json::record("WsResponse", json::field("method", &WsResponse<T>::method),
                        json::field("jsonrpc", &WsResponse<T>::jsonrpc), json::field("params", &WsResponse<T>::params));
}

// A REST snapshot as the book message a stream would carry: channel
// "orderBook.{strategy}.L2", stamped now, its sequence number kept.
WsResponse<OrderBook> from_snapshot(OrderBookSnapshot snapshot, std::string strategy_id);

// A book message as a delta stamped with its own time and sequence number.
std::expected<ent::market::UnifiedOrderBook, vx_core::utils::Error> into_unified(const WsResponse<OrderBook>& message,
                                                                                 ent::Exchange exchange);

// An order message as the update of its last event; no events is an error.
std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> into_unified(const OrderUpdateData& data,
                                                                                   ent::Exchange exchange);

// OrderUpdateData { id: "..", ..., order_type: Limit, ..., events: [..] }
std::string debug_string(const OrderUpdateData& data);

} // namespace vx_exchanges::paradigm::models
