/*
 * Exposes the engine's run to Python as an object with an awaitable `connect` and an awaitable
 * `start`. `connect` checks the config and the strategy on the calling thread, then `connect_work`
 * builds the engine run and wraps it in a shared `RuntimeState`; `start_work` later drives that
 * same state once. Both coroutines put their call context in the one `CallContextSlot` that the
 * handler bridges read, so handlers run on the loop of whichever call is in progress. The clock
 * and the first-tick delay are process-wide settings shared by the runs.
 */
#include "runtime/runtime.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/awaitable.hpp"
#include "models/framework.hpp"
#include "models/models.hpp"
#include "models/runtime_config.hpp"
#include "runtime/call_context_slot.hpp"
#include "runtime/handler.hpp"
#include "vx_core/log/log.hpp"
#include "zorvane/runtime/runtime.hpp"
#include "zorvane/utils/log_err.hpp"

namespace zorvane::python {
namespace {

namespace rt = ::zorvane::runtime;
using ::zorvane::utils::kLogErrTarget;

constexpr std::string_view kTarget = "zorvane::runtime";
constexpr const char* kConstructorText =
    "call the 'connect' static method to initialise this class, the constructor is not meant to be used.";

// One built run and where its single `start` stands. A run is started once:
// a second start would replay on top of the first one's books.
struct RuntimeState {
    // Moves forward only: Ready to Running by the exchange in `start_work`, Running to Ended by
    // `StartPermit`.
    enum Stage : int { Ready, Running, Ended };
    std::shared_ptr<rt::Runtime> runtime;
    std::shared_ptr<CallContextSlot> slot; // read by the run's handler bridges
    std::atomic<int> stage{Ready};
};

struct RuntimeObject {
    PyObject_HEAD
    std::shared_ptr<RuntimeState> state;
};

RuntimeObject* as_runtime(PyObject* self) { return reinterpret_cast<RuntimeObject*>(self); }

// The type is read first and released last, since each instance of a heap type holds a reference
// to it. The destructor call drops this object's share of the state; a start still in progress
// holds its own.
void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    as_runtime(self)->~RuntimeObject();
    type->tp_free(self);
    Py_DECREF(type);
}

// Without this slot the type would inherit `object.__new__`, and Python could make an instance
// with no run behind it. Unexpected arguments fail in the parser first; a plain `Runtime()` gets
// the constructor text.
PyObject* runtime_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    if (!models::py::parse_arguments("Runtime", args, kwargs, {}, 0, {}))
        return nullptr;
    PyErr_SetString(PyExc_Exception, kConstructorText);
    return nullptr;
}

PyObject* new_runtime_object(std::shared_ptr<RuntimeState> state);

// Guards `g_first_tick`, which is an optional and not atomic. It is read once per connect, so a
// change reaches only runs connected afterwards.
std::mutex g_first_tick_mutex;
std::optional<std::chrono::milliseconds> g_first_tick;
// Milliseconds since the epoch; kSystemClock: the system clock.
constexpr std::int64_t kSystemClock = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> g_clock{kSystemClock};

// An exception raised here is also logged, written as Python writes it:
// "Exception: {text}".
PythonError logged_exception(std::string message) {
    VX_ERROR(kLogErrTarget, "Exception: {}", message);
    return PythonError::of(std::move(message));
}

// Returns null so that a caller can log, raise and leave in one statement.
PyObject* raise_logged(PyObject* type, std::string_view type_name, std::string message) {
    VX_ERROR(kLogErrTarget, "{}: {}", type_name, message);
    PyErr_SetString(type, message.c_str());
    return nullptr;
}

