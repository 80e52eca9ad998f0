#include "runtime/strategy_trader.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "bridge/awaitable.hpp"
#include "bridge/py_ref.hpp"
#include "bridge/ready.hpp"
#include "models/engine.hpp"
#include "models/framework.hpp"
#include "models/models.hpp"
#include "zorvane/utils/uuid.hpp"
#include "vx_core/runtime/latency_probe.hpp"

namespace zorvane::python {
namespace {

namespace ss = ::zorvane::strategy::strategy;
using ::zorvane::runtime::RequestFn;
using Request = ss::StrategyRequest;
using Response = ss::StrategyResponse;

struct StrategyTraderObject {
    PyObject_HEAD
    std::shared_ptr<const models::RuntimeConfig> config;
    RequestFn request_fn;
    bool direct;
};

StrategyTraderObject* as_trader(PyObject* self) { return reinterpret_cast<StrategyTraderObject*>(self); }

void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    as_trader(self)->~StrategyTraderObject();
    type->tp_free(self);
    Py_DECREF(type);
}

// ---- what each response kind gives Python ----

using Failed = std::unexpected<std::string>;

std::expected<std::monostate, std::string> payload(ss::TextResult result) {
    if (!result)
        return Failed(std::move(result.error()));
    return std::monostate{};
}

std::expected<double, std::string> payload(ss::TextResultOf<double> result) { return result; }

std::expected<models::OrderResponse, std::string> payload(ss::TextResultOf<Response::OrderResponse> result) {
    if (!result)
        return Failed(std::move(result.error()));
    return models::OrderResponse::from(std::move(*result));
}

std::expected<models::Position, std::string> payload(const ::zorvane::trader::trade::Position& position) {
    return models::Position::from(position);
}

std::expected<models::Performance, std::string> payload(ss::TextResultOf<::zorvane::statistics::Performance> result) {
    if (!result)
        return Failed(std::move(result.error()));
    return models::Performance::from(std::move(*result));
}

template <typename R>
using ValueOf = typename decltype(payload(std::declval<decltype(R::response)>()))::value_type;

PyObject* to_py(std::monostate) { Py_RETURN_NONE; }
PyObject* to_py(double value) { return PyFloat_FromDouble(value); }
template <typename T>
PyObject* to_py(T value) {
    return models::to_python(std::move(value));
}

PythonError failure(std::string_view prefix, std::string_view message) {
    std::string text(prefix);
    text += message;
    return PythonError::of(std::move(text));
}

// The value of a response of kind R, or the failure Python sees.
template <typename R>
std::expected<ValueOf<R>, PythonError> read_answer(::zorvane::Result<Response> answer, std::string_view prefix) {
    if (!answer)
        return std::unexpected(failure(prefix, answer.error().message()));
    R* typed = std::get_if<R>(&answer->value);
    if (typed == nullptr) // the strategy answers each request with its own kind
        return std::unexpected(failure(prefix, "unexpected response " + ss::debug_string(*answer)));
    auto value = payload(std::move(typed->response));
    if (!value)
        return std::unexpected(failure(prefix, value.error()));
    return std::move(*value);
}

// Sends the request (with a fresh id) and waits for the response of kind R.
// `prefix` is a literal: the coroutine keeps the view. `busy` keeps reads off
// the strategy until the work is gone, so they come after this request.
template <typename R>
Work<ValueOf<R>> request_work(RequestFn request_fn, Request request, std::string_view prefix,
                              [[maybe_unused]] std::optional<::zorvane::runtime::StrategyReads::Busy> busy) {
    vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::RequestWork);
    std::visit([](auto& variant) { variant.id = ::zorvane::utils::new_uuid_v4(); }, request.value);
    auto answer = co_await (*request_fn)(std::move(request));
    co_return read_answer<R>(std::move(answer), prefix);
}

template <typename R>
PyObject* send(PyObject* self, Request request, std::string_view prefix) {
    vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::EngineCall);
    if (as_trader(self)->direct) {
        std::optional<::zorvane::Result<Response>> answer;
        try {
            answer.emplace(::zorvane::runtime::run_now((*as_trader(self)->request_fn)(std::move(request))));
        } catch (const std::exception& crash) {
            return ready_error(PythonError::of(std::string("engine future panicked: ") + crash.what(),
                                               engine_panic_type()));
        }
        auto value = read_answer<R>(std::move(*answer), prefix);
        return value ? ready_value(to_py(std::move(*value))) : ready_error(value.error());
    }
    // A read the strategy can answer now, as the strategy task would.
    const auto& reads = as_trader(self)->request_fn->reads;
    if (reads) {
        if (auto answer = reads->try_answer(request)) {
            auto value = read_answer<R>(::zorvane::Result<Response>(std::move(*answer)), prefix);
            return value ? ready_value(to_py(std::move(*value))) : ready_error(value.error());
        }
    }
    auto context = current_call_context();
    if (!context)
        return nullptr;
    std::optional<::zorvane::runtime::StrategyReads::Busy> busy;
    if (reads)
        busy.emplace(reads);
    return spawn_awaitable<ValueOf<R>>(
        std::move(*context), request_work<R>(as_trader(self)->request_fn, std::move(request), prefix, std::move(busy)),
        [](ValueOf<R> value) { return to_py(std::move(value)); }, as_trader(self)->request_fn->home);
}

