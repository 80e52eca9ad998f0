// Private hooks for the package's tests: they build domain and engine records
// from plain arguments (enum values by their domain numbers) and hand them to
// Python through the same conversions the runtime uses.

#include <chrono>
#include <optional>

#include "models/engine.hpp"
#include "models/framework.hpp"
#include "models/models.hpp"
#include "test_hooks.hpp"

namespace zorvane::python {
namespace {

using namespace zorvane::models;
namespace entities = vx_core::domain::exchanges::entities;
using vx_core::utils::time::UtcDateTime;

UtcDateTime at(long long nanos) { return UtcDateTime(std::chrono::nanoseconds(nanos)); }

// None or an int.
bool optional_int(PyObject* object, std::optional<long long>& out) {
    if (object == nullptr || object == Py_None)
        return true;
    const long long value = PyLong_AsLongLong(object);
    if (value == -1 && PyErr_Occurred())
        return false;
    out = value;
    return true;
}

template <typename T>
PyObject* deliver(Converted<T> value) {
    if (!value) {
        PyErr_SetString(PyExc_Exception, value.error().c_str());
        return nullptr;
    }
    return to_python(std::move(*value));
}

entities::order::OrderType domain_order_type(long long kind) {
    using Kind = entities::order::OrderType::Kind;
    switch (static_cast<Kind>(kind)) {
    case Kind::StopMarket:
        return entities::order::OrderType::stop_market(entities::order::Direction::Down, 90.0);
    case Kind::StopLimit:
        return entities::order::OrderType::stop_limit(entities::order::Direction::Up, 110.0);
    default:
        return *entities::order::OrderType::plain(static_cast<Kind>(kind));
    }
}

// _domain_candle(exchange, interval, start_ns, end_ns, trade_count=None)
PyObject* domain_candle(PyObject*, PyObject* args) {
    int exchange = 0;
    int interval = 0;
    long long start = 0;
    long long end = 0;
    PyObject* count = nullptr;
    if (!PyArg_ParseTuple(args, "iiLL|O", &exchange, &interval, &start, &end, &count))
        return nullptr;
    std::optional<long long> trade_count;
    if (!optional_int(count, trade_count))
        return nullptr;
    entities::market::UnifiedCandle candle{
        .start_time = at(start),
        .end_time = at(end),
        .open = 100.0,
        .high = 101.5,
        .low = 99.0,
        .close = 100.5,
        .volume = 12.25,
        .trade_count = trade_count ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*trade_count))
                                   : std::nullopt,
        .is_closed = true,
        .symbol = entities::CurrencyPair("BTC", "USDT"),
        .exchange = static_cast<entities::Exchange>(exchange),
        .interval = static_cast<entities::market::Interval>(interval),
    };
    return deliver(Candle::from(std::move(candle)));
}

// _domain_trade(order_type_kind_or_None, timestamp_ns, exchange=5)
PyObject* domain_trade(PyObject*, PyObject* args) {
    PyObject* kind = nullptr;
    long long timestamp = 0;
    int exchange = 5;
    if (!PyArg_ParseTuple(args, "OL|i", &kind, &timestamp, &exchange))
        return nullptr;
    std::optional<long long> order_type;
    if (!optional_int(kind, order_type))
        return nullptr;
    entities::market::UnifiedPublicTrade trade{
        .id = "t-1",
        .price = 100.25,
        .quantity = 0.5,
        .side = entities::order::OrderSide::Sell,
        .order_type = order_type ? std::optional(domain_order_type(*order_type)) : std::nullopt,
        .symbol = entities::CurrencyPair("ETH", "USDT"),
        .exchange = static_cast<entities::Exchange>(exchange),
        .timestamp = at(timestamp),
    };
    return deliver(Trade::from(std::move(trade)));
}