// Parameters are taken by value because the coroutine's frame must own them: `connect` returns its
// awaitable and its locals are gone while this work may still be going on.
Work<std::shared_ptr<RuntimeState>> connect_work(CallContext context, rt::RuntimeConfig config,
                                                 rt::RuntimeHandler handler, std::shared_ptr<CallContextSlot> slot) {
    // Building the run may already call handlers; they run on this call's loop.
    CallContextSlot::Scope driving(slot, std::move(context));
    // Named arguments only: g++ 12 destroys some temporaries of a co_await
    // expression twice.
    auto services = rt::RuntimeServices::defaults();
    {
        std::lock_guard lock(g_first_tick_mutex);
        services.candle_timer_first_tick = g_first_tick;
    }
    // Read on every use, so that a demo can move it while the run goes on.
    services.clock = [] {
        // Relaxed is enough, as the number stands alone and no other data is published with it. A
        // stored 1500 reads as 1.5 seconds after the epoch.
        const std::int64_t millis = g_clock.load(std::memory_order_relaxed);
        const auto system = std::chrono::system_clock::now();
        return millis == kSystemClock
                   ? std::chrono::time_point_cast<vx_core::utils::time::UtcDateTime::duration>(system)
                   : vx_core::utils::time::UtcDateTime(std::chrono::milliseconds(millis));
    };
    auto runtime = co_await rt::Runtime::create(std::move(config), std::move(handler), std::move(services));
    if (!runtime)
        co_return std::unexpected(logged_exception("Failed to create a runtime: " + runtime.error().message()));
    VX_INFO(kTarget, "Connected to runtime successfully");
    auto state = std::make_shared<RuntimeState>();
    state->runtime = std::move(*runtime);
    // The handler bridges hold this same slot, so the context that `start_work` puts in it later
    // is the one they see.
    state->slot = std::move(slot);
    co_return state;
}

PyObject* connect(PyObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"_config", "py_strategy"};
    PyObject* a[2];
    if (!models::py::parse_arguments("connect", args, kwargs, kNames, 2, a))
        return nullptr;
    models::RuntimeConfig config;
    if (!models::from_python(a[0], config)) {
        models::py::wrap_argument_error("_config");
        return nullptr;
    }
    VX_INFO(kTarget, "Connecting to runtime with mode {} on {}...", models::debug_string(config.mode),
            models::debug_string(config.exchange));
    // Failures up to `spawn_awaitable` are raised by the call to `connect` itself; those of
    // `connect_work` come out through the awaitable.
    auto engine_config = models::try_from(config);
    if (!engine_config) {
        const PythonError error = logged_exception("Failed to parse config: " + engine_config.error());
        PyErr_SetString(PyExc_Exception, error.message.c_str());
        return nullptr;
    }
    // Values that pass the conversion but cannot make a sound run, and
    // handlers the run could not call, are refused here rather than mid-run.
    if (auto error = models::runtime_value_error(config))
        return raise_logged(PyExc_ValueError, "ValueError", std::move(*error));
    if (auto error = handler_mismatch(a[1]))
        return raise_logged(PyExc_TypeError, "TypeError", std::move(*error));
    auto slot = std::make_shared<CallContextSlot>();
    // `config` is moved away here, so the conversion and value checks that read it have to come
    // earlier. `slot` is copied, because the coroutine below needs it too.
    auto handler =
        make_runtime_handler(a[1], std::make_shared<const models::RuntimeConfig>(std::move(config)), slot);
    VX_DEBUG(kTarget, "Hooked the Python strategy to the runtime handler");

    auto context = current_call_context();
    if (!context)
        return nullptr;
    // Copied in a statement of its own: the order in which function arguments are evaluated is
    // unspecified, so a copy made inside the call below could read a context already moved from.
    CallContext driving = *context;
    return spawn_awaitable<std::shared_ptr<RuntimeState>>(
        std::move(*context),
        connect_work(std::move(driving), std::move(*engine_config), std::move(handler), std::move(slot)),
        [](std::shared_ptr<RuntimeState> state) { return new_runtime_object(std::move(state)); });
}

// Marks the run ended when `start`'s work ends, however it ends (a cancelled
// start too).
class StartPermit {
public:
    explicit StartPermit(std::shared_ptr<RuntimeState> state) : state_(std::move(state)) {}
    ~StartPermit() { state_->stage.store(RuntimeState::Ended); }
    StartPermit(const StartPermit&) = delete;
    StartPermit& operator=(const StartPermit&) = delete;

private:
    std::shared_ptr<RuntimeState> state_;
};

