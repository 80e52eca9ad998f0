#include "bridge/awaitable.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "bridge/callable.hpp"
#include "vx_core/runtime/latency_probe.hpp"

namespace zorvane::python {
namespace {

// Looked up once per process, kept for its lifetime.
struct Lookups {
    PyObject* get_running_loop = nullptr;
    PyObject* ensure_future = nullptr;
    PyObject* copy_context = nullptr;
    PyObject* cancelled_error = nullptr;
};

const Lookups* lookups() {
    static Lookups* cached = nullptr;
    if (cached != nullptr)
        return cached;
    PyRef asyncio = PyRef::steal(PyImport_ImportModule("asyncio"));
    PyRef contextvars = asyncio ? PyRef::steal(PyImport_ImportModule("contextvars")) : PyRef();
    if (!contextvars)
        return nullptr;
    auto* made = new Lookups{
        PyObject_GetAttrString(asyncio.get(), "get_running_loop"),
        PyObject_GetAttrString(asyncio.get(), "ensure_future"),
        PyObject_GetAttrString(contextvars.get(), "copy_context"),
        PyObject_GetAttrString(asyncio.get(), "CancelledError"),
    };
    if (!made->get_running_loop || !made->ensure_future || !made->copy_context || !made->cancelled_error) {
        delete made; // the references leak with it, once, on a broken interpreter
        return nullptr;
    }
    cached = made;
    return cached;
}

// Interned once; calls by these names hash nothing.
struct FutureNames {
    PyObject* done = PyUnicode_InternFromString("done");
    PyObject* result = PyUnicode_InternFromString("result");
    PyObject* create_task = PyUnicode_InternFromString("create_task");
    PyObject* run = PyUnicode_InternFromString("run");
    PyObject* create_future = PyUnicode_InternFromString("create_future");
    PyObject* add_done_callback = PyUnicode_InternFromString("add_done_callback");
    PyObject* cancelled = PyUnicode_InternFromString("cancelled");
    PyObject* set_result = PyUnicode_InternFromString("set_result");
    PyObject* set_exception = PyUnicode_InternFromString("set_exception");
};

const FutureNames& future_names() {
    static const FutureNames* made = new FutureNames();
    return *made;
}

// Takes the pending Python error as a PythonError holding the exception.
PythonError fetch_error() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && traceback)
        PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    PythonError error;
    error.exception = PyRef::steal(value);
    return error;
}

// Prints the pending error and sets sys.last_* as the interpreter does.
void print_error() { PyErr_PrintEx(1); }

// future.cancelled(); an error in asking is printed and counts as not cancelled.
bool is_cancelled(PyObject* future) {
    PyRef answer = PyRef::steal(PyObject_CallMethodNoArgs(future, future_names().cancelled));
    if (!answer) {
        print_error();
        return false;
    }
    return answer.get() == Py_True;
}

void set_on_future(PyObject* future, PyObject* setter, PyObject* value) {
    PyRef done = PyRef::steal(PyObject_CallMethodOneArg(future, setter, value));
    if (!done)
        print_error();
}

} // namespace

std::optional<CallContext> current_call_context() {
    const Lookups* cached = lookups();
    if (cached == nullptr)
        return std::nullopt;
    // A call from a handler's first step comes within its loop's drain: the
    // loop is known then, and asking asyncio would cost a getpid() a call.
    std::shared_ptr<LoopBridge> bridge = LoopBridge::draining_here();
    PyRef loop = bridge ? PyRef::borrow(bridge->loop()) : PyRef::steal(PyObject_CallNoArgs(cached->get_running_loop));
    if (!loop)
        return std::nullopt;
    PyRef context = PyRef::steal(PyObject_CallNoArgs(cached->copy_context));
    if (!context)
        return std::nullopt;
    if (!bridge)
        bridge = LoopBridge::of(loop.get());
    if (!bridge)
        return std::nullopt;
    return CallContext{std::make_shared<const CallContext::Objects>(CallContext::Objects{std::move(loop), std::move(context)}),
                       std::move(bridge)};
}

PyObject* PythonError::to_python() const {
    if (exception)
        return Py_NewRef(exception.get());
    return PyObject_CallFunction(type, "s#", message.data(), static_cast<Py_ssize_t>(message.size()));
}

PyObject* engine_panic_type() {
    static PyObject* type = PyErr_NewExceptionWithDoc(
        "zorvane.EnginePanic", "Engine work crashed instead of ending with a value or an error.", PyExc_Exception,
        nullptr);
    return type;
}