// _domain_order_update(status, order_type_kind, time_in_force=0, order_time_ns=0, exchange=5)
PyObject* domain_order_update(PyObject*, PyObject* args) {
    int status = 0;
    int kind = 0;
    int time_in_force = 0;
    long long order_time = 0;
    int exchange = 5;
    if (!PyArg_ParseTuple(args, "ii|iLi", &status, &kind, &time_in_force, &order_time, &exchange))
        return nullptr;
    entities::market::UnifiedOrderUpdate update{
        .symbol = entities::CurrencyPair("BTC", "USDT"),
        .order_type = domain_order_type(kind),
        .side = entities::order::OrderSide::Buy,
        .time_in_force = static_cast<entities::order::TimeInForce>(time_in_force),
        .exchange_order_id = "ex-1",
        .order_time = at(order_time),
        .updated_time = at(order_time + 1'000'000'000),
        .size = 2.0,
        .filled_size = 0.5,
        .remain_size = 1.5,
        .price = 100.0,
        .client_order_id = "cl-1",
        .status = static_cast<entities::order::OrderStatus>(status),
        .exchange = static_cast<entities::Exchange>(exchange),
        .is_reduce_only = true,
        .is_hedge_mode = false,
    };
    return deliver(OrderUpdate::from(std::move(update)));
}

// _domain_order(exchange, symbol=None, time_in_force=None, side=None, order_type=None, price=None, reduce_only=None)
PyObject* domain_order(PyObject*, PyObject* args) {
    int exchange = 0;
    PyObject* symbol = Py_None;
    PyObject* tif = nullptr;
    PyObject* side = nullptr;
    PyObject* kind = nullptr;
    PyObject* price = Py_None;
    PyObject* reduce = Py_None;
    if (!PyArg_ParseTuple(args, "i|OOOOOO", &exchange, &symbol, &tif, &side, &kind, &price, &reduce))
        return nullptr;
    std::optional<long long> tif_value, side_value, kind_value;
    if (!optional_int(tif, tif_value) || !optional_int(side, side_value) || !optional_int(kind, kind_value))
        return nullptr;
    vx_core::domain::exchanges::rest_caller::UnifiedGetOrder order;
    order.exchange_order_id = entities::order::ExchangeOrderId("ex-9");
    order.client_order_id = entities::order::ClientOrderId("cl-9");
    if (symbol != Py_None) {
        const char* text = PyUnicode_AsUTF8(symbol);
        if (text == nullptr)
            return nullptr;
        order.symbol = text;
    }
    if (tif_value)
        order.time_in_force = static_cast<entities::order::TimeInForce>(*tif_value);
    if (side_value)
        order.side = static_cast<entities::order::OrderSide>(*side_value);
    if (kind_value)
        order.order_type = domain_order_type(*kind_value);
    order.exchange = static_cast<entities::Exchange>(exchange);
    if (price != Py_None) {
        order.price = PyFloat_AsDouble(price);
        if (PyErr_Occurred())
            return nullptr;
    }
    if (reduce != Py_None)
        order.is_reduce_only = reduce == Py_True;
    return deliver(Order::from(std::move(order)));
}

// _domain_position(exchange, position_side, margin=None, updated_ns=None)
PyObject* domain_position(PyObject*, PyObject* args) {
    int exchange = 0;
    int side = 0;
    PyObject* margin = nullptr;
    PyObject* updated = nullptr;
    if (!PyArg_ParseTuple(args, "ii|OO", &exchange, &side, &margin, &updated))
        return nullptr;
    std::optional<long long> margin_value;
    std::optional<long long> updated_ns;
    if (!optional_int(margin, margin_value) || !optional_int(updated, updated_ns))
        return nullptr;
    entities::position::UnifiedPosition position{
        .symbol = entities::CurrencyPair("BTC", "USDT"),
        .quantity = 0.5,
        .value = 50.0,
        .entry_price = 100.0,
        .cumulative_realized_pnl = std::nullopt,
        .unrealized_pnl = -1.5,
        .liquidation_price = 20.0,
        .position_side = static_cast<entities::position::PositionSide>(side),
        .margin = margin_value ? std::optional(static_cast<entities::position::PositionMargin>(*margin_value))
                               : std::nullopt,
        .initial_margin = 5.0,
        .leverage = 10.0,
        .exchange = static_cast<entities::Exchange>(exchange),
        .updated_time = updated_ns ? std::optional(at(*updated_ns)) : std::nullopt,
    };
    return deliver(ExchangePosition::from(std::move(position)));
}

// _domain_balance(exchange)
PyObject* domain_balance(PyObject*, PyObject* args) {
    int exchange = 0;
    if (!PyArg_ParseTuple(args, "i", &exchange))
        return nullptr;
    entities::balance::UnifiedBalance balance{
        .coin = "USDT",
        .wallet_balance = 1000.0,
        .available_balance = 900.0,
        .initial_margin = 100.0,
        .margin_balance = std::nullopt,
        .maintenance_margin = std::nullopt,
        .exchange = static_cast<entities::Exchange>(exchange),
    };
    return deliver(Balance::from(std::move(balance)));
}

// _domain_order_response(exchange)
PyObject* domain_order_response(PyObject*, PyObject* args) {
    int exchange = 0;
    if (!PyArg_ParseTuple(args, "i", &exchange))
        return nullptr;
    vx_core::domain::exchanges::rest_caller::OrderResponse response;
    response.exchange = static_cast<entities::Exchange>(exchange);
    response.exchange_order_id = entities::order::ExchangeOrderId("ex-1");
    response.client_order_id = entities::order::ClientOrderId("cl-1");
    return deliver(OrderResponse::from(std::move(response)));
}

// _domain_local_order_book(exchange, with_asks=True)
PyObject* domain_local_order_book(PyObject*, PyObject* args) {
    int exchange = 0;
    int with_asks = 1;
    if (!PyArg_ParseTuple(args, "i|p", &exchange, &with_asks))
        return nullptr;
    entities::market::UnifiedLocalOrderBookUpdate update;
    update.bids = {{99.5, 2.0}};
    if (with_asks)
        update.asks = {{100.0, 1.0}};
    update.best_bid = 99.5;
    update.best_ask = 100.0;
    update.spread = 0.5;
    update.depth = 1;
    update.exchange = static_cast<entities::Exchange>(exchange);
    return deliver(LocalOrderBookUpdate::from(std::move(update)));
}

// _domain_candle_history([(interval, count), ...]) -> dict of Interval to
// lists of candles whose start times are 0, 60, 120, ... seconds.
PyObject* domain_candle_history(PyObject*, PyObject* entries) {
    std::vector<std::pair<entities::market::Interval, std::vector<entities::market::UnifiedCandle>>> history;
    PyObject* iterator = PyObject_GetIter(entries);
    if (iterator == nullptr)
        return nullptr;
    while (PyObject* item = PyIter_Next(iterator)) {
        int interval = 0;
        int count = 0;
        const bool ok = PyArg_ParseTuple(item, "ii", &interval, &count);
        Py_DECREF(item);
        if (!ok) {
            Py_DECREF(iterator);
            return nullptr;
        }
        std::vector<entities::market::UnifiedCandle> candles;
        for (int i = 0; i < count; ++i) {
            entities::market::UnifiedCandle candle;
            candle.start_time = at(60'000'000'000LL * i);
            candle.end_time = at(60'000'000'000LL * (i + 1));
            candle.symbol = entities::CurrencyPair("BTC", "USDT");
            candle.exchange = entities::Exchange::BybitLinear;
            candle.interval = static_cast<entities::market::Interval>(interval);
            candle.is_closed = true;
            candles.push_back(std::move(candle));
        }
        history.emplace_back(static_cast<entities::market::Interval>(interval), std::move(candles));
    }
    Py_DECREF(iterator);
    if (PyErr_Occurred())
        return nullptr;
    auto converted = candle_history_from(history);
    if (!converted) {
        PyErr_SetString(PyExc_Exception, converted.error().c_str());
        return nullptr;
    }
    return to_python(std::move(*converted));
}

// _engine_performance(average_trade_duration_ns=0) -> a Performance made from
// an engine report with one trade of each kind and two equity points.
PyObject* engine_performance(PyObject*, PyObject* args) {
    long long duration = 0;
    if (!PyArg_ParseTuple(args, "|L", &duration))
        return nullptr;
    zorvane::statistics::Performance performance;
    performance.final_balance = 1010.5;
    performance.total_trades = 2;
    performance.total_winning_trades = 1;
    performance.total_losing_trades = 1;
    performance.highest_winning_streak = 1;
    performance.win_rate = 0.5;
    performance.max_drawdown = {12.0, 0.012};
    performance.average_trade_duration = std::chrono::nanoseconds(duration);
    performance.sharpe_ratio.total = 1.25;
    performance.sharpe_ratio.monthly = {{at(1'704'067'200'000'000'000LL), at(1'706'745'600'000'000'000LL), 0.5}};
    performance.monte_carlo = {{1.0, 2.0}, {3.0, 4.0}};
    performance.roi = 0.0105;
    performance.opened_trades = {{"o-1", 0.5, 100.0, at(1'704'067'200'000'000'000LL), entities::order::OrderSide::Buy}};
    zorvane::trader::trade::ClosedTrade closed;
    closed.id = "c-1";
    closed.exchange_order_id = entities::order::ExchangeOrderId("secret-exchange-id");
    closed.client_order_id = entities::order::ClientOrderId("secret-client-id");
    closed.quantity = 0.5;
    closed.entry_price = 100.0;
    closed.exit_price = 121.0;
    closed.entry_time = at(1'704'067'200'000'000'000LL);
    closed.exit_time = at(1'704'067'260'500'000'000LL);
    closed.side = entities::order::OrderSide::Sell;
    performance.closed_trades = {closed};
    performance.equities = {{1000.0, at(0)}, {1010.5, at(-1)}};
    performance.drawdowns = {{0.0, at(0)}};
    return to_python(Performance::from(std::move(performance)));
}

// _engine_position(long_quantity, long_price, short_quantity, short_price)
PyObject* engine_position(PyObject*, PyObject* args) {
    zorvane::trader::trade::Position position;
    if (!PyArg_ParseTuple(args, "dddd", &position.long_.quantity, &position.long_.avg_price,
                          &position.short_.quantity, &position.short_.avg_price))
        return nullptr;
    return to_python(Position::from(position));
}

// _to_domain(value) -> the domain number of a Python enum value, or for an
// OrderParams the engine's debug text of the order parameters it becomes.
PyObject* to_domain_hook(PyObject*, PyObject* value) {
    Exchange exchange;
    Environment environment;
    Interval interval;
    OrderSide side;
    OrderType type;
    TimeInForce time_in_force;
    Direction direction;
    OrderParams params;
    if (from_python(value, exchange))
        return PyLong_FromLong(static_cast<long>(to_domain(exchange)));
    PyErr_Clear();
    if (from_python(value, environment))
        return PyLong_FromLong(static_cast<long>(to_domain(environment)));
    PyErr_Clear();
    if (from_python(value, interval))
        return PyLong_FromLong(static_cast<long>(to_domain(interval)));
    PyErr_Clear();
    if (from_python(value, side))
        return PyLong_FromLong(static_cast<long>(to_domain(side)));
    PyErr_Clear();
    if (from_python(value, type))
        return PyLong_FromLong(static_cast<long>(to_domain(type).kind()));
    PyErr_Clear();
    if (from_python(value, time_in_force))
        return PyLong_FromLong(static_cast<long>(to_domain(time_in_force)));
    PyErr_Clear();
    if (from_python(value, direction))
        return PyLong_FromLong(static_cast<long>(to_domain(direction)));
    PyErr_Clear();
    if (from_python(value, params)) {
        const std::string text = zorvane::strategy::debug_string(to_engine(params));
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    }
    return nullptr;
}

// _runtime_config_error(config) -> None, or the message of the first check
// the configuration fails before a run is built from it.
PyObject* runtime_config_error_hook(PyObject*, PyObject* value) {
    RuntimeConfig config;
    if (!from_python(value, config))
        return nullptr;
    const auto error = runtime_config_error(config);
    if (!error)
        Py_RETURN_NONE;
    return PyUnicode_FromStringAndSize(error->data(), static_cast<Py_ssize_t>(error->size()));
}

// _copy_trade_update(user_id, copy_trade_id) -> an update with none of its
// three optional parts set.
PyObject* copy_trade_update(PyObject*, PyObject* args) {
    const char* user_id = nullptr;
    const char* copy_trade_id = nullptr;
    if (!PyArg_ParseTuple(args, "ss", &user_id, &copy_trade_id))
        return nullptr;
    return to_python(CopyTradeUpdate{user_id, copy_trade_id, std::nullopt, std::nullopt, std::nullopt});
}

#define ZORVANE_HOOK(name, function, flags, signature)                                                                 \
    {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)), flags, signature "\n--\n\n"}

PyMethodDef g_model_methods[] = {
    ZORVANE_HOOK("_domain_candle", domain_candle, METH_VARARGS,
                 "_domain_candle(exchange, interval, start_ns, end_ns, trade_count=None)"),
    ZORVANE_HOOK("_domain_trade", domain_trade, METH_VARARGS, "_domain_trade(order_type, timestamp_ns, exchange=5)"),
    ZORVANE_HOOK("_domain_order_update", domain_order_update, METH_VARARGS,
                 "_domain_order_update(status, order_type, time_in_force=0, order_time_ns=0, exchange=5)"),
    ZORVANE_HOOK("_domain_order", domain_order, METH_VARARGS,
                 "_domain_order(exchange, symbol=None, time_in_force=None, side=None, order_type=None, price=None, "
                 "reduce_only=None)"),
    ZORVANE_HOOK("_domain_position", domain_position, METH_VARARGS,
                 "_domain_position(exchange, position_side, margin=None, updated_ns=None)"),
    ZORVANE_HOOK("_domain_balance", domain_balance, METH_VARARGS, "_domain_balance(exchange)"),
    ZORVANE_HOOK("_domain_order_response", domain_order_response, METH_VARARGS, "_domain_order_response(exchange)"),
    ZORVANE_HOOK("_domain_local_order_book", domain_local_order_book, METH_VARARGS,
                 "_domain_local_order_book(exchange, with_asks=True)"),
    ZORVANE_HOOK("_domain_candle_history", domain_candle_history, METH_O, "_domain_candle_history(entries)"),
    ZORVANE_HOOK("_engine_performance", engine_performance, METH_VARARGS,
                 "_engine_performance(average_trade_duration_ns=0)"),
    ZORVANE_HOOK("_engine_position", engine_position, METH_VARARGS,
                 "_engine_position(long_quantity, long_price, short_quantity, short_price)"),
    ZORVANE_HOOK("_copy_trade_update", copy_trade_update, METH_VARARGS, "_copy_trade_update(user_id, copy_trade_id)"),
    ZORVANE_HOOK("_to_domain", to_domain_hook, METH_O, "_to_domain(value)"),
    ZORVANE_HOOK("_runtime_config_error", runtime_config_error_hook, METH_O, "_runtime_config_error(config)"),
    {nullptr, nullptr, 0, nullptr},
};

#undef ZORVANE_HOOK

} // namespace

int add_model_test_hooks(PyObject* module) { return PyModule_AddFunctions(module, g_model_methods); }

} // namespace zorvane::python
