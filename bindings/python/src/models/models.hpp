#pragma once

// What the rest of the bindings use of `zorvane.models`: the value types, the
// conversions from the engine's domain records (any thread, no lock) and the
// Python objects made from them (lock held).

#include <Python.h>

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/enums.hpp"
#include "models/types.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_local_order_book_update.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_public_trade.hpp"
#include "vx_core/domain/exchanges/entities/order/direction.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_response.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_get_order.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace zorvane::models {

namespace domain = vx_core::domain::exchanges;

// ---- enums ----

domain::entities::Exchange to_domain(Exchange exchange) noexcept;
domain::entities::Environment to_domain(Environment environment) noexcept;
domain::entities::market::Interval to_domain(Interval interval) noexcept;
domain::entities::order::OrderSide to_domain(OrderSide side) noexcept;
domain::entities::order::OrderType to_domain(OrderType type) noexcept;
domain::entities::order::TimeInForce to_domain(TimeInForce time_in_force) noexcept;
domain::entities::order::Direction to_domain(Direction direction) noexcept;

Converted<Exchange> from_domain(domain::entities::Exchange exchange);
Converted<Interval> from_domain(domain::entities::market::Interval interval);
// Stops become Market or Limit; their trigger is dropped.
Converted<OrderType> from_domain(const domain::entities::order::OrderType& type);
OrderSide from_domain(domain::entities::order::OrderSide side) noexcept;
Converted<OrderStatus> from_domain(domain::entities::order::OrderStatus status);
Converted<TimeInForce> from_domain(domain::entities::order::TimeInForce time_in_force);
PositionSide from_domain(domain::entities::position::PositionSide side) noexcept;
PositionMargin from_domain(domain::entities::position::PositionMargin margin) noexcept;

// ---- values ----

Timestamp to_timestamp(vx_core::utils::time::UtcDateTime time) noexcept;
// Absent outside what the engine's nanosecond count holds (about 1677 to 2262).
std::optional<vx_core::utils::time::UtcDateTime> to_domain(const Timestamp& time) noexcept;

domain::entities::CurrencyPair to_domain(const Symbol& symbol);
Symbol to_symbol(const domain::entities::CurrencyPair& pair);

// ---- records from the domain ----
// Candle::from, Trade::from, LocalOrderBookUpdate::from, OrderResponse::from,
// OrderUpdate::from, Order::from, ExchangePosition::from and Balance::from
// are declared with their types.

// Each entry converted in order; the first failure ends the list.
template <typename To, typename From, typename Convert>
Converted<std::vector<To>> list_from(std::vector<From> items, Convert convert) {
    std::vector<To> out;
    out.reserve(items.size());
    for (From& item : items) {
        auto converted = convert(std::move(item));
        if (!converted)
            return std::unexpected(std::move(converted.error()));
        out.push_back(std::move(*converted));
    }
    return out;
}

// The candle history handed to on_candle_closed: one entry per interval,
// its candles oldest first.
using CandleHistory = std::vector<std::pair<Interval, std::vector<Candle>>>;

// From any map of domain interval to a range of UnifiedCandle that iterates
// oldest first (the runtime's ring buffers).
template <typename Map>
Converted<CandleHistory> candle_history_from(const Map& history) {
    CandleHistory out;
    out.reserve(history.size());
    for (const auto& [interval, candles] : history) {
        auto key = from_domain(interval);
        if (!key)
            return std::unexpected(std::move(key.error()));
        std::vector<Candle> list;
        if constexpr (requires { candles.size(); })
            list.reserve(candles.size());
        for (const auto& candle : candles) {
            auto converted = Candle::from(candle);
            if (!converted)
                return std::unexpected(std::move(converted.error()));
            list.push_back(std::move(*converted));
        }
        out.emplace_back(*key, std::move(list));
    }
    return out;
}

// ---- checks ----

// The first check a configuration fails before a run can be built from it,
// as the message Runtime.connect reports; nothing when it passes.
std::optional<std::string> runtime_config_error(const RuntimeConfig& config);

// The first value of a configuration that passed runtime_config_error but
// cannot make a sound run (a capital of 0, a fee rate of 1, an end before the
// start), as the ValueError text Runtime.connect raises; nothing when all are
// sound.
std::optional<std::string> runtime_value_error(const RuntimeConfig& config);

