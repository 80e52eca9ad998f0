#include "test_hooks.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "bridge/awaitable.hpp"
#include "bridge/loop_bridge.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/latency_probe.hpp"
#include "vx_core/runtime/rehearsal.hpp"
#include "zorvane/trader/exchange_trader/exchange_trader.hpp"

namespace zorvane::python {
namespace {

// _emit_log(level, target, message, from_engine_thread=False): level is one of
// "error", "warn", "info", "debug", "trace". With from_engine_thread the record
// is written from a fresh native thread, as engine workers do.
PyObject* emit_log(PyObject*, PyObject* args) {
    const char* level_text = nullptr;
    const char* target = nullptr;
    const char* message = nullptr;
    int from_thread = 0;
    if (!PyArg_ParseTuple(args, "sss|p", &level_text, &target, &message, &from_thread))
        return nullptr;
    using vx_core::log::Level;
    const std::string_view name(level_text);
    Level level;
    if (name == "error") level = Level::Error;
    else if (name == "warn") level = Level::Warn;
    else if (name == "info") level = Level::Info;
    else if (name == "debug") level = Level::Debug;
    else if (name == "trace") level = Level::Trace;
    else {
        PyErr_Format(PyExc_ValueError, "unknown level `%s`", level_text);
        return nullptr;
    }
    const std::string target_text(target);
    const std::string message_text(message);
    auto write = [&] { VX_LOG(level, target_text, "{}", message_text); };
    if (from_thread) {
        Py_BEGIN_ALLOW_THREADS
        std::thread(write).join();
        Py_END_ALLOW_THREADS
    } else {
        write();
    }
    Py_RETURN_NONE;
}

PyObject* pass_through(PyRef value) { return value ? value.release() : Py_NewRef(Py_None); }

Work<PyRef> sleep_work(double seconds, PyRef value, std::optional<std::string> error, bool crash) {
    if (seconds > 0) {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(seconds)));
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
    if (crash)
        throw std::runtime_error("work crashed");
    if (error)
        co_return std::unexpected(PythonError::of(*error));
    co_return std::move(value);
}

// _sleep(seconds, value=None, error=None, crash=False) -> future: engine work
// that waits, then yields value, fails with Exception(error) or crashes.
PyObject* sleep(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* names[] = {"seconds", "value", "error", "crash", nullptr};
    double seconds = 0;
    PyObject* value = Py_None;
    const char* error = nullptr;
    int crash = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "d|Ozp", const_cast<char**>(names), &seconds, &value, &error,
                                     &crash))
        return nullptr;
    auto context = current_call_context();
    if (!context)
        return nullptr;
    std::optional<std::string> failure;
    if (error)
        failure = error;
    return spawn_awaitable<PyRef>(std::move(*context), sleep_work(seconds, PyRef::borrow(value), failure, crash != 0),
                                  pass_through);
}

// _unconvertible() -> future whose value cannot become a Python object.
PyObject* unconvertible(PyObject*, PyObject*) {
    auto context = current_call_context();
    if (!context)
        return nullptr;
    auto work = []() -> Work<int> { co_return 1; };
    return spawn_awaitable<int>(std::move(*context), work(), [](int) -> PyObject* {
        PyErr_SetString(PyExc_OverflowError, "value out of range");
        return nullptr;
    });
}

// The call function(*arguments). It owns what it uses: the loop thread may
// run it after the engine work that asked for it was cancelled and is gone.
std::move_only_function<PyObject*()> call_of(const std::shared_ptr<const std::pair<PyRef, PyRef>>& call) {
    return [call]() -> PyObject* { return PyObject_Call(call->first.get(), call->second.get(), nullptr); };
}