namespace detail {

void cancel_work(const std::shared_ptr<CancelState>& cancel) {
    boost::asio::post(cancel->strand, [cancel] {
        cancel->cancelled = true;
        cancel->signal.emit(boost::asio::cancellation_type::all);
    });
}

PyRef create_future(const CallContext& context, const std::shared_ptr<CancelState>& cancel) {
    PyRef future = PyRef::steal(PyObject_CallMethodNoArgs(context.event_loop(), future_names().create_future));
    if (!future)
        return {};
    // Fires once the future is done, whatever the reason; only a cancellation
    // stops the work. A normal completion just drops the watcher.
    PyRef watcher = PyRef::steal(make_callable_one(
        [cancel](PyObject* fut) -> PyObject* {
            if (is_cancelled(fut))
                cancel_work(cancel);
            Py_RETURN_NONE;
        },
        "_zorvane_cancel_watcher"));
    if (!watcher)
        return {};
    PyRef added = PyRef::steal(PyObject_CallMethodOneArg(future.get(), future_names().add_done_callback, watcher.get()));
    if (!added)
        return {};
    return future;
}

void complete_future(PyObject* future, const std::function<PyObject*()>& make_value) {
    if (is_cancelled(future))
        return;
    PyRef value = PyRef::steal(make_value());
    if (!value) {
        PythonError cause = fetch_error();
        PyRef text = cause.exception ? PyRef::steal(PyObject_Str(cause.exception.get())) : PyRef();
        const char* detail = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
        if (!detail)
            PyErr_Clear();
        complete_future_with_panic(future, std::string("result conversion failed: ") + (detail ? detail : "unknown"));
        return;
    }
    set_on_future(future, future_names().set_result, value.get());
}

void complete_future_with_error(PyObject* future, const PythonError& error) {
    if (is_cancelled(future))
        return;
    PyRef exception = PyRef::steal(error.to_python());
    if (!exception) {
        print_error();
        return;
    }
    set_on_future(future, future_names().set_exception, exception.get());
}

void complete_future_with_crash(PyObject* future, std::exception_ptr crash) {
    std::string what = "unknown error";
    try {
        std::rethrow_exception(crash);
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    complete_future_with_panic(future, what);
}

void complete_future_with_panic(PyObject* future, const std::string& what) {
    if (is_cancelled(future))
        return;
    PyObject* type = engine_panic_type();
    if (type == nullptr) {
        print_error();
        return;
    }
    complete_future_with_error(future, PythonError::of("engine future panicked: " + what, type));
}

} // namespace detail

namespace {

using AwaitResult = std::expected<PyRef, PythonError>;

// How long engine work that awaits Python spins for the answer before it
// suspends. A serial round trip (a backtest's handler per candle) mostly
// answers well within it, and then costs no cross-thread wake-up.
constexpr std::chrono::microseconds kSpinBudget{100};

// How long a lane that handed work to Python waits awake for what comes back:
// a handler's first requests come within tens of microseconds of its call.
constexpr std::chrono::microseconds kHandlerReply{500};

// A task whose answers all come within the budget never suspends, so its
// strand never runs what was queued behind it, a cancellation included.
// Every so many answers in a row it therefore suspends anyway.
constexpr unsigned kAnswersBetweenSuspensions = 64;
thread_local unsigned t_answers_without_suspension = 0;

// Delivers an await_python outcome at most once: to the engine task spinning
// for it, or to the completion it left when it suspended. If nothing was
// delivered by the time the last holder lets go, the engine side sees
// CancelledError.
class AwaitState {
public:
    using Complete = std::move_only_function<void(AwaitResult)>;
    AwaitState() = default;
    ~AwaitState() { finish(std::unexpected(cancelled())); }

    // True when the outcome went to an engine task still spinning for it.
    bool finish(AwaitResult result) {
        Complete complete;
        {
            std::lock_guard lock(mutex_);
            if (finished_)
                return false;
            finished_ = true;
            if (!complete_) {
                outcome_.emplace(std::move(result));
                ready_.store(true, std::memory_order_release);
                return true;
            }
            complete = std::move(complete_);
        }
        complete(std::move(result));
        return false;
    }

