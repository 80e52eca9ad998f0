// Order and account classes: OrderResponse, OrderUpdate, Order,
// ExchangePosition, Balance, Position and PositionData. Only the engine makes
// them.

#include "models/framework.hpp"

namespace zorvane::models::py {
namespace {

constexpr FieldSpec<OrderResponse> kOrderResponseFields[] = {
    field<&OrderResponse::exchange, Enum<Exchange>>("exchange", "exchange",
                                                    "The exchange that the order was created on."),
    field<&OrderResponse::exchange_order_id, Str>("exchange_order_id", "exchangeOrderId", "The exchange's order ID."),
    field<&OrderResponse::client_order_id, Str>("client_order_id", "clientOrderId", "The client's order ID."),
};

constexpr FieldSpec<OrderUpdate> kOrderUpdateFields[] = {
    field<&OrderUpdate::symbol, Rec<Symbol>>("symbol", "symbol", "The trading pair of the order."),
    field<&OrderUpdate::order_type, Enum<OrderType>>("order_type", "orderType", "The type of the order."),
    field<&OrderUpdate::side, Enum<OrderSide>>("side", "side", "The side of the order."),
    field<&OrderUpdate::time_in_force, Enum<TimeInForce>>("time_in_force", "timeInForce",
                                                          "The time in force for the order."),
    field<&OrderUpdate::exchange_order_id, Str>("exchange_order_id", "exchangeOrderId",
                                                "The unique identifier of the order."),
    field<&OrderUpdate::order_time, Time>("order_time", "orderTime", "The timestamp when the order was created."),
    field<&OrderUpdate::updated_time, Time>("updated_time", "updatedTime",
                                            "The timestamp when the order was last updated."),
    field<&OrderUpdate::size, F64>("size", "size", "The quantity of the order."),
    field<&OrderUpdate::filled_size, F64>("filled_size", "filledSize",
                                          "The quantity of the order that has been filled."),
    field<&OrderUpdate::remain_size, F64>("remain_size", "remainSize",
                                          "The quantity of the order that has not been filled."),
    field<&OrderUpdate::price, F64>("price", "price", "The price of the order."),
    field<&OrderUpdate::client_order_id, Str>("client_order_id", "clientOrderId", "The tracking id of the order."),
    field<&OrderUpdate::status, Enum<OrderStatus>>("status", "status", "The status of the order."),
    field<&OrderUpdate::exchange, Enum<Exchange>>("exchange", "exchange", "The exchange that the trade occurred on."),
    field<&OrderUpdate::is_reduce_only, Bool>(
        "is_reduce_only", "isReduceOnly",
        "Is reduce only, if this is true then this reduce the position we have made"),
    field<&OrderUpdate::is_hedge_mode, Bool>("is_hedge_mode", "isHedgeMode",
                                             "Is hedge mode, if this is true then this is a hedging order."),
};

constexpr FieldSpec<Order> kOrderFields[] = {
    field<&Order::exchange_order_id, Str>("exchange_order_id", "exchangeOrderId", "Order id returned from the exchange."),
    field<&Order::client_order_id, Str>("client_order_id", "clientOrderId", "Order id specified by the client."),
    field<&Order::symbol, Opt<Str>>("symbol", "symbol", "Symbol of the currency pair."),
    field<&Order::time_in_force, Opt<Enum<TimeInForce>>>(
        "time_in_force", "timeInForce",
        "Time in force of the order.\n\nSee: https://www.investopedia.com/terms/t/timeinforce.asp"),
    field<&Order::side, Opt<Enum<OrderSide>>>("side", "side", "Side of the order."),
    field<&Order::order_type, Opt<Enum<OrderType>>>("order_type", "orderType", "Type of the order."),
    field<&Order::exchange, Enum<Exchange>>("exchange", "exchange", "Exchange interacted with."),
    field<&Order::price, F64>("price", "price", "Price level of the order placed"),
    field<&Order::quantity, F64>("quantity", "quantity", "Quantity of the order placed"),
    field<&Order::is_reduce_only, Opt<Bool>>("is_reduce_only", "isReduceOnly",
                                             "Check if the order is reduce position order or not"),
};

constexpr FieldSpec<ExchangePosition> kExchangePositionFields[] = {
    field<&ExchangePosition::symbol, Rec<Symbol>>("symbol", "symbol", "Symbol of the currency pair."),
    field<&ExchangePosition::quantity, F64>("quantity", "quantity", "Quantity."),
    field<&ExchangePosition::value, F64>("value", "value", "Value. (quantity * entry_price)"),
    field<&ExchangePosition::entry_price, F64>("entry_price", "entryPrice",
                                               "The price of the asset when entering the position."),
    field<&ExchangePosition::cumulative_realized_pnl, Opt<F64>>("cumulative_realized_pnl", "cumulativeRealizedPnl",
                                                                "Accumulated profit and loss so far."),
    field<&ExchangePosition::unrealized_pnl, F64>("unrealized_pnl", "unrealizedPnl", "Unrealized profit and loss."),
    field<&ExchangePosition::liquidation_price, F64>("liquidation_price", "liquidationPrice", "Liquidation price."),
    field<&ExchangePosition::position_side, Enum<PositionSide>>("position_side", "positionSide", "Position side."),
    field<&ExchangePosition::margin, Opt<Enum<PositionMargin>>>("margin", "margin", "Margin type."),
    field<&ExchangePosition::initial_margin, F64>("initial_margin", "initialMargin", "Initial margin."),
    field<&ExchangePosition::leverage, F64>("leverage", "leverage", "Leverage."),
    field<&ExchangePosition::exchange, Enum<Exchange>>("exchange", "exchange", "Exchange interacted with."),
    field<&ExchangePosition::updated_time, Opt<Time>>(
        "updated_time", "updatedTime", "The time of the position's last update, if the exchange gives one."),
};

constexpr FieldSpec<Balance> kBalanceFields[] = {
    field<&Balance::exchange, Enum<Exchange>>("exchange", "exchange", "Exchange interacted with."),
    field<&Balance::coin, Str>("coin", "coin", "The asset name"),
    field<&Balance::wallet_balance, F64>("wallet_balance", "walletBalance", "wallet balance"),
    field<&Balance::available_balance, F64>("available_balance", "availableBalance",
                                            "The available balance that can be withdrawn"),
    field<&Balance::initial_margin, Opt<F64>>("initial_margin", "initialMargin", "The initial margin"),
    field<&Balance::margin_balance, Opt<F64>>("margin_balance", "marginBalance", "The margin balance"),
    field<&Balance::maintenance_margin, Opt<F64>>("maintenance_margin", "maintenanceMargin",
                                                  "The maintenance margin"),
};

constexpr FieldSpec<PositionData> kPositionDataFields[] = {
    field<&PositionData::quantity, F64>("quantity", "quantity"),
    field<&PositionData::avg_price, F64>("avg_price", "avgPrice"),
};

constexpr FieldSpec<Position> kPositionFields[] = {
    field<&Position::long_side, Rec<PositionData>>("long", "long"),
    field<&Position::short_side, Rec<PositionData>>("short", "short"),
};

} // namespace

ZORVANE_MODELS_DEFINE_RECORD(OrderResponse, kOrderResponseFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(OrderUpdate, kOrderUpdateFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(Order, kOrderFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(ExchangePosition, kExchangePositionFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(Balance, kBalanceFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(PositionData, kPositionDataFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(Position, kPositionFields, TypeOptions{})

} // namespace zorvane::models::py
