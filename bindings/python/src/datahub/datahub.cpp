// The Python class `zorvane.datahub.Datahub`: candles (and trades) from the
// engine's history sources, each call an awaitable whose work runs on the
// engine runtime.

#include "datahub/datahub.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/awaitable.hpp"
#include "models/framework.hpp"
#include "models/models.hpp"
#include "modules.hpp"
#include "zorvane/datahub/datahub.hpp"
#include "zorvane/datahub/make_datahub.hpp"

namespace zorvane::python {
namespace {

namespace entities = vx_core::domain::exchanges::entities;
namespace py = models::py;
using datahub::SharedDatahub;
using vx_core::utils::time::UtcDateTime;

constexpr const char* kUseConnect =
    "call the 'connect' static method to initialise this class, the constructor is not meant to be used.";

// PyObject_New leaves the memory past the header raw, so `source` has no automatic lifetime:
// wrap() constructs it in place and datahub_dealloc destroys it by hand. Another C++ member would
// need both steps too.
struct DatahubObject {
    PyObject_HEAD
    SharedDatahub source;
};

// Null until add_datahub_class has run, which must come before the first wrap(). The reference is
// kept from then on.
PyTypeObject* g_type = nullptr;

// Fails on every path; objects come from wrap(), which does not pass through here. Stray arguments
// are reported first, so Datahub(1) raises TypeError while a plain Datahub() raises the hint to
// use connect.
PyObject* datahub_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    if (PyTuple_GET_SIZE(args) != 0) {
        PyErr_Format(PyExc_TypeError, "Datahub() takes no arguments (%zd given)", PyTuple_GET_SIZE(args));
        return nullptr;
    }
    if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0) {
        PyErr_SetString(PyExc_TypeError, "Datahub() takes no keyword arguments");
        return nullptr;
    }
    PyErr_SetString(PyExc_Exception, kUseConnect);
    return nullptr;
}

// The type is read before tp_free, since the object is gone afterwards, and its reference is
// released last.
void datahub_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<DatahubObject*>(self)->source.~SharedDatahub();
    type->tp_free(self);
    Py_DECREF(type);
}

// A new Datahub object over `source`; lock held.
PyObject* wrap(SharedDatahub source) {
    auto* object = PyObject_New(DatahubObject, g_type);
    if (object == nullptr)
        return nullptr;
    // Placement new, because an assignment would treat the uninitialised bytes as a live handle.
    new (&object->source) SharedDatahub(std::move(source));
    return reinterpret_cast<PyObject*>(object);
}

// A shared handle to the source, so pending calls keep it alive without
// the Python object.
SharedDatahub source_of(PyObject* self) { return reinterpret_cast<DatahubObject*>(self)->source; }

PythonError engine_error(const vx_core::utils::Error& error) { return PythonError::of(error.message()); }

// The type check of a datetime argument, naming the parameter. Zone and range
// are checked afterwards (utc_instant), once every argument has its type.
bool datetime_argument(PyObject* object, const char* name) {
    if (py::is_datetime(object))
        return true;
    // is_datetime can fail with an error of its own, and that one is kept instead of being
    // replaced.
    if (!PyErr_Occurred())
        py::raise_cannot_convert(object, "PyDateTime");
    py::wrap_argument_error(name);
    return false;
}

// `out` is written only on success. A datetime may parse and still have no counterpart in the
// engine's time type; to_domain then comes back empty, and that becomes a ValueError.
bool utc_instant(PyObject* object, UtcDateTime& out) {
    models::Timestamp timestamp;
    if (!py::timestamp_from_python(object, timestamp))
        return false;
    const auto instant = models::to_domain(timestamp);
    if (!instant) {
        PyErr_SetString(PyExc_ValueError, py::kNanosOutOfRange);
        return false;
    }
    out = *instant;
    return true;
}

// ---- connect ------------------------------------------------------------------

