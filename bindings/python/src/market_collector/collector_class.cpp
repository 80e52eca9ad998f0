// The Python class `zorvane.market_collector.MarketCollector`: candles and
// aggregated order books of several exchanges, collected by the engine's
// market collector; each call an awaitable whose work runs on the engine
// runtime.

#include "market_collector/collector_class.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/awaitable.hpp"
#include "bridge/buffered.hpp"
#include "bridge/ready.hpp"
#include "models/framework.hpp"
#include "models/models.hpp"
#include "modules.hpp"
#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"

#include "market_collector/market_collector.hpp" // the collector library's

namespace zorvane::python {
namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace mc = ::market_collector;
namespace py = models::py;
using Interactor = std::shared_ptr<mc::interactor::MarketCollectorInteractor>;

constexpr const char* kUseConnect =
    "call the 'connect' static method to initialise this class, the constructor is not meant to be used.";

struct CollectorObject {
    PyObject_HEAD
    Interactor interactor;
    BufferedListens books;
};

PyTypeObject* g_type = nullptr;

PyObject* collector_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    if (PyTuple_GET_SIZE(args) != 0) {
        PyErr_Format(PyExc_TypeError, "MarketCollector() takes no arguments (%zd given)", PyTuple_GET_SIZE(args));
        return nullptr;
    }
    if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0) {
        PyErr_SetString(PyExc_TypeError, "MarketCollector() takes no keyword arguments");
        return nullptr;
    }
    PyErr_SetString(PyExc_Exception, kUseConnect);
    return nullptr;
}

void collector_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    std::destroy_at(&reinterpret_cast<CollectorObject*>(self)->books);
    std::destroy_at(&reinterpret_cast<CollectorObject*>(self)->interactor);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* wrap(Interactor interactor) {
    auto* object = PyObject_New(CollectorObject, g_type);
    if (object == nullptr)
        return nullptr;
    new (&object->interactor) Interactor(std::move(interactor));
    new (&object->books) BufferedListens();
    return reinterpret_cast<PyObject*>(object);
}

// The handle for a call's work: pending calls keep the collector alive.
Interactor interactor_of(PyObject* self) { return reinterpret_cast<CollectorObject*>(self)->interactor; }

// A MarketCollector argument of the private hooks.
bool collector_argument(PyObject* object, Interactor& out) {
    if (Py_TYPE(object) != g_type) {
        py::raise_cannot_convert(object, "MarketCollector");
        py::wrap_argument_error("collector");
        return false;
    }
    out = interactor_of(object);
    return true;
}

template <typename Call>
Work<std::monostate> sent(Interactor interactor, Call call) {
    auto result = co_await call(*interactor);
    if (!result)
        co_return std::unexpected(PythonError::of(result.error().message()));
    co_return std::monostate{};
}

PyObject* none(std::monostate) { return Py_NewRef(Py_None); }

// ---- argument conversions -------------------------------------------------------

// A dict whose keys and values become their str(); a later key of the same
// text wins. Absent for None or omitted.
bool params_argument(PyObject* object, std::optional<std::map<std::string, std::string>>& out) {
    out.reset();
    if (object == nullptr || object == Py_None)
        return true;
    if (!PyDict_Check(object)) {
        py::raise_cannot_convert(object, "PyDict");
        py::wrap_argument_error("params");
        return false;
    }
    std::map<std::string, std::string> map;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    const auto text = [](PyObject* item, std::string& into) {
        PyObject* str = PyObject_Str(item);
        if (str == nullptr)
            return false;
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(str, &size);
        if (data != nullptr)
            into.assign(data, static_cast<std::size_t>(size));
        Py_DECREF(str);
        return data != nullptr;
    };
    while (PyDict_Next(object, &position, &key, &value)) {
        std::string key_text;
        std::string value_text;
        if (!text(key, key_text) || !text(value, value_text))
            return false;
        map.insert_or_assign(std::move(key_text), std::move(value_text));
    }
    out = std::move(map);
    return true;
}

using BookSubscriptionParams = vx_core::domain::exchanges::market_aggregator::OrderBookSubscriptionParams;

