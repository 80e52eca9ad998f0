// The `zorvane.models` submodule: its 41 classes in their fixed order, and the
// Python objects the rest of the bindings make from model values.

#include "models/framework.hpp"
#include "models/models.hpp"
#include "modules.hpp"

namespace zorvane::python {

int init_models(PyObject* module) {
    using namespace zorvane::models;
    for (std::size_t i = 0; i < kEnumCount; ++i) {
        const auto id = static_cast<EnumId>(i);
        PyTypeObject* type = py::enum_type(id);
        if (type == nullptr || add_export(module, enum_info(id).name, reinterpret_cast<PyObject*>(type)) < 0)
            return -1;
    }
#define ZORVANE_MODELS_ADD(T)                                                                                          \
    {                                                                                                                  \
        PyTypeObject* type = py::Record<T>::type();                                                                    \
        if (type == nullptr || add_export(module, #T, reinterpret_cast<PyObject*>(type)) < 0)                          \
            return -1;                                                                                                 \
    }
    ZORVANE_MODELS_RECORDS(ZORVANE_MODELS_ADD)
#undef ZORVANE_MODELS_ADD
    return 0;
}

} // namespace zorvane::python

namespace zorvane::models {

#define ZORVANE_MODELS_TO_PYTHON(T)                                                                                    \
    PyObject* to_python(T value) { return py::wrap<T>(std::move(value)); }
ZORVANE_MODELS_RECORDS(ZORVANE_MODELS_TO_PYTHON)
#undef ZORVANE_MODELS_TO_PYTHON

PyObject* enum_to_python(EnumId id, std::uint8_t value) { return py::enum_new(id, value); }

PyObject* to_python(CandleHistory history) {
    PyObject* dict = PyDict_New();
    if (dict == nullptr)
        return nullptr;
    for (auto& [interval, candles] : history) {
        PyObject* key = to_python(interval);
        PyObject* list = key ? to_python(std::move(candles)) : nullptr;
        const int stored = list ? PyDict_SetItem(dict, key, list) : -1;
        Py_XDECREF(key);
        Py_XDECREF(list);
        if (stored < 0) {
            Py_DECREF(dict);
            return nullptr;
        }
    }
    return dict;
}

bool candle_modified(PyObject* candle) noexcept {
    return reinterpret_cast<py::Box<Candle>*>(candle)->mutations != 0;
}

std::uint64_t candle_mutations() noexcept { return py::g_type_mutations<Candle>; }

namespace {

template <typename C>
bool convert_from(PyObject* object, typename C::value_type& out) {
    return C::set(object, out);
}

} // namespace

#define ZORVANE_MODELS_FROM_PYTHON(T, C)                                                                               \
    bool from_python(PyObject* object, T& out) { return convert_from<C>(object, out); }
ZORVANE_MODELS_FROM_PYTHON(RuntimeConfig, py::Rec<RuntimeConfig>)
ZORVANE_MODELS_FROM_PYTHON(OrderParams, py::Rec<OrderParams>)
ZORVANE_MODELS_FROM_PYTHON(OrderSize, py::Rec<OrderSize>)
ZORVANE_MODELS_FROM_PYTHON(Symbol, py::Rec<Symbol>)
ZORVANE_MODELS_FROM_PYTHON(ExchangeConfig, py::Rec<ExchangeConfig>)
ZORVANE_MODELS_FROM_PYTHON(OrderBookSubscriptionParams, py::Rec<OrderBookSubscriptionParams>)
ZORVANE_MODELS_FROM_PYTHON(DatahubConfig, py::Rec<DatahubConfig>)
ZORVANE_MODELS_FROM_PYTHON(OpenedTrade, py::Rec<OpenedTrade>)
ZORVANE_MODELS_FROM_PYTHON(ClosedTrade, py::Rec<ClosedTrade>)
ZORVANE_MODELS_FROM_PYTHON(Exchange, py::Enum<Exchange>)
ZORVANE_MODELS_FROM_PYTHON(Environment, py::Enum<Environment>)
ZORVANE_MODELS_FROM_PYTHON(Interval, py::Enum<Interval>)
ZORVANE_MODELS_FROM_PYTHON(OrderSide, py::Enum<OrderSide>)
ZORVANE_MODELS_FROM_PYTHON(OrderType, py::Enum<OrderType>)
ZORVANE_MODELS_FROM_PYTHON(TimeInForce, py::Enum<TimeInForce>)
ZORVANE_MODELS_FROM_PYTHON(Direction, py::Enum<Direction>)
#undef ZORVANE_MODELS_FROM_PYTHON

} // namespace zorvane::models