Work<SharedDatahub> connect_work(std::optional<std::string> url, std::optional<std::string> kline_path,
                                 std::optional<std::string> trade_path) {
    // A database source addressed by `url` is not part of this build.
    if (url && !kline_path && !trade_path)
        co_return std::unexpected(PythonError::of("Clickhouse feature not enabled."));
    // What gets past both checks is no url and at most one path: kline_path alone goes on, url
    // with kline_path stops here, and so do the two paths together. With no argument at all the
    // work also goes on, leaving make_datahub to decide.
    if (url || (kline_path && trade_path))
        co_return std::unexpected(PythonError::of("Unsupported values"));
    auto source = co_await datahub::make_datahub(
        datahub::DatahubConfig::from_paths(std::move(kline_path), std::move(trade_path)));
    if (!source)
        co_return std::unexpected(engine_error(source.error()));
    co_return std::move(*source);
}

PyObject* connect(PyObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"url", "kline_path", "trade_path"};
    PyObject* a[std::size(kNames)] = {};
    if (!py::parse_arguments("connect", args, kwargs, kNames, 0, a))
        return nullptr;
    std::optional<std::string> url;
    std::optional<std::string> kline_path;
    std::optional<std::string> trade_path;
    if (!py::optional_argument<py::Str>(a[0], "url", url) ||
        !py::optional_argument<py::Path>(a[1], "kline_path", kline_path) ||
        !py::optional_argument<py::Path>(a[2], "trade_path", trade_path))
        return nullptr;
    auto context = current_call_context();
    if (!context)
        return nullptr;
    // The strings move into by-value coroutine parameters, so they live in the coroutine's frame
    // after this function returns; reference parameters would dangle. wrap() needs the lock, so it
    // is left to the callback.
    return spawn_awaitable<SharedDatahub>(std::move(*context),
                                          connect_work(std::move(url), std::move(kline_path), std::move(trade_path)),
                                          [](SharedDatahub source) { return wrap(std::move(source)); });
}

// ---- candle -------------------------------------------------------------------

Work<std::vector<models::Candle>> candle_work(SharedDatahub source, entities::CurrencyPair pair,
                                              entities::market::Interval interval, entities::Exchange exchange,
                                              UtcDateTime start_time, UtcDateTime end_time) {
    // `source` is a by-value parameter, so the coroutine's frame keeps the handle across this
    // suspension even if the Datahub object is collected meanwhile.
    auto candles = co_await source->candle(std::move(pair), interval, exchange, start_time, end_time);
    if (!candles)
        co_return std::unexpected(engine_error(candles.error()));
    // Converting to model records here in the coroutine leaves the callback in candle() only the
    // step that makes Python objects. A conversion error fails the whole call; no partial list is
    // returned.
    auto converted = models::list_from<models::Candle>(std::move(*candles), [](auto candle) {
        return models::Candle::from(std::move(candle));
    });
    if (!converted)
        co_return std::unexpected(PythonError::of(std::move(converted.error())));
    co_return std::move(*converted);
}

PyObject* candle(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"symbol", "interval", "exchange", "start_time", "end_time"};
    PyObject* a[std::size(kNames)] = {};
    if (!py::parse_arguments("candle", args, kwargs, kNames, std::size(kNames), a))
        return nullptr;
    models::Symbol symbol;
    models::Interval interval{};
    models::Exchange exchange{};
    // Each argument is checked for type before either datetime is checked for zone and range. With
    // an out-of-range start_time and a string as end_time, the caller hears about end_time.
    if (!py::argument<py::Rec<models::Symbol>>(a[0], "symbol", symbol) ||
        !py::argument<py::Enum<models::Interval>>(a[1], "interval", interval) ||
        !py::argument<py::Enum<models::Exchange>>(a[2], "exchange", exchange) ||
        !datetime_argument(a[3], "start_time") || !datetime_argument(a[4], "end_time"))
        return nullptr;
    UtcDateTime start_time;
    UtcDateTime end_time;
    if (!utc_instant(a[3], start_time) || !utc_instant(a[4], end_time))
        return nullptr;
    auto context = current_call_context();
    if (!context)
        return nullptr;
    // What the work needs from Python objects is read here, on the caller's thread: the coroutine
    // gets a shared handle and domain values, and does not touch self or the argument objects.
    return spawn_awaitable<std::vector<models::Candle>>(
        std::move(*context),
        candle_work(source_of(self), models::to_domain(symbol), models::to_domain(interval),
                    models::to_domain(exchange), start_time, end_time),
        [](std::vector<models::Candle> candles) { return models::to_python(std::move(candles)); });
}