BookSubscriptionParams to_engine(models::OrderBookSubscriptionParams params) {
    return BookSubscriptionParams{params.depth, params.speed, std::move(params.extra_params)};
}

// Any sequence but a str, of (Exchange, OrderBookSubscriptionParams) tuples.
bool exchanges_argument(PyObject* object, std::vector<std::pair<ent::Exchange, BookSubscriptionParams>>& out) {
    if (PyUnicode_Check(object)) {
        PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
        py::wrap_argument_error("exchanges");
        return false;
    }
    if (!PySequence_Check(object)) {
        py::raise_cannot_convert(object, "Sequence");
        py::wrap_argument_error("exchanges");
        return false;
    }
    const Py_ssize_t size = PySequence_Size(object);
    if (size < 0)
        return false;
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject* item = PySequence_GetItem(object, i);
        if (item == nullptr)
            return false;
        bool ok = false;
        if (!PyTuple_Check(item)) {
            py::raise_cannot_convert(item, "PyTuple");
        } else if (PyTuple_GET_SIZE(item) != 2) {
            PyErr_Format(PyExc_ValueError, "expected tuple of length 2, but got tuple of length %zd",
                         PyTuple_GET_SIZE(item));
        } else {
            models::Exchange exchange{};
            models::OrderBookSubscriptionParams params;
            ok = models::from_python(PyTuple_GET_ITEM(item, 0), exchange) &&
                 models::from_python(PyTuple_GET_ITEM(item, 1), params);
            if (ok)
                out.emplace_back(models::to_domain(exchange), to_engine(std::move(params)));
        }
        Py_DECREF(item);
        if (!ok) {
            py::wrap_argument_error("exchanges");
            return false;
        }
    }
    return true;
}

struct CandleArguments {
    models::Symbol symbol;
    models::Interval interval{};
    models::Exchange exchange{};
    std::optional<std::map<std::string, std::string>> params;

    mc::interactor::CandleSubscription record() const {
        mc::interactor::CandleSubscription out;
        out.exchanges.emplace_back(models::to_domain(exchange), models::to_domain(symbol),
                                   models::to_domain(interval), params);
        return out;
    }
};

// symbol, interval, exchange[, params] from a[offset...].
bool candle_arguments(PyObject* const* a, CandleArguments& out) {
    return py::argument<py::Rec<models::Symbol>>(a[0], "symbol", out.symbol) &&
           py::argument<py::Enum<models::Interval>>(a[1], "interval", out.interval) &&
           py::argument<py::Enum<models::Exchange>>(a[2], "exchange", out.exchange) &&
           params_argument(a[3], out.params);
}

struct AggregatedArguments {
    models::Symbol symbol;
    std::uint64_t depth = 0;
    std::vector<std::pair<ent::Exchange, BookSubscriptionParams>> exchanges;

    mc::interactor::AggregatedOrderBookSubscription record() const {
        return {exchanges, models::to_domain(symbol), depth};
    }
};

bool aggregated_arguments(PyObject* const* a, AggregatedArguments& out) {
    if (!py::argument<py::Rec<models::Symbol>>(a[0], "symbol", out.symbol))
        return false;
    // OverflowError and ValueError stay as they are; a TypeError names the argument.
    if (!py::argument<py::U64>(a[1], "depth", out.depth))
        return false;
    return exchanges_argument(a[2], out.exchanges);
}

template <typename Call>
PyObject* spawn_sent(Interactor interactor, Call call) {
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<std::monostate>(std::move(*context), sent(std::move(interactor), std::move(call)), none);
}

// ---- connect ------------------------------------------------------------------

Work<Interactor> connect_work(std::vector<ent::ExchangeCredentials> credentials) {
    auto collector = co_await mc::market_collector::MarketCollector::create(std::move(credentials));
    if (!collector)
        co_return std::unexpected(PythonError::of(collector.error().message()));
    co_return std::move(*collector).start();
}

