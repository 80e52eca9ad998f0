// Strategy order, trade and statistics classes: StopParams, OrderParams,
// OpenedTrade, ClosedTrade, MaxDrawdown, SharpeRatioData and SharpeRatio.

#include "models/framework.hpp"

namespace zorvane::models::py {
namespace {

constexpr FieldSpec<StopParams> kStopParamsFields[] = {
    field<&StopParams::trigger_price, F64>("trigger_price", "triggerPrice"),
    field<&StopParams::trigger_direction, Enum<Direction>>("trigger_direction", "triggerDirection"),
};

PyObject* new_stop_params(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"trigger_price", "trigger_direction"};
    PyObject* arguments[2];
    if (!parse_arguments("StopParams", args, kwargs, kNames, 2, arguments))
        return nullptr;
    StopParams params;
    if (!argument<F64>(arguments[0], "trigger_price", params.trigger_price) ||
        !argument<Enum<Direction>>(arguments[1], "trigger_direction", params.trigger_direction))
        return nullptr;
    return wrap(params);
}

constexpr const char* kMarketPriceDoc =
    "This is only useful for backtest / paper trade where it allows the users\n"
    "to override the current market price.\n"
    "\n"
    "NOTE: Use with care because if this price is an obsurd value then it can\n"
    "      affect the performance to be very drifted from the actual expectation.";

constexpr FieldSpec<OrderParams> kOrderParamsFields[] = {
    field<&OrderParams::id, Id>("id", "id"),
    field<&OrderParams::side, Enum<OrderSide>>("side", "side"),
    field<&OrderParams::quantity, F64>("quantity", "quantity"),
    field<&OrderParams::limit, Opt<F64>>("limit", "limit"),
    field<&OrderParams::stop, Opt<Rec<StopParams>>>("stop", "stop"),
    field<&OrderParams::hedge, Bool>("hedge", "hedge"),
    field<&OrderParams::reduce, Bool>("reduce", "reduce"),
    field<&OrderParams::market_price, Opt<F64>>("market_price", "marketPrice", kMarketPriceDoc),
};

// Omitted or None is false; anything else must be True or False.
bool flag_argument(PyObject* object, const char* name, bool& out) {
    if (object == nullptr || object == Py_None) {
        out = false;
        return true;
    }
    return argument<Bool>(object, name, out);
}

PyObject* new_order_params(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"id", "side", "quantity", "limit",
                                             "stop", "hedge", "reduce", "market_price"};
    PyObject* a[8];
    if (!parse_arguments("OrderParams", args, kwargs, kNames, 3, a))
        return nullptr;
    OrderParams params;
    if (!argument<Id>(a[0], "id", params.id) || !argument<Enum<OrderSide>>(a[1], "side", params.side) ||
        !argument<F64>(a[2], "quantity", params.quantity) || !optional_argument<F64>(a[3], "limit", params.limit) ||
        !optional_argument<Rec<StopParams>>(a[4], "stop", params.stop) ||
        !flag_argument(a[5], "hedge", params.hedge) || !flag_argument(a[6], "reduce", params.reduce) ||
        !optional_argument<F64>(a[7], "market_price", params.market_price))
        return nullptr;
    return wrap(std::move(params));
}

constexpr FieldSpec<OpenedTrade> kOpenedTradeFields[] = {
    field<&OpenedTrade::quantity, F64Text>("quantity", "quantity"),
    field<&OpenedTrade::side, Enum<OrderSide>>("side", "side"),
    field<&OpenedTrade::entry_price, F64Text>("entry_price", "entryPrice"),
    field<&OpenedTrade::entry_time, TimeNanos>("entry_time", "entryTime"),
    field<&OpenedTrade::id, Str>("id", "id"),
};