// ---- trade --------------------------------------------------------------------

Work<std::vector<models::Trade>> trade_work(SharedDatahub source, entities::CurrencyPair pair,
                                            entities::order::OrderSide side, entities::Exchange exchange) {
    auto trades = co_await source->trade(std::move(pair), side, exchange);
    if (!trades)
        co_return std::unexpected(engine_error(trades.error()));
    auto converted = models::list_from<models::Trade>(std::move(*trades), [](auto trade) {
        return models::Trade::from(std::move(trade));
    });
    if (!converted)
        co_return std::unexpected(PythonError::of(std::move(converted.error())));
    co_return std::move(*converted);
}

PyObject* trade(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"symbol", "side", "exchange"};
    PyObject* a[std::size(kNames)] = {};
    if (!py::parse_arguments("trade", args, kwargs, kNames, std::size(kNames), a))
        return nullptr;
    models::Symbol symbol;
    models::OrderSide side{};
    models::Exchange exchange{};
    // One pass of checks is enough here, as there is no datetime whose range must wait for the
    // other types.
    if (!py::argument<py::Rec<models::Symbol>>(a[0], "symbol", symbol) ||
        !py::argument<py::Enum<models::OrderSide>>(a[1], "side", side) ||
        !py::argument<py::Enum<models::Exchange>>(a[2], "exchange", exchange))
        return nullptr;
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<std::vector<models::Trade>>(
        std::move(*context),
        trade_work(source_of(self), models::to_domain(symbol), models::to_domain(side), models::to_domain(exchange)),
        [](std::vector<models::Trade> trades) { return models::to_python(std::move(trades)); });
}

// The cast goes through void (*)() because a direct cast between unlike function types can draw a
// compiler warning. An entry made this way needs METH_VARARGS | METH_KEYWORDS, or CPython would
// call F with the wrong arguments.
template <auto F>
PyCFunction keywords_function() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

// CPython offers the part of each string before the -- line as __text_signature__, so the string
// must start with the method's name. connect is METH_STATIC and gets null as its first parameter,
// which it leaves unnamed.
PyMethodDef g_datahub_methods[] = {
    {"connect", keywords_function<&connect>(), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "connect(url=..., kline_path=..., trade_path=...)\n--\n\n"},
    {"candle", keywords_function<&candle>(), METH_VARARGS | METH_KEYWORDS,
     "candle($self, symbol, interval, exchange, start_time, end_time)\n--\n\n"},
    {"trade", keywords_function<&trade>(), METH_VARARGS | METH_KEYWORDS,
     "trade($self, symbol, side, exchange)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_datahub_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&datahub_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&datahub_dealloc)},
    {Py_tp_methods, g_datahub_methods},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE Python code cannot subclass Datahub, so datahub_dealloc and wrap()
// meet this exact layout only. The immutable flag stops attributes being set on the class.
PyType_Spec g_datahub_spec = {"zorvane.datahub.Datahub", sizeof(DatahubObject), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, g_datahub_slots};

} // namespace

// The type is made once and reused if the class is added to a module again, so g_type keeps
// matching the objects already handed out. Returns -1 with an error set when the type cannot be
// made.
int add_datahub_class(PyObject* module) {
    if (g_type == nullptr) {
        g_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&g_datahub_spec));
        if (g_type == nullptr)
            return -1;
    }
    return add_export(module, "Datahub", reinterpret_cast<PyObject*>(g_type));
}

} // namespace zorvane::python