    // Spins up to `budget` for the outcome; empty if it did not come.
    std::optional<AwaitResult> wait_briefly(std::chrono::microseconds budget) {
        const auto deadline = std::chrono::steady_clock::now() + budget;
        for (unsigned round = 1; !ready_.load(std::memory_order_acquire); ++round) {
            __builtin_ia32_pause();
            if (round % 64 == 0 && std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
        }
        std::lock_guard lock(mutex_);
        std::optional<AwaitResult> outcome = std::move(outcome_);
        outcome_.reset();
        return outcome;
    }

    // Gives back an outcome taken by wait_briefly, for on_finish to deliver.
    void put_back(AwaitResult outcome) {
        std::lock_guard lock(mutex_);
        outcome_.emplace(std::move(outcome));
    }

    // Hands the outcome to `complete` now if it came, or when it comes.
    void on_finish(Complete complete) {
        std::optional<AwaitResult> outcome;
        {
            std::lock_guard lock(mutex_);
            if (!outcome_) {
                complete_ = std::move(complete);
                return;
            }
            outcome = std::move(outcome_);
            outcome_.reset();
        }
        complete(std::move(*outcome));
    }

    static PythonError cancelled() {
        const Lookups* cached = lookups(); // filled before any CallContext existed
        return PythonError::of("", cached ? cached->cancelled_error : PyExc_RuntimeError);
    }

private:
    std::mutex mutex_;
    std::atomic<bool> ready_{false};
    bool finished_ = false;
    std::optional<AwaitResult> outcome_;
    Complete complete_;
};

// Spinning holds a worker; with many tasks awaiting Python at once only a
// few spin, the rest suspend as before.
constexpr int kMaxSpinners = 2;
std::atomic<int> g_spinners{0};

// Spins for the outcome when that looks worthwhile; empty if it did not come.
std::optional<AwaitResult> spin_for(AwaitState& state, LoopBridge& bridge) {
    // A lane spins for its whole queue when it runs dry; spinning here would
    // hold up the lane's other tasks (the strategy task a handler is waiting
    // on among them).
    if (vx_core::runtime::on_lane_thread() || !bridge.spin_worthwhile())
        return std::nullopt;
    std::optional<AwaitResult> outcome;
    if (g_spinners.fetch_add(1, std::memory_order_relaxed) < kMaxSpinners) {
        outcome = state.wait_briefly(kSpinBudget);
        bridge.spin_paid_off(outcome.has_value());
    }
    g_spinners.fetch_sub(1, std::memory_order_relaxed);
    return outcome;
}

// Sends `value` (or, when null, the pending error) to `state`. Loop thread,
// lock held.
void deliver(AwaitState& state, PyObject* value, LoopBridge* bridge) {
    const bool spinning =
        value == nullptr ? state.finish(std::unexpected(fetch_error())) : state.finish(PyRef::steal(value));
    if (spinning && bridge != nullptr)
        bridge->expect_post();
}

// Sends the outcome of a done task to `state`. Loop thread, lock held.
void forward_outcome(AwaitState& state, PyObject* task, LoopBridge* bridge) {
    deliver(state, PyObject_CallMethodNoArgs(task, future_names().result), bridge);
}

// Sends the task's outcome to `state` now if it is done, else when it is.
// Loop thread, lock held.
void forward_when_done(const std::shared_ptr<AwaitState>& state, PyObject* task, LoopBridge& bridge) {
    PyRef done = PyRef::steal(PyObject_CallMethodNoArgs(task, future_names().done));
    if (!done) {
        state->finish(std::unexpected(fetch_error()));
        return;
    }
    if (done.get() == Py_True) {
        forward_outcome(*state, task, &bridge);
        return;
    }
    PyRef forwarder = PyRef::steal(make_callable_one(
        [state, weak = bridge.weak_from_this()](PyObject* finished) -> PyObject* {
            forward_outcome(*state, finished, weak.lock().get());
            Py_RETURN_NONE;
        },
        "_zorvane_task_done"));
    PyRef added =
        forwarder ? PyRef::steal(PyObject_CallMethodOneArg(task, future_names().add_done_callback, forwarder.get())) : PyRef();
    if (!added)
        state->finish(std::unexpected(fetch_error()));
}

// Runs on the loop thread with the lock held: starts the awaitable as a task
// and forwards its outcome to `state`.
void start_task(const std::shared_ptr<AwaitState>& state, const CallContext::Objects& context, LoopBridge& bridge,
                std::move_only_function<PyObject*()>& make) {
    vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::HandlerStarted);
    PyRef awaitable = PyRef::steal(make());
    if (!awaitable) {
        state->finish(std::unexpected(fetch_error()));
        return;
    }
    if (PyCoro_CheckExact(awaitable.get())) {
        FirstStep first =
            bridge.handler_host().step(context.event_loop.get(), context.context.get(), awaitable.get(), bridge);
        switch (first.kind) {
        case FirstStep::Returned:
            return deliver(*state, first.value.release(), &bridge);
        case FirstStep::Raised:
            return deliver(*state, nullptr, &bridge);
        case FirstStep::Waits:
            return forward_when_done(state, first.task.get(), bridge);
        case FirstStep::NotRun:
            break;
        }
    }
    // For a coroutine, ensure_future would only look up the running loop
    // and call its create_task; calling that directly saves two frames.
    PyRef create = PyCoro_CheckExact(awaitable.get())
                       ? PyRef::steal(PyObject_GetAttr(context.event_loop.get(), future_names().create_task))
                       : PyRef::borrow(lookups()->ensure_future);
    PyObject* arguments[] = {context.context.get(), create.get(), awaitable.get()};
    PyRef task = create ? PyRef::steal(PyObject_VectorcallMethod(future_names().run, arguments,
                                                                 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr))
                        : PyRef();
    if (!task) {
        state->finish(std::unexpected(fetch_error()));
        return;
    }
    // The task's first step runs here and now: a handler that does not
    // suspend is then done without a loop turn and without a done callback.
    if (bridge.step_now(task.get())) {
        forward_when_done(state, task.get(), bridge);
        return;
    }
    // Otherwise it is done, if it does not suspend, after the first step the
    // loop runs before the next drain: the outcome goes to the engine from
    // there. The bridge owns this task, so a plain pointer to it cannot
    // dangle (and a shared one would keep a closed loop's bridge alive).
    bridge.after_ready([state, task = std::move(task), bridge = &bridge]() {
        forward_when_done(state, task.get(), *bridge);
    });
}

} // namespace

boost::asio::awaitable<AwaitResult> await_python(const CallContext& context,
                                                 std::move_only_function<PyObject*()> make_awaitable) {
    // Work cancelled while it spun (see below) stops before the next call.
    auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != boost::asio::cancellation_type::none)
        co_return std::unexpected(AwaitState::cancelled());

    vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::HandlerPosted);
    auto state = std::make_shared<AwaitState>();
    // Queued on the bridge, so it holds the bridge by a plain pointer.
    const bool woke = context.bridge->post_start([state, objects = context.objects, bridge = context.bridge.get(),
                                            make = std::move(make_awaitable)]() mutable {
        start_task(state, *objects, *bridge, make);
    });
    // A lane waits for the handler's answer (and the requests it makes)
    // without sleeping, giving way to the loop if it was woken onto this CPU.
    vx_core::runtime::await_reply(kHandlerReply);
    // Only a loop that is running already answers on another CPU: one just
    // woken may be queued behind this very spin.
    std::optional<AwaitResult> spun;
    if (!woke)
        spun = spin_for(*state, *context.bridge);
    if (auto outcome = std::move(spun)) {
        if (++t_answers_without_suspension < kAnswersBetweenSuspensions)
            co_return std::move(*outcome);
        // Hand the answer over through a suspension (on_finish below posts it).
        state->put_back(std::move(*outcome));
    }
    t_answers_without_suspension = 0;

    // The suspended frame must not own the state: the state owns the
    // completion, which owns the frame, and the state's last holder letting
    // go is what tells the frame that no outcome will come.
    auto initiation = [](auto handler, std::shared_ptr<AwaitState> held) {
        auto executor = boost::asio::get_associated_executor(handler, vx_core::runtime::executor());
        auto slot = boost::asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected())
            slot.assign([weak = std::weak_ptr<AwaitState>(held)](boost::asio::cancellation_type) {
                if (auto alive = weak.lock())
                    alive->finish(std::unexpected(AwaitState::cancelled()));
            });
        held->on_finish([handler = std::move(handler), executor](AwaitResult result) mutable {
            boost::asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
                boost::asio::get_associated_cancellation_slot(handler).clear();
                std::move(handler)(std::move(result));
            });
        });
    };
    co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(AwaitResult)>(
        initiation, boost::asio::use_awaitable, std::move(state));
}

} // namespace zorvane::python