// Awaits `function(*arguments)` on the loop `repeat` times in a row; with
// `round_trip`, a hop to a second strand precedes each call, standing in for
// the strategy task that a backtest asks before each handler call.
Work<PyRef> repeated_awaits(CallContext context, PyRef function, PyRef arguments, long repeat, bool round_trip) {
    auto other = boost::asio::make_strand(vx_core::runtime::executor());
    auto call = std::make_shared<const std::pair<PyRef, PyRef>>(std::move(function), std::move(arguments));
    PyRef last;
    for (long i = 0; i < repeat; ++i) {
        if (round_trip)
            co_await boost::asio::post(other, boost::asio::use_awaitable);
        // Named, not a temporary of the co_await expression: g++ 12 destroys
        // such a temporary twice.
        auto make = call_of(call);
        auto outcome = co_await await_python(context, std::move(make));
        if (!outcome)
            co_return std::unexpected(std::move(outcome.error()));
        last = std::move(*outcome);
    }
    co_return std::move(last);
}

Work<PyRef> await_work(CallContext context, PyRef function, PyRef arguments, long repeat) {
    return repeated_awaits(std::move(context), std::move(function), std::move(arguments), repeat, false);
}

Work<PyRef> round_trip_work(CallContext context, PyRef function, PyRef arguments, long repeat) {
    return repeated_awaits(std::move(context), std::move(function), std::move(arguments), repeat, true);
}

// Parses (repeat, function, *args) and starts `make(context, function, args, repeat)`.
template <typename Make>
PyObject* start_repeated(PyObject* args, const char* usage, Make make) {
    Py_ssize_t count = PyTuple_Size(args);
    if (count < 2) {
        PyErr_SetString(PyExc_TypeError, usage);
        return nullptr;
    }
    const long repeat = PyLong_AsLong(PyTuple_GET_ITEM(args, 0));
    if (repeat == -1 && PyErr_Occurred())
        return nullptr;
    PyRef function = PyRef::borrow(PyTuple_GET_ITEM(args, 1));
    PyRef arguments = PyRef::steal(PyTuple_GetSlice(args, 2, count));
    if (!arguments)
        return nullptr;
    auto context = current_call_context();
    if (!context)
        return nullptr;
    CallContext copy = *context;
    return spawn_awaitable<PyRef>(std::move(*context),
                                  make(std::move(copy), std::move(function), std::move(arguments), repeat),
                                  pass_through);
}

// _round_trips(repeat, function, *args) -> future: like _await_python, but
// before each call the engine work also hops to another engine task and
// back, the shape of a backtest's candle loop.
PyObject* round_trips_hook(PyObject*, PyObject* args) {
    return start_repeated(args, "_round_trips(repeat, function, *args)", round_trip_work);
}

// _await_python(repeat, function, *args) -> future: engine work that awaits
// function(*args) on the caller's loop `repeat` times in a row and yields the
// last result (or fails with the Python exception).
PyObject* await_python_hook(PyObject*, PyObject* args) {
    return start_repeated(args, "_await_python(repeat, function, *args)", await_work);
}

// _set_stream_reconnect(wait_ms, max_backoff_ms, refusal_limit_ms): the
// private streams of exchange traders made from now on reconnect after
// `wait_ms` (doubling up to `max_backoff_ms`) and end once the venue has
// refused them for `refusal_limit_ms`, so tests of outages take milliseconds.
PyObject* set_stream_reconnect(PyObject*, PyObject* args) {
    long long wait = 0;
    long long cap = 0;
    long long limit = 0;
    if (!PyArg_ParseTuple(args, "LLL", &wait, &cap, &limit))
        return nullptr;
    if (wait < 1 || cap < 1 || limit < 0) {
        PyErr_SetString(PyExc_ValueError, "waits must be positive and the refusal limit not negative");
        return nullptr;
    }
    vx_core::client::ws::models::ReconnectOptions options;
    options.retry_schedule = [wait] { return std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(wait)}; };
    options.max_backoff = std::chrono::milliseconds(cap);
    options.refusal_limit = std::chrono::milliseconds(limit);
    trader::exchange_trader::set_stream_reconnect_options(std::move(options));
    Py_RETURN_NONE;
}

