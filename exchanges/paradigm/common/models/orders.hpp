#pragma once

// Paradigm's order and order-book answers (POST /v1/fs/orders, POST
// /v1/fs/orders/{id}/replace, GET /v1/fs/orders, GET
// /v1/fs/strategies/{id}/order-book): amounts and prices arrive as numeric
// text, enumerations in Paradigm's upper-case words. A placement or
// replacement reports what was asked for (the answer adds its id); an open
// order its own values. The book names no pair: its symbol is the
// placeholder NOT/REQUIRED, the caller knowing the strategy it asked for.
// Paradigm API documentation: future spreads, orders and order book.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::paradigm::models {

namespace ent = vx_core::domain::exchanges::entities;

// A float from numeric text only; written back as a JSON number.
template <typename T, typename M>
constexpr auto numeric_text(std::string_view key, M T::*member) {
    return vx_core::json::field(key, member).template read_with<&vx_core::utils::deserializer::de_str<M>>();
}

// Both answers of an order write; the replacement keeps type and state as text.
template <typename Type, typename State>
struct OrderAnswer {
    std::string id;
    std::string strategy_id;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    double price = 0.0;
    double amount_decimal = 0.0;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    std::uint64_t created_at = 0;
    Type order_type{};
    std::optional<std::string> label;
    std::string account_name;
    State state{};
    bool post_only = false;
};

using CreateOrderResult = OrderAnswer<ent::order::OrderType, ent::order::OrderStatus>;
using ReplaceOrderResult = OrderAnswer<std::string, std::string>;

template <typename Type, typename State>
constexpr auto json_record(vx_core::json::For<OrderAnswer<Type, State>>) {
    namespace json = vx_core::json;
    using A = OrderAnswer<Type, State>;
    constexpr bool replace = std::is_same_v<Type, std::string>;
    return json::record(replace ? "ReplaceOrderResult" : "CreateOrderResult", json::field("id", &A::id),
                        json::field("strategy_id", &A::strategy_id), json::field("side", &A::side),
                        numeric_text("price", &A::price), numeric_text("amount_decimal", &A::amount_decimal),
                        json::field("time_in_force", &A::time_in_force), json::field("created_at", &A::created_at),
                        json::field("order_type", &A::order_type).alias("type"), json::field("label", &A::label),
                        json::field("account_name", &A::account_name), json::field("state", &A::state),
                        json::field("post_only", &A::post_only));
}

struct OrderEvent {
    std::uint64_t datetime = 0;
    ent::order::OrderStatus state = ent::order::OrderStatus::Created;
    std::optional<std::string> reason;
    std::string description;
};

constexpr auto json_record(vx_core::json::For<OrderEvent>) {
    namespace json = vx_core::json;
    return json::record("OrderEvent", json::field("datetime", &OrderEvent::datetime),
                        json::field("state", &OrderEvent::state), json::field("reason", &OrderEvent::reason),
                        json::field("description", &OrderEvent::description));
}

struct OrderResult {
    std::string id;
    std::string strategy_id;
    ent::order::OrderStatus state = ent::order::OrderStatus::Created;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    ent::order::OrderType order_type;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    std::uint64_t created_at = 0;
    std::string venue;
    double amount_decimal = 0.0;
    double price = 0.0;
    std::optional<std::string> label;
    double pending_fill_amount_decimal = 0.0;
    double filled_amount_decimal = 0.0;
    double canceled_amount_decimal = 0.0;
    std::string account_name;
    bool post_only = false;
    std::vector<OrderEvent> events;
};

