#pragma once

// What a trader hands to a connector's unified REST interface. Connectors
// build their venue's request bodies from these fields.

#include <optional>
#include <string>
#include <unordered_map>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/order/order_id.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"

namespace vx_core::domain::exchanges::entities::order {

// Venue-specific parameters a connector passes through unchanged.
using ExtraParams = std::unordered_map<std::string, std::string>;

struct OrderRequest {
    CurrencyPair currency_pair;
    OrderSide side = OrderSide::Buy;
    OrderType order_type;
    TimeInForce time_in_force = TimeInForce::GTC;
    double quantity = 0.0;
    std::optional<ClientOrderId> client_order_id; // absent: the venue chooses
    double price = 0.0;
    bool reduce_only = false;
    bool post_only = false;
    bool hedge_mode = false;
    std::optional<ExtraParams> extra_params;
    // The order opens or adds to a position, so a venue's close-all form does not fit it.
    bool opens_position = false;

    friend bool operator==(const OrderRequest&, const OrderRequest&) = default;
};

// Amends an open order; absent optional fields stay as they are.
struct ReplaceOrderRequest {
    CurrencyPair currency_pair;
    OrderSide side = OrderSide::Buy;
    double quantity = 0.0;
    OrderId order_id = ExchangeOrderId();
    std::optional<ClientOrderId> client_order_id;
    double price = 0.0;
    bool reduce_only = false;
    std::optional<OrderType> order_type;
    std::optional<bool> post_only;
    std::optional<TimeInForce> time_in_force;
    bool hedge_mode = false;
    std::optional<ExtraParams> extra_params;

    friend bool operator==(const ReplaceOrderRequest&, const ReplaceOrderRequest&) = default;
};

struct CancelOrderRequest {
    OrderId order_id = ExchangeOrderId();
    std::optional<CurrencyPair> currency_pair; // where the venue needs it
    std::optional<ExtraParams> extra_params;
    // The order was placed as a stop (a conditional order): a venue that
    // keeps those apart cancels it there at once. Unset, such a venue tries
    // its order endpoint first and the conditional one when that does not
    // know the id.
    bool stop_order = false;

    friend bool operator==(const CancelOrderRequest&, const CancelOrderRequest&) = default;
};

struct CancelAllOrdersRequest {
    CurrencyPair currency_pair;
    std::optional<ExtraParams> extra_params;

    friend bool operator==(const CancelAllOrdersRequest&, const CancelAllOrdersRequest&) = default;
};

std::string debug_string(const ExtraParams& params);
std::string debug_string(const OrderRequest& request);
std::string debug_string(const ReplaceOrderRequest& request);
std::string debug_string(const CancelOrderRequest& request);
std::string debug_string(const CancelAllOrdersRequest& request);

} // namespace vx_core::domain::exchanges::entities::order

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::order::OrderRequest>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::order::OrderRequest> {};