// ---- arguments ----

template <std::size_t N>
bool parse(const char* method, PyObject* args, PyObject* kwargs, const char* const (&names)[N], std::size_t required,
           PyObject* (&out)[N]) {
    return models::py::parse_arguments(method, args, kwargs, names, required, out);
}

template <typename T>
bool record_argument(PyObject* object, const char* name, T& out) {
    if (models::from_python(object, out))
        return true;
    models::py::wrap_argument_error(name);
    return false;
}

bool id_argument(PyObject* object, const char* name, std::string& out) {
    return models::py::argument<models::py::Id>(object, name, out);
}

// None or anything Python turns into a float.
bool number_argument(PyObject* object, const char* name, std::optional<double>& out) {
    if (object == nullptr || object == Py_None)
        return true;
    const double value = PyFloat_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred()) {
        models::py::wrap_argument_error(name);
        return false;
    }
    out = value;
    return true;
}

bool no_arguments(const char* method, PyObject* args, PyObject* kwargs) {
    return models::py::parse_arguments(method, args, kwargs, {}, 0, {});
}

// ---- methods ----

// entry()'s arguments as the engine's request; nothing, with the error set,
// when they are refused.
std::optional<Request> entry_request(PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"params"};
    PyObject* a[1];
    models::OrderParams params;
    if (!parse("entry", args, kwargs, kNames, 1, a) || !record_argument(a[0], "params", params))
        return std::nullopt;
    return Request{Request::Entry{{}, models::to_engine(params)}};
}

PyObject* entry(PyObject* self, PyObject* args, PyObject* kwargs) {
    auto request = entry_request(args, kwargs);
    if (!request)
        return nullptr;
    return send<Response::Entry>(self, std::move(*request), "Failed strategy entry: ");
}

PyObject* exit(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"id", "size", "tp", "sl"};
    PyObject* a[4];
    std::string id;
    models::OrderSize size;
    std::optional<double> tp;
    std::optional<double> sl;
    if (!parse("exit", args, kwargs, kNames, 2, a) || !id_argument(a[0], "id", id) ||
        !record_argument(a[1], "size", size) || !number_argument(a[2], "tp", tp) || !number_argument(a[3], "sl", sl))
        return nullptr;
    return send<Response::Exit>(self, Request{Request::Exit{{}, std::move(id), models::to_engine(size), tp, sl}},
                                "Failed strategy exit: ");
}

PyObject* order(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"params"};
    PyObject* a[1];
    models::OrderParams params;
    if (!parse("order", args, kwargs, kNames, 1, a) || !record_argument(a[0], "params", params))
        return nullptr;
    return send<Response::Order>(self, Request{Request::Order{{}, models::to_engine(params)}},
                                 "Failed strategy order: ");
}

PyObject* cancel(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"id"};
    PyObject* a[1];
    std::string id;
    if (!parse("cancel", args, kwargs, kNames, 1, a) || !id_argument(a[0], "id", id))
        return nullptr;
    return send<Response::Cancel>(self, Request{Request::Cancel{{}, std::move(id)}}, "Failed cancel order: ");
}

PyObject* close(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"id", "size"};
    PyObject* a[2];
    std::string id;
    models::OrderSize size;
    if (!parse("close", args, kwargs, kNames, 2, a) || !id_argument(a[0], "id", id) ||
        !record_argument(a[1], "size", size))
        return nullptr;
    return send<Response::Close>(self, Request{Request::Close{{}, std::move(id), models::to_engine(size)}},
                                 "Failed close order: ");
}

// The methods without parameters differ only in their request and text.
template <typename Req, typename R, const char* Name, const char* Prefix>
PyObject* simple(PyObject* self, PyObject* args, PyObject* kwargs) {
    if (!no_arguments(Name, args, kwargs))
        return nullptr;
    return send<R>(self, Request{Req{}}, Prefix);
}

constexpr char kCloseAll[] = "close_all";
constexpr char kCloseAllFailed[] = "Failed strategy close all: ";
constexpr char kOrderSize[] = "get_order_size";
constexpr char kOrderSizeFailed[] = "Failed getting order size: ";
constexpr char kEquity[] = "get_current_equity";
constexpr char kEquityFailed[] = "Failed getting current equity: ";
constexpr char kAvailable[] = "get_current_available_balance";
constexpr char kAvailableFailed[] = "Failed getting current available balance: ";
constexpr char kWallet[] = "get_current_wallet_balance";
constexpr char kWalletFailed[] = "Failed getting current wallet balance: ";
constexpr char kPosition[] = "position";
constexpr char kPositionFailed[] = "Failed getting position: ";
constexpr char kPerformance[] = "performance";
constexpr char kPerformanceFailed[] = "Failed getting strategy performance: ";