constexpr auto json_record(vx_core::json::For<OrderResult>) {
    namespace json = vx_core::json;
    using O = OrderResult;
    return json::record(
        "OrderResult", json::field("id", &O::id), json::field("strategy_id", &O::strategy_id),
        json::field("state", &O::state), json::field("side", &O::side),
        json::field("order_type", &O::order_type).alias("type"), json::field("time_in_force", &O::time_in_force),
        json::field("created_at", &O::created_at), json::field("venue", &O::venue),
        numeric_text("amount_decimal", &O::amount_decimal), numeric_text("price", &O::price),
        json::field("label", &O::label), numeric_text("pending_fill_amount_decimal", &O::pending_fill_amount_decimal),
        numeric_text("filled_amount_decimal", &O::filled_amount_decimal),
        numeric_text("canceled_amount_decimal", &O::canceled_amount_decimal),
        json::field("account_name", &O::account_name), json::field("post_only", &O::post_only),
        json::field("events", &O::events));
}

// One page of open orders.
struct GetOrderResult {
    std::optional<std::string> prev;
    std::optional<std::string> next;
    std::vector<OrderResult> results;
};

constexpr auto json_record(vx_core::json::For<GetOrderResult>) {
    namespace json = vx_core::json;
    return json::record("GetOrderResult", json::field("prev", &GetOrderResult::prev),
                        json::field("next", &GetOrderResult::next), json::field("results", &GetOrderResult::results));
}

// Built by the cancel operation from the id it cancelled; never read.
struct CancelOrderResult {
    std::string order_id;
    std::string order_link_id;
};

constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    namespace json = vx_core::json;
    return json::record("CancelOrderResult", json::field("orderId", &CancelOrderResult::order_id),
                        json::field("orderLinkId", &CancelOrderResult::order_link_id));
}

struct Level {
    ent::market::LevelAction action = ent::market::LevelAction::Update;
    double amount_decimal = 0.0;
    double price = 0.0;
    friend bool operator==(const Level&, const Level&) = default;
};

constexpr auto json_record(vx_core::json::For<Level>) {
    namespace json = vx_core::json;
    return json::record("Level", json::field("action", &Level::action).or_default(),
                        numeric_text("amount_decimal", &Level::amount_decimal), numeric_text("price", &Level::price));
}

struct OrderBookSnapshot {
    std::uint64_t id = 0;
    std::uint64_t seq_id = 0;
    std::vector<Level> bids;
    std::vector<Level> asks;
};

constexpr auto json_record(vx_core::json::For<OrderBookSnapshot>) {
    namespace json = vx_core::json;
    using S = OrderBookSnapshot;
    return json::record("OrderBookSnapshot", numeric_text("id", &S::id),
                        json::field("seq_id", &S::seq_id).alias("timestamp"), json::field("bids", &S::bids),
                        json::field("asks", &S::asks));
}

ent::order::UnifiedOrder<CreateOrderResult> into_unified(CreateOrderResult reply,
                                                        const ent::order::OrderRequest& request,
                                                        ent::Exchange exchange);
ent::order::UnifiedOrder<ReplaceOrderResult> into_unified(ReplaceOrderResult reply,
                                                         const ent::order::ReplaceOrderRequest& request,
                                                         ent::Exchange exchange);
std::vector<ent::order::UnifiedOrder<OrderResult>> into_unified(GetOrderResult page, ent::Exchange exchange);
ent::order::UnifiedOrder<CancelOrderResult> cancel_into_unified(CancelOrderResult record, ent::Exchange exchange);

// The pair NOT/REQUIRED: Paradigm's books name a strategy, not a pair.
std::expected<ent::CurrencyPair, vx_core::utils::Error> placeholder_pair();
// A book of Paradigm levels as a delta on the placeholder pair.
std::expected<ent::market::UnifiedOrderBook, vx_core::utils::Error> delta_book(
    const std::vector<Level>& bids, const std::vector<Level>& asks, vx_core::utils::time::UtcDateTime time,
    std::uint64_t update_id, ent::Exchange exchange);

// Stamped now, its id as the update id, as a delta.
std::expected<ent::market::UnifiedOrderBook, vx_core::utils::Error> into_unified(const OrderBookSnapshot& snapshot,
                                                                                 ent::Exchange exchange);

} // namespace vx_exchanges::paradigm::models