// ---- Python objects (interpreter lock held) ----

// A new instance of the model class holding `value`; null with an error set.
#define ZORVANE_MODELS_TO_PYTHON(T) PyObject* to_python(T value);
ZORVANE_MODELS_TO_PYTHON(ExchangeConfig)
ZORVANE_MODELS_TO_PYTHON(OrderBookSubscriptionParams)
ZORVANE_MODELS_TO_PYTHON(Symbol)
ZORVANE_MODELS_TO_PYTHON(Candle)
ZORVANE_MODELS_TO_PYTHON(Trade)
ZORVANE_MODELS_TO_PYTHON(OrderResponse)
ZORVANE_MODELS_TO_PYTHON(OrderUpdate)
ZORVANE_MODELS_TO_PYTHON(Position)
ZORVANE_MODELS_TO_PYTHON(PositionData)
ZORVANE_MODELS_TO_PYTHON(ExchangePosition)
ZORVANE_MODELS_TO_PYTHON(Balance)
ZORVANE_MODELS_TO_PYTHON(Order)
ZORVANE_MODELS_TO_PYTHON(Level)
ZORVANE_MODELS_TO_PYTHON(LocalOrderBookUpdate)
ZORVANE_MODELS_TO_PYTHON(OrderSize)
ZORVANE_MODELS_TO_PYTHON(DatahubConfig)
ZORVANE_MODELS_TO_PYTHON(RuntimeConfig)
ZORVANE_MODELS_TO_PYTHON(StopParams)
ZORVANE_MODELS_TO_PYTHON(OrderParams)
ZORVANE_MODELS_TO_PYTHON(OpenedTrade)
ZORVANE_MODELS_TO_PYTHON(ClosedTrade)
ZORVANE_MODELS_TO_PYTHON(MaxDrawdown)
ZORVANE_MODELS_TO_PYTHON(SharpeRatioData)
ZORVANE_MODELS_TO_PYTHON(SharpeRatio)
ZORVANE_MODELS_TO_PYTHON(MonteCarloData)
ZORVANE_MODELS_TO_PYTHON(MonteCarlo)
ZORVANE_MODELS_TO_PYTHON(FloatWithTime)
ZORVANE_MODELS_TO_PYTHON(Performance)
ZORVANE_MODELS_TO_PYTHON(CopyTradeUpdate)
#undef ZORVANE_MODELS_TO_PYTHON

// A new value object of the enum's class (never the class attribute).
PyObject* enum_to_python(EnumId id, std::uint8_t value);
template <ModelEnum E>
PyObject* to_python(E value) {
    return enum_to_python(EnumTraits<E>::id, static_cast<std::uint8_t>(value));
}

// A new list, one new object per item, in order.
template <typename T>
PyObject* to_python(std::vector<T> items) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
    if (list == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject* item = to_python(std::move(items[i]));
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

// A dict of Interval to list of Candle.
PyObject* to_python(CandleHistory history);

// Whether a Candle object made by to_python has been changed through one of
// its property setters since.
bool candle_modified(PyObject* candle) noexcept;

// A copy of the value inside an instance of exactly the class. False with a
// TypeError "'x' object cannot be converted to 'OrderParams'".
bool from_python(PyObject* object, RuntimeConfig& out);
bool from_python(PyObject* object, OrderParams& out);
bool from_python(PyObject* object, OrderSize& out);
bool from_python(PyObject* object, Symbol& out);
bool from_python(PyObject* object, ExchangeConfig& out);
bool from_python(PyObject* object, OrderBookSubscriptionParams& out);
bool from_python(PyObject* object, DatahubConfig& out);
bool from_python(PyObject* object, OpenedTrade& out);
bool from_python(PyObject* object, ClosedTrade& out);
bool from_python(PyObject* object, Exchange& out);
bool from_python(PyObject* object, Environment& out);
bool from_python(PyObject* object, Interval& out);
bool from_python(PyObject* object, OrderSide& out);
bool from_python(PyObject* object, OrderType& out);
bool from_python(PyObject* object, TimeInForce& out);
bool from_python(PyObject* object, Direction& out);

} // namespace zorvane::models