PyObject* config(PyObject* self, void*) { return models::to_python(models::RuntimeConfig(*as_trader(self)->config)); }

template <auto F>
PyCFunction method() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

constexpr int kFlags = METH_VARARGS | METH_KEYWORDS;

PyMethodDef g_methods[] = {
    {"entry", method<entry>(), kFlags, "entry($self, params)\n--\n\n"},
    {"exit", method<exit>(), kFlags, "exit($self, id, size, tp=..., sl=...)\n--\n\n"},
    {"order", method<order>(), kFlags, "order($self, params)\n--\n\n"},
    {"cancel", method<cancel>(), kFlags, "cancel($self, id)\n--\n\n"},
    {"close", method<close>(), kFlags, "close($self, id, size)\n--\n\n"},
    {"close_all", method<simple<Request::CloseAll, Response::CloseAll, kCloseAll, kCloseAllFailed>>(), kFlags,
     "close_all($self)\n--\n\n"},
    {"get_order_size", method<simple<Request::GetOrderSize, Response::GetOrderSize, kOrderSize, kOrderSizeFailed>>(),
     kFlags, "get_order_size($self)\n--\n\n"},
    {"get_current_equity",
     method<simple<Request::GetCurrentEquity, Response::GetCurrentEquity, kEquity, kEquityFailed>>(), kFlags,
     "get_current_equity($self)\n--\n\n"},
    {"get_current_available_balance",
     method<simple<Request::GetCurrentAvailableBalance, Response::GetCurrentAvailableBalance, kAvailable,
                   kAvailableFailed>>(),
     kFlags, "get_current_available_balance($self)\n--\n\n"},
    {"get_current_wallet_balance",
     method<simple<Request::GetCurrentWalletBalance, Response::GetCurrentWalletBalance, kWallet, kWalletFailed>>(),
     kFlags, "get_current_wallet_balance($self)\n--\n\n"},
    {"position", method<simple<Request::Position, Response::Position, kPosition, kPositionFailed>>(), kFlags,
     "position($self)\n--\n\n"},
    {"performance", method<simple<Request::Performance, Response::Performance, kPerformance, kPerformanceFailed>>(),
     kFlags, "performance($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef g_getset[] = {
    {"config", config, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_new, reinterpret_cast<void*>(models::py::no_constructor)},
    {Py_tp_methods, g_methods},
    {Py_tp_getset, g_getset},
    {Py_tp_doc, const_cast<char*>("")},
    {0, nullptr},
};

// Not a base type: Python code cannot subclass it.
PyType_Spec g_spec{"zorvane.runtime.StrategyTrader", sizeof(StrategyTraderObject), 0, Py_TPFLAGS_DEFAULT, g_slots};

} // namespace

PyTypeObject* strategy_trader_type() {
    static PyTypeObject* type = nullptr;
    if (type == nullptr)
        type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&g_spec));
    return type;
}

void rehearse_entry_arguments() {
    PyTypeObject* type = models::py::Record<models::OrderParams>::type();
    PyRef id = PyRef::steal(PyUnicode_FromString("rehearsal"));
    PyRef side = PyRef::steal(models::to_python(models::OrderSide::Buy));
    PyRef quantity = PyRef::steal(PyFloat_FromDouble(1.0));
    PyRef limit = PyRef::steal(PyFloat_FromDouble(1.0));
    PyRef keywords = PyRef::steal(Py_BuildValue("(s)", "limit"));
    if (type != nullptr && id && side && quantity && limit && keywords) {
        PyObject* arguments[] = {nullptr, id.get(), side.get(), quantity.get(), limit.get()};
        PyRef params = PyRef::steal(PyObject_Vectorcall(reinterpret_cast<PyObject*>(type), arguments + 1,
                                                        3 | PY_VECTORCALL_ARGUMENTS_OFFSET, keywords.get()));
        PyRef packed = params ? PyRef::steal(PyTuple_Pack(1, params.get())) : PyRef();
        if (packed)
            (void)entry_request(packed.get(), nullptr);
    }
    PyErr_Clear();
}

PyObject* new_strategy_trader(std::shared_ptr<const models::RuntimeConfig> config,
                              ::zorvane::runtime::RequestFn request_fn, bool direct) {
    PyTypeObject* type = strategy_trader_type();
    if (type == nullptr)
        return nullptr;
    auto* object = PyObject_New(StrategyTraderObject, type);
    if (object == nullptr)
        return nullptr;
    new (&object->config) std::shared_ptr<const models::RuntimeConfig>(std::move(config));
    new (&object->request_fn) RequestFn(std::move(request_fn));
    object->direct = direct;
    return reinterpret_cast<PyObject*>(object);
}

} // namespace zorvane::python