PyObject* new_opened_trade(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"quantity", "side", "entry_price", "entry_time", "id"};
    PyObject* a[5];
    if (!parse_arguments("OpenedTrade", args, kwargs, kNames, 5, a))
        return nullptr;
    OpenedTrade trade;
    if (!argument<F64>(a[0], "quantity", trade.quantity) || !argument<Enum<OrderSide>>(a[1], "side", trade.side) ||
        !argument<F64>(a[2], "entry_price", trade.entry_price) ||
        !argument<Time>(a[3], "entry_time", trade.entry_time) || !argument<Str>(a[4], "id", trade.id))
        return nullptr;
    return wrap(std::move(trade));
}

constexpr FieldSpec<ClosedTrade> kClosedTradeFields[] = {
    field<&ClosedTrade::quantity, F64Text>("quantity", "quantity"),
    field<&ClosedTrade::entry_price, F64Text>("entry_price", "entryPrice"),
    field<&ClosedTrade::entry_time, TimeNanos>("entry_time", "entryTime"),
    field<&ClosedTrade::exit_price, F64Text>("exit_price", "exitPrice"),
    field<&ClosedTrade::exit_time, TimeNanos>("exit_time", "exitTime"),
    field<&ClosedTrade::id, Str>("id", "id"),
    field<&ClosedTrade::side, Enum<OrderSide>>("side", "side"),
};

PyObject* new_closed_trade(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"quantity", "entry_price", "entry_time", "exit_price",
                                             "exit_time", "id",          "side"};
    PyObject* a[7];
    if (!parse_arguments("ClosedTrade", args, kwargs, kNames, 7, a))
        return nullptr;
    ClosedTrade trade;
    if (!argument<F64>(a[0], "quantity", trade.quantity) ||
        !argument<F64>(a[1], "entry_price", trade.entry_price) ||
        !argument<Time>(a[2], "entry_time", trade.entry_time) ||
        !argument<F64>(a[3], "exit_price", trade.exit_price) ||
        !argument<Time>(a[4], "exit_time", trade.exit_time) || !argument<Str>(a[5], "id", trade.id) ||
        !argument<Enum<OrderSide>>(a[6], "side", trade.side))
        return nullptr;
    return wrap(std::move(trade));
}

constexpr FieldSpec<MaxDrawdown> kMaxDrawdownFields[] = {
    field<&MaxDrawdown::value, F64>("value", "value"),
    field<&MaxDrawdown::percentage, F64>("percentage", "percentage"),
};

constexpr FieldSpec<SharpeRatioData> kSharpeRatioDataFields[] = {
    field<&SharpeRatioData::start_time, Time>("start_time", "startTime"),
    field<&SharpeRatioData::end_time, Time>("end_time", "endTime"),
    field<&SharpeRatioData::sharpe_ratio, F64>("sharpe_ratio", "sharpeRatio"),
};

constexpr FieldSpec<SharpeRatio> kSharpeRatioFields[] = {
    field<&SharpeRatio::monthly, List<Rec<SharpeRatioData>>>("monthly", "monthly"),
    field<&SharpeRatio::yearly, List<Rec<SharpeRatioData>>>("yearly", "yearly"),
    field<&SharpeRatio::total, F64>("total", "total"),
};

} // namespace

ZORVANE_MODELS_DEFINE_RECORD(StopParams, kStopParamsFields, (TypeOptions{false, &new_stop_params}))
ZORVANE_MODELS_DEFINE_RECORD(OrderParams, kOrderParamsFields, (TypeOptions{true, &new_order_params}))
ZORVANE_MODELS_DEFINE_RECORD(OpenedTrade, kOpenedTradeFields, (TypeOptions{true, &new_opened_trade}))
ZORVANE_MODELS_DEFINE_RECORD(ClosedTrade, kClosedTradeFields, (TypeOptions{true, &new_closed_trade}))
ZORVANE_MODELS_DEFINE_RECORD(MaxDrawdown, kMaxDrawdownFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(SharpeRatioData, kSharpeRatioDataFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(SharpeRatio, kSharpeRatioFields, TypeOptions{})

} // namespace zorvane::models::py