// _latency_probe(on, trace=False): turns the engine's tick-to-trade stamps
// on (cleared when turned off); with `trace` the points between them too.
PyObject* latency_probe(PyObject*, PyObject* args) {
    int on = 0;
    int trace = 0;
    if (!PyArg_ParseTuple(args, "p|p", &on, &trace))
        return nullptr;
    vx_core::runtime::latency_probe::enable(on != 0, trace != 0);
    Py_RETURN_NONE;
}

// _latency_stamps() -> (frame_read_ns, request_written_ns): the latest stream
// bytes up from the socket and the latest REST request handed to the socket,
// on the clock of time.perf_counter_ns (0 when none yet).
PyObject* latency_stamps(PyObject*, PyObject*) {
    const auto stamps = vx_core::runtime::latency_probe::last();
    return Py_BuildValue("(LL)", static_cast<long long>(stamps.frame_read_ns),
                         static_cast<long long>(stamps.request_written_ns));
}

// _latency_marks() -> [(ns, cpu, thread id)]: the latest pass of each point
// between the two stamps, in the order of latency_probe::Point (ns 0: none).
PyObject* latency_marks(PyObject*, PyObject*) {
    const auto all = vx_core::runtime::latency_probe::marks();
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(all.size()));
    if (list == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < all.size(); ++i)
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i),
                        Py_BuildValue("(Lii)", static_cast<long long>(all[i].ns), all[i].cpu, all[i].thread));
    return list;
}

// _loop_rehearsals() -> int: how many rehearsals of a handler call's own work
// the polling event loops ran so far (see LoopBridge::Rehearsal).
PyObject* loop_rehearsals(PyObject*, PyObject*) { return PyLong_FromSize_t(LoopBridge::rehearsals_run()); }

// _rehearsals() -> int: how many rehearsals of an order the engine's lanes
// started so far (see vx_core/runtime/rehearsal.hpp).
PyObject* rehearsals(PyObject*, PyObject*) {
    return PyLong_FromSize_t(vx_core::runtime::rehearsals_started());
}

PyMethodDef g_hook_methods[] = {
    {"_latency_marks", latency_marks, METH_NOARGS, "_latency_marks()\n--\n\n"},
    {"_latency_probe", latency_probe, METH_VARARGS, "_latency_probe(on, trace=False)\n--\n\n"},
    {"_latency_stamps", latency_stamps, METH_NOARGS, "_latency_stamps()\n--\n\n"},
    {"_rehearsals", rehearsals, METH_NOARGS, "_rehearsals()\n--\n\n"},
    {"_loop_rehearsals", loop_rehearsals, METH_NOARGS, "_loop_rehearsals()\n--\n\n"},
    {"_set_stream_reconnect", set_stream_reconnect, METH_VARARGS,
     "_set_stream_reconnect(wait_ms, max_backoff_ms, refusal_limit_ms)\n--\n\n"},
    {"_emit_log", emit_log, METH_VARARGS, "_emit_log(level, target, message, from_engine_thread=False)\n--\n\n"},
    {"_sleep", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(sleep)), METH_VARARGS | METH_KEYWORDS,
     "_sleep(seconds, value=None, error=None, crash=False)\n--\n\n"},
    {"_unconvertible", unconvertible, METH_NOARGS, "_unconvertible()\n--\n\n"},
    {"_await_python", await_python_hook, METH_VARARGS, "_await_python(repeat, function, *args)\n--\n\n"},
    {"_round_trips", round_trips_hook, METH_VARARGS, "_round_trips(repeat, function, *args)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

int add_test_hooks(PyObject* module) {
    return PyModule_AddFunctions(module, g_hook_methods) < 0 ? -1 : add_model_test_hooks(module);
}

} // namespace zorvane::python