PyObject* connect(PyObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"exchanges"};
    PyObject* a[std::size(kNames)] = {};
    if (!py::parse_arguments("connect", args, kwargs, kNames, 1, a))
        return nullptr;
    if (!PyList_Check(a[0])) {
        py::raise_cannot_convert(a[0], "PyList");
        py::wrap_argument_error("exchanges");
        return nullptr;
    }
    std::vector<ent::ExchangeCredentials> credentials;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(a[0]); ++i) {
        models::ExchangeConfig config;
        if (!models::from_python(PyList_GET_ITEM(a[0], i), config))
            return nullptr; // the item's own TypeError, unchanged
        credentials.push_back(ent::ExchangeCredentials::from_exchange_public(
            models::to_domain(config.exchange), models::to_domain(config.environment), std::nullopt, std::nullopt,
            std::nullopt));
    }
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<Interactor>(std::move(*context), connect_work(std::move(credentials)),
                                       [](Interactor interactor) { return wrap(std::move(interactor)); });
}

// ---- subscriptions ------------------------------------------------------------

PyObject* subscribe_candle(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"symbol", "interval", "exchange", "params"};
    PyObject* a[std::size(kNames)] = {};
    CandleArguments arguments;
    if (!py::parse_arguments("subscribe_candle", args, kwargs, kNames, 3, a) || !candle_arguments(a, arguments))
        return nullptr;
    return spawn_sent(interactor_of(self), [record = arguments.record()](const auto& i) mutable {
        return i.subscribe_candle(std::move(record));
    });
}

PyObject* subscribe_aggregated_order_book(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"symbol", "depth", "exchanges"};
    PyObject* a[std::size(kNames)] = {};
    AggregatedArguments arguments;
    if (!py::parse_arguments("subscribe_aggregated_order_book", args, kwargs, kNames, 3, a) ||
        !aggregated_arguments(a, arguments))
        return nullptr;
    return spawn_sent(interactor_of(self), [record = arguments.record()](const auto& i) mutable {
        return i.subscribe_aggregated_order_book(std::move(record));
    });
}

// ---- listening ----------------------------------------------------------------

Work<models::Candle> candle_work(Interactor interactor) {
    auto candle = co_await interactor->listen_candle();
    if (!candle)
        co_return std::unexpected(PythonError::of(candle.error().message()));
    auto converted = models::Candle::from(std::move(*candle));
    if (!converted)
        co_return std::unexpected(PythonError::of(std::move(converted.error())));
    co_return std::move(*converted);
}

PyObject* listen_candle(PyObject* self, PyObject*) {
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<models::Candle>(std::move(*context), candle_work(interactor_of(self)),
                                           [](models::Candle candle) { return models::to_python(std::move(candle)); });
}

using BookModels = std::vector<models::LocalOrderBookUpdate>;

std::expected<BookModels, PythonError> book_models(mc::interactor::BookUpdates updates) {
    auto converted = models::list_from<models::LocalOrderBookUpdate>(std::move(updates), [](auto update) {
        return models::LocalOrderBookUpdate::from(std::move(update));
    });
    if (!converted)
        return std::unexpected(PythonError::of(std::move(converted.error())));
    return std::move(*converted);
}

// `hold` counts the listen as on its way until the work is gone.
Work<BookModels> book_work(Interactor interactor, [[maybe_unused]] BufferedListens::Hold hold) {
    auto updates = co_await interactor->listen_aggregated_order_book();
    if (!updates)
        co_return std::unexpected(PythonError::of(updates.error().message()));
    co_return book_models(std::move(*updates));
}

PyObject* listen_aggregated_order_book(PyObject* self, PyObject*) {
    auto& object = *reinterpret_cast<CollectorObject*>(self);
    // What is queued already is given at once, converted here.
    if (object.books.may_take()) {
        if (auto updates = object.interactor->try_listen_aggregated_order_book()) {
            object.books.took();
            auto converted = book_models(std::move(*updates));
            return converted ? ready_value(models::to_python(std::move(*converted))) : ready_error(converted.error());
        }
    }
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<BookModels>(std::move(*context), book_work(object.interactor, object.books.through_engine()),
                                       [](BookModels updates) { return models::to_python(std::move(updates)); });
}