// Holds its own share of the state, so the engine run outlives the Python object if that is
// dropped while the run goes on.
Work<std::monostate> start_work(CallContext context, std::shared_ptr<RuntimeState> state) {
    VX_DEBUG(kTarget, "Acquiring mutex lock on the runtime...");
    // Tried, never queued: a second start while one runs fails at once, and
    // one after the run ended too.
    int stage = RuntimeState::Ready;
    // The exchange lets exactly one caller through, even when two arrive together. On failure it
    // writes the stage it found into `stage`, which picks the message: Running for an overlapping
    // start, Ended for a late one.
    if (!state->stage.compare_exchange_strong(stage, RuntimeState::Running)) {
        if (stage == RuntimeState::Running)
            co_return std::unexpected(logged_exception(
                "Failed to acquire mutex lock, Runtime.start() is called more than once: operation would block"));
        co_return std::unexpected(logged_exception(
            "Runtime.start() was called again after its run ended: a run is started once, connect a new Runtime "
            "for another run"));
    }
    // Made only after the exchange succeeded; a refused start holding a permit would mark the
    // other caller's run as ended. Declared before `driving`, it is destroyed after it, so the
    // context scope is closed before the stage reads Ended.
    StartPermit permit(state);
    VX_DEBUG(kTarget, "Acquired mutex lock on the runtime successfully");
    CallContextSlot::Scope driving(state->slot, std::move(context));
    // A run that fails also leaves the stage at Ended, so it cannot be retried on this object.
    auto ended = co_await state->runtime->start();
    if (!ended)
        co_return std::unexpected(
            PythonError::of("An error occurred while executing the runtime: " + ended.error().message()));
    co_return std::monostate{};
}

// The stage is not looked at here: a repeated start still returns an awaitable, and the refusal
// arrives through it.
PyObject* start(PyObject* self, PyObject*) {
    auto context = current_call_context();
    if (!context)
        return nullptr;
    CallContext driving = *context;
    return spawn_awaitable<std::monostate>(std::move(*context),
                                           start_work(std::move(driving), as_runtime(self)->state),
                                           [](std::monostate) -> PyObject* { Py_RETURN_NONE; });
}

// `connect` takes three parameters where `PyCFunction` has two; the cast through `void (*)()`
// keeps the compiler from warning, and the keyword flag makes Python call it with all three. The
// `--` line in each doc string lets Python read the text before it as the signature.
PyMethodDef g_methods[] = {
    {"connect", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(connect)),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC, "connect(_config, py_strategy)\n--\n\n"},
    {"start", start, METH_NOARGS, "start($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_new, reinterpret_cast<void*>(runtime_new)},
    {Py_tp_methods, g_methods},
    {Py_tp_doc, const_cast<char*>("")},
    {0, nullptr},
};

// Not a base type: Python code cannot subclass it.
PyType_Spec g_spec{"zorvane.runtime.Runtime", sizeof(RuntimeObject), 0, Py_TPFLAGS_DEFAULT, g_slots};

PyObject* new_runtime_object(std::shared_ptr<RuntimeState> state) {
    PyTypeObject* type = runtime_type();
    if (type == nullptr)
        return nullptr;
    auto* object = PyObject_New(RuntimeObject, type);
    if (object == nullptr)
        return nullptr;
    // `PyObject_New` sets up only the object header, so the shared pointer must be constructed in
    // place; assigning to it would treat raw memory as a live pointer.
    new (&object->state) std::shared_ptr<RuntimeState>(std::move(state));
    return reinterpret_cast<PyObject*>(object);
}

} // namespace

// An empty value puts the system clock back. Runs already connected follow the change, because
// their clock loads this on each call.
void set_clock(std::optional<std::int64_t> millis) { g_clock.store(millis.value_or(kSystemClock)); }

void set_candle_timer_first_tick(std::optional<std::chrono::milliseconds> delay) {
    std::lock_guard lock(g_first_tick_mutex);
    g_first_tick = delay;
}

// Made on first use and kept for the life of the process. If creation fails the pointer stays
// null, so the next call tries again. Call with the interpreter lock held.
PyTypeObject* runtime_type() {
    static PyTypeObject* type = nullptr;
    if (type == nullptr)
        type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&g_spec));
    return type;
}

} // namespace zorvane::python