// ---- private hooks for the package's tests ------------------------------------
// The collector takes unsubscriptions, which the class does not offer; the
// tests reach them here.

PyObject* unsubscribe_candle_hook(PyObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"collector", "symbol", "interval", "exchange", "params"};
    PyObject* a[std::size(kNames)] = {};
    Interactor interactor;
    CandleArguments arguments;
    if (!py::parse_arguments("_unsubscribe_candle", args, kwargs, kNames, 4, a) ||
        !collector_argument(a[0], interactor) || !candle_arguments(a + 1, arguments))
        return nullptr;
    return spawn_sent(std::move(interactor), [record = arguments.record()](const auto& i) mutable {
        return i.unsubscribe_candle(std::move(record));
    });
}

PyObject* unsubscribe_aggregated_order_book_hook(PyObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"collector", "symbol", "depth", "exchanges"};
    PyObject* a[std::size(kNames)] = {};
    Interactor interactor;
    AggregatedArguments arguments;
    if (!py::parse_arguments("_unsubscribe_aggregated_order_book", args, kwargs, kNames, 4, a) ||
        !collector_argument(a[0], interactor) || !aggregated_arguments(a + 1, arguments))
        return nullptr;
    return spawn_sent(std::move(interactor), [record = arguments.record()](const auto& i) mutable {
        return i.unsubscribe_aggregated_order_book(std::move(record));
    });
}

// _queued(collector) -> (candles, aggregated books) waiting in the data channels.
PyObject* queued_hook(PyObject*, PyObject* collector) {
    Interactor interactor;
    if (!collector_argument(collector, interactor))
        return nullptr;
    return Py_BuildValue("(nn)", static_cast<Py_ssize_t>(interactor->queued_candles()),
                         static_cast<Py_ssize_t>(interactor->queued_aggregated_order_books()));
}

template <auto F>
PyCFunction keywords_function() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

PyMethodDef g_collector_methods[] = {
    {"connect", keywords_function<&connect>(), METH_VARARGS | METH_KEYWORDS | METH_STATIC, "connect(exchanges)\n--\n\n"},
    {"subscribe_candle", keywords_function<&subscribe_candle>(), METH_VARARGS | METH_KEYWORDS,
     "subscribe_candle($self, symbol, interval, exchange, params=...)\n--\n\n"},
    {"subscribe_aggregated_order_book", keywords_function<&subscribe_aggregated_order_book>(),
     METH_VARARGS | METH_KEYWORDS, "subscribe_aggregated_order_book($self, symbol, depth, exchanges)\n--\n\n"},
    {"listen_candle", listen_candle, METH_NOARGS, "listen_candle($self)\n--\n\n"},
    {"listen_aggregated_order_book", listen_aggregated_order_book, METH_NOARGS,
     "listen_aggregated_order_book($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef g_collector_hooks[] = {
    {"_unsubscribe_candle", keywords_function<&unsubscribe_candle_hook>(), METH_VARARGS | METH_KEYWORDS,
     "_unsubscribe_candle(collector, symbol, interval, exchange, params=None)\n--\n\n"},
    {"_unsubscribe_aggregated_order_book", keywords_function<&unsubscribe_aggregated_order_book_hook>(),
     METH_VARARGS | METH_KEYWORDS, "_unsubscribe_aggregated_order_book(collector, symbol, depth, exchanges)\n--\n\n"},
    {"_queued", queued_hook, METH_O, "_queued(collector)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_collector_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&collector_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&collector_dealloc)},
    {Py_tp_methods, g_collector_methods},
    {0, nullptr},
};

PyType_Spec g_collector_spec = {"zorvane.market_collector.MarketCollector", sizeof(CollectorObject), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, g_collector_slots};

} // namespace

int add_market_collector_class(PyObject* module) {
    if (g_type == nullptr) {
        g_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&g_collector_spec));
        if (g_type == nullptr)
            return -1;
    }
    if (add_export(module, "MarketCollector", reinterpret_cast<PyObject*>(g_type)) < 0)
        return -1;
    return PyModule_AddFunctions(module, g_collector_hooks);
}

} // namespace zorvane::python
