#include "runtime/backtest_run.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/callable.hpp"
#include "models/engine.hpp"
#include "models/models.hpp"
#include "runtime/handler_call.hpp"
#include "runtime/ready_candles.hpp"
#include "runtime/strategy_trader.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/duration_text.hpp"
#include "zorvane/runtime/backtest_replay.hpp"
#include "zorvane/runtime/sigint.hpp"
#include "zorvane/utils/log_err.hpp"

namespace zorvane::python {
namespace {

namespace rt = ::zorvane::runtime;
namespace entities = vx_core::domain::exchanges::entities;
using Clock = std::chrono::steady_clock;

// How often a suspended handler is looked at for SIGINT and for the time limit
// of on_candle_closed.
constexpr double kWatchPeriodSeconds = 0.02;
constexpr auto kHeartbeatPeriod = std::chrono::hours(1);

struct Lookups {
    PyObject* current_task = nullptr;
    PyObject* cancelled_error = nullptr;
    PyObject* get_running_loop = nullptr;
};

const Lookups* lookups() {
    static Lookups* cached = nullptr;
    if (cached != nullptr)
        return cached;
    PyRef asyncio = PyRef::steal(PyImport_ImportModule("asyncio"));
    if (!asyncio)
        return nullptr;
    auto* made = new Lookups{PyObject_GetAttrString(asyncio.get(), "current_task"),
                             PyObject_GetAttrString(asyncio.get(), "CancelledError"),
                             PyObject_GetAttrString(asyncio.get(), "get_running_loop")};
    if (!made->current_task || !made->cancelled_error || !made->get_running_loop) {
        delete made;
        return nullptr;
    }
    cached = made;
    return cached;
}

// The handler's name as an interned string, made once per process.
PyObject* method_name(const HandlerName& handler) {
    static std::unordered_map<const char*, PyObject*> names;
    auto [slot, added] = names.try_emplace(handler.name, nullptr);
    if (added)
        slot->second = PyUnicode_InternFromString(handler.name);
    return slot->second;
}

// The iterator `await awaitable` would step; null (no error set) for an object
// that is not awaitable, null with an error set when asking failed.
PyObject* awaited_iterator(PyObject* awaitable) {
    if (PyCoro_CheckExact(awaitable))
        return Py_NewRef(awaitable);
    const PyAsyncMethods* async = Py_TYPE(awaitable)->tp_as_async;
    if (async != nullptr && async->am_await != nullptr)
        return async->am_await(awaitable);
    if (is_awaitable(awaitable)) // a generator-based coroutine
        return Py_NewRef(awaitable);
    return nullptr;
}

// Throws `exception` into `iterator` as `await` does: the next value it
// yields, its return, or the error it ends with.
PySendResult throw_into(PyObject* iterator, PyObject* exception, PyObject** result) {
    PyRef thrower = PyRef::steal(PyObject_GetAttrString(iterator, "throw"));
    if (!thrower) {
        PyErr_Clear();
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
        return PYGEN_ERROR;
    }
    *result = PyObject_CallOneArg(thrower.get(), exception);
    if (*result != nullptr)
        return PYGEN_NEXT;
    if (!PyErr_ExceptionMatches(PyExc_StopIteration))
        return PYGEN_ERROR;
    PyErr_Clear(); // handlers' return values are not used
    *result = Py_NewRef(Py_None);
    return PYGEN_RETURN;
}

// iterator.close(), when it has one; errors in closing are dropped.
void close_iterator(PyObject* iterator) {
    PyRef closed = PyRef::steal(PyObject_CallMethod(iterator, "close", nullptr));
    if (!closed)
        PyErr_Clear();
}

class BacktestRun {
public:
    explicit BacktestRun(std::shared_ptr<RuntimeState> state) : state_(std::move(state)) {}
    ~BacktestRun() { end(); }

    // One step of the awaitable: `thrown` (when set) is what the caller's
    // task threw in, else `sent` is what it sent. Yields, returns None or
    // fails, as PyIter_Send reports.
    PySendResult resume(PyObject* sent, PyObject* thrown, PyObject** result);

    // The caller closed the awaitable.
    void close() {
        if (awaiting_ != nullptr)
            close_iterator(awaiting_);
        end();
    }

private:
    enum class Phase { Begin, Init, Load, Replay, Complete, Ended };
    enum class Interrupt { None, Timeout, Sigint };

    // What stepping a call gave.
    struct Stepped {
        // Failed: the handler ran and failed; Uncallable: it could not be
        // called at all, which ends the run whichever handler it is.
        enum Kind { Yielded, Returned, Failed, Uncallable, Raised, Interrupted } kind;
        PyObject* yielded = nullptr; // Yielded: a new reference
        std::string error;           // Failed
    };

    Stepped advance();
    Stepped call(const HandlerName& handler, PyObject* first = nullptr, PyObject* second = nullptr);
    Stepped step(PyObject* sent, PyObject* thrown);
    void settle(Stepped stepped);
    Stepped begin();
    Stepped start_load();
    Stepped deliver(rt::ReplayDelivery delivery);
    Stepped not_made(const HandlerName& handler, std::optional<std::string> text = std::nullopt);
    bool prepare_candles();
    PyObject* history_dict();
    void watch_suspension();
    void arm_watch();
    void on_watch();
    void stop_watching();
    void fail(std::string message) {
        failure_ = std::string(kRunFailedPrefix) + message;
        end();
    }
    void end();

    std::shared_ptr<RuntimeState> state_;
    Phase phase_ = Phase::Begin;
    std::optional<StartPermit> permit_;
    std::optional<rt::SigintWatch> watch_;
    bool sigint_unwatchable_ = false;
    std::optional<std::string> failure_; // the text start raises
    PyRef loop_;

    // The call in progress and the iterator it waits in, if it suspended.
    const HandlerName* calling_ = nullptr;
    PyObject* awaiting_ = nullptr;
    Clock::time_point candle_since_{};
    PyRef task_;  // the caller's task, while a call is suspended
    PyRef timer_; // the watch of a suspended call
    Interrupt interrupt_ = Interrupt::None;
    PyRef trader_; // the handlers' trader, while no one else holds it

    std::shared_ptr<std::optional<Result<rt::BacktestReplay>>> loaded_;
    std::optional<rt::BacktestReplay> replay_;
    std::vector<ReadyCandles> candles_;
    Clock::time_point began_{};
    Clock::time_point last_beat_{};
    std::uint64_t deliveries_ = 0;
};

constexpr HandlerName kLoading{"<loading>", ""};

PySendResult BacktestRun::resume(PyObject* sent, PyObject* thrown, PyObject** result) {
    try {
        Stepped stepped;
        if (awaiting_ != nullptr) {
            stepped = step(sent, thrown);
        } else if (thrown != nullptr || phase_ == Phase::Ended) {
            // Thrown in before the first step, or stepped after the end.
            end();
            if (thrown != nullptr)
                PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(thrown)), thrown);
            else
                PyErr_SetString(PyExc_RuntimeError, "cannot reuse an already awaited Runtime.start()");
            return PYGEN_ERROR;
        } else {
            stepped = advance();
        }
        for (;;) {
            if (stepped.kind == Stepped::Yielded) {
                *result = stepped.yielded;
                return PYGEN_NEXT;
            }
            if (stepped.kind == Stepped::Raised) {
                PyObject *type, *value, *traceback;
                PyErr_Fetch(&type, &value, &traceback);
                end();
                PyErr_Restore(type, value, traceback);
                return PYGEN_ERROR;
            }
            settle(std::move(stepped));
            if (phase_ == Phase::Ended)
                break;
            stepped = advance();
        }
    } catch (const std::exception& crash) {
        end();
        failure_ = std::string("engine future panicked: ") + crash.what();
        PyErr_SetString(engine_panic_type(), failure_->c_str());
        return PYGEN_ERROR;
    }
    if (failure_) {
        PyErr_SetString(PyExc_Exception, failure_->c_str());
        return PYGEN_ERROR;
    }
    *result = Py_NewRef(Py_None);
    return PYGEN_RETURN;
}

// Calls the strategy's handler with a trader and the event's arguments
// (references taken), and steps its coroutine at once, in the caller's task.
// The trader is the last call's when nothing else holds that one: no handler
// can tell it from a new one, and it costs nothing to make.
BacktestRun::Stepped BacktestRun::call(const HandlerName& handler, PyObject* first, PyObject* second) {
    calling_ = &handler;
    if (!trader_ || Py_REFCNT(trader_.get()) != 1)
        trader_ = PyRef::steal(new_strategy_trader(state_->config, state_->runtime->request_fn(), true));
    PyObject* arguments[] = {nullptr, state_->strategy.get(), trader_.get(), first, second};
    const std::size_t count = second != nullptr ? 4 : first != nullptr ? 3 : 2;
    PyObject* made = trader_ ? PyObject_VectorcallMethod(method_name(handler), arguments + 1,
                                                         count | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr)
                             : nullptr;
    Py_XDECREF(first);
    Py_XDECREF(second);
    if (made == nullptr) { // the call itself failed: its own error, as Python wrote it
        Stepped failed{Stepped::Uncallable, nullptr, describe_pending()};
        PyErr_Clear();
        return failed;
    }
    awaiting_ = awaited_iterator(made);
    if (awaiting_ == nullptr && !PyErr_Occurred()) {
        // Nothing can run it: the handler was never an async function.
        std::string message = std::string("TypeError: `") + handler.name +
                              "` must be a coroutine function (async def), it returned " + Py_TYPE(made)->tp_name +
                              " instead of a coroutine";
        Py_DECREF(made);
        return Stepped{Stepped::Uncallable, nullptr, std::move(message)};
    }
    Py_DECREF(made);
    if (awaiting_ == nullptr)
        return step(nullptr, nullptr);
    return step(Py_None, nullptr);
}

// Sends into (or throws into) the iterator the call waits in. Without one, a
// Python error is pending: the call failed as it started.
BacktestRun::Stepped BacktestRun::step(PyObject* sent, PyObject* thrown) {
    PyObject* out = nullptr;
    PySendResult sent_result = PYGEN_ERROR;
    if (awaiting_ != nullptr)
        sent_result = thrown != nullptr ? throw_into(awaiting_, thrown, &out) : PyIter_Send(awaiting_, sent, &out);
    if (sent_result == PYGEN_NEXT) {
        if (interrupt_ != Interrupt::None) {
            // It ignored the cancellation meant to end it.
            Py_DECREF(out);
            close_iterator(awaiting_);
            sent_result = PYGEN_RETURN;
            out = Py_NewRef(Py_None);
        } else {
            if (!timer_)
                watch_suspension();
            return Stepped{Stepped::Yielded, out, {}};
        }
    }
    // The call's own error waits while the run lets go of its wait.
    PyObject *error_type = nullptr, *error_value = nullptr, *error_traceback = nullptr;
    if (sent_result == PYGEN_ERROR)
        PyErr_Fetch(&error_type, &error_value, &error_traceback);
    Py_CLEAR(awaiting_);
    stop_watching();
    if (sent_result == PYGEN_ERROR)
        PyErr_Restore(error_type, error_value, error_traceback);
    if (interrupt_ != Interrupt::None) {
        if (sent_result == PYGEN_RETURN)
            Py_DECREF(out);
        else
            PyErr_Clear();
        PyRef remaining = task_ ? PyRef::steal(PyObject_CallMethod(task_.get(), "uncancel", nullptr)) : PyRef();
        task_ = PyRef();
        if (!remaining)
            PyErr_Clear();
        else if (PyLong_AsLong(remaining.get()) > 0) {
            // Someone else cancelled the task too: that goes on up.
            interrupt_ = Interrupt::None;
            PyErr_SetNone(lookups()->cancelled_error);
            return Stepped{Stepped::Raised, nullptr, {}};
        }
        return Stepped{Stepped::Interrupted, nullptr, {}};
    }
    task_ = PyRef();
    if (sent_result == PYGEN_RETURN) {
        Py_DECREF(out);
        return Stepped{Stepped::Returned, nullptr, {}};
    }
    // The run's task cancelled: that goes on up, as through await. Anything
    // else the task threw in (a handler that yielded what no task takes) is
    // the handler's own failure.
    if (thrown != nullptr &&
        (calling_ == &kLoading || PyErr_GivenExceptionMatches(thrown, lookups()->cancelled_error)))
        return Stepped{Stepped::Raised, nullptr, {}};
    if (calling_ == &kLoading) {
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        PyRef text = value ? PyRef::steal(PyObject_Str(value)) : PyRef();
        const char* chars = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
        std::string message = chars ? chars : "<unknown error>";
        PyErr_Clear();
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        return Stepped{Stepped::Failed, nullptr, std::move(message)};
    }
    std::string message = std::string(calling_->error_prefix) + describe_pending();
    PyErr_Clear();
    VX_ERROR(utils::kLogErrTarget, "{}", message);
    return Stepped{Stepped::Failed, nullptr, std::move(message)};
}

// What the outcome of the call means for the run.
void BacktestRun::settle(Stepped stepped) {
    const HandlerName* called = std::exchange(calling_, nullptr);
    if (stepped.kind == Stepped::Interrupted) {
        if (std::exchange(interrupt_, Interrupt::None) == Interrupt::Timeout)
            return fail(fmt::format("`on_candle_closed` timed out: {}",
                                    vx_core::utils::debug_duration(state_->runtime->services().candle_handler_timeout)));
        VX_WARN(kRuntimeTarget, "Received SIGINT, shutting down...");
        VX_INFO(kRuntimeTarget, "Shutting down runtime...");
        return end();
    }
    if (stepped.kind == Stepped::Uncallable)
        return fail(std::move(stepped.error));
    const bool failed = stepped.kind == Stepped::Failed;
    if (called == &kOnCandleClosed) {
        // Its failure is not the replay's: the next candle comes all the same.
        // One that ran over its limit without suspending ends the run as one
        // that was cut off would.
        const auto limit = state_->runtime->services().candle_handler_timeout;
        if (Clock::now() - candle_since_ >= limit)
            fail(fmt::format("`on_candle_closed` timed out: {}", vx_core::utils::debug_duration(limit)));
        return;
    }
    if (failed)
        return fail(std::move(stepped.error));
    if (called == &kOnInit) {
        phase_ = Phase::Load;
    } else if (called == &kLoading) {
        if (!loaded_ || !*loaded_)
            return fail("the candles were not loaded");
        auto loaded = std::move(**loaded_);
        loaded_.reset();
        if (!loaded)
            return fail(loaded.error().message());
        replay_.emplace(std::move(*loaded));
        if (!prepare_candles())
            return fail(describe_pending());
        phase_ = Phase::Replay;
    } else if (called == &kOnBacktestComplete) {
        end();
    }
}

BacktestRun::Stepped BacktestRun::advance() {
    switch (phase_) {
    case Phase::Begin:
        return begin();
    case Phase::Init:
        return call(kOnInit);
    case Phase::Load:
        return start_load();
    case Phase::Replay:
        break;
    case Phase::Complete:
    case Phase::Ended:
        return Stepped{Stepped::Returned, nullptr, {}};
    }
    if ((watch_ && watch_->fired()) || sigint_unwatchable_) {
        interrupt_ = Interrupt::Sigint;
        return Stepped{Stepped::Interrupted, nullptr, {}};
    }
    if (++deliveries_ % 4096 == 0 && Clock::now() - last_beat_ >= kHeartbeatPeriod) {
        last_beat_ = Clock::now();
        VX_INFO(kRuntimeTarget, "[HEARTBEAT] Runtime is alive");
    }
    auto next = replay_->next();
    if (!next) {
        fail(next.error().message());
        return Stepped{Stepped::Returned, nullptr, {}};
    }
    if (*next)
        return deliver(std::move(**next));
    phase_ = Phase::Complete;
    auto performance = replay_->performance();
    if (!performance) {
        fail(performance.error().message());
        return Stepped{Stepped::Returned, nullptr, {}};
    }
    VX_INFO(kRuntimeTarget, "Backtesting done in {}", vx_core::utils::debug_duration(Clock::now() - began_));
    PyObject* object = models::to_python(models::Performance::from(std::move(*performance)));
    return object ? call(kOnBacktestComplete, object) : not_made(kOnBacktestComplete);
}

BacktestRun::Stepped BacktestRun::begin() {
    if (auto refused = begin_start(*state_)) {
        failure_ = std::move(refused->message);
        end();
        return Stepped{Stepped::Returned, nullptr, {}};
    }
    permit_.emplace(state_);
    VX_DEBUG(kRuntimeTarget, "Acquired mutex lock on the runtime successfully");
    const auto& config = state_->runtime->config();
    VX_INFO(kRuntimeTarget, "Starting {} Runtime on {}...", config.mode(), config.exchange());
    if (state_->runtime->services().watch_sigint) {
        auto made = rt::SigintWatch::create();
        if (made) {
            watch_.emplace(std::move(*made));
        } else {
            // Treated as SIGINT: the run stops rather than run unstoppable.
            VX_ERROR(kRuntimeTarget, "{}", made.error());
            sigint_unwatchable_ = true;
        }
    }
    began_ = last_beat_ = Clock::now();
    VX_INFO(kRuntimeTarget, "[HEARTBEAT] Runtime is alive");
    phase_ = Phase::Init;
    return call(kOnInit);
}

// Fetches the candles on the engine and waits for them in the caller's task.
BacktestRun::Stepped BacktestRun::start_load() {
    calling_ = &kLoading;
    phase_ = Phase::Replay; // settled by the load's outcome
    auto context = current_call_context();
    if (!context)
        return step(nullptr, nullptr);
    loop_ = context->objects->event_loop.clone();
    loaded_ = std::make_shared<std::optional<Result<rt::BacktestReplay>>>();
    auto work = [](std::shared_ptr<rt::Runtime> runtime,
                   std::shared_ptr<std::optional<Result<rt::BacktestReplay>>> into) -> Work<std::monostate> {
        auto replay = co_await runtime->load_backtest();
        into->emplace(std::move(replay));
        co_return std::monostate{};
    };
    CallContext driving = *context;
    PyRef future = PyRef::steal(spawn_awaitable<std::monostate>(
        std::move(driving), work(state_->runtime, loaded_), [](std::monostate) -> PyObject* { Py_RETURN_NONE; }));
    if (!future)
        return step(nullptr, nullptr);
    awaiting_ = awaited_iterator(future.get());
    return step(Py_None, nullptr);
}

bool BacktestRun::prepare_candles() {
    const auto& params = std::get<rt::RuntimeConfig::Backtest>(state_->runtime->config().value).params;
    for (const auto& [interval, ring] : replay_->history()) {
        auto key = models::from_domain(interval);
        if (!key) {
            PyErr_SetString(PyExc_ValueError, key.error().c_str());
            return false;
        }
        PyObject* object = models::to_python(*key);
        if (object == nullptr)
            return false;
        candles_.emplace_back(object, params.candle_length);
        if (!candles_.back().valid())
            return false;
    }
    return true;
}

// A new dict of a new list per interval.
PyObject* BacktestRun::history_dict() {
    PyRef dict = PyRef::steal(PyDict_New());
    if (!dict)
        return nullptr;
    auto ring = replay_->history().begin();
    for (ReadyCandles& ready : candles_) {
        PyRef list = PyRef::steal(ready.list((ring++)->second));
        if (!list || ready.store(dict.get(), list.get()) < 0)
            return nullptr;
    }
    return dict.release();
}

// The event could not be made into its Python arguments: the handler's call
// fails with that text (`text`, or the pending error).
BacktestRun::Stepped BacktestRun::not_made(const HandlerName& handler, std::optional<std::string> text) {
    calling_ = &handler;
    if (!text) {
        text = describe_pending();
        PyErr_Clear();
    }
    return Stepped{Stepped::Failed, nullptr, std::move(*text)};
}

BacktestRun::Stepped BacktestRun::deliver(rt::ReplayDelivery delivery) {
    if (auto* closed = std::get_if<rt::ReplayDelivery::CandleClosed>(&delivery.value)) {
        candle_since_ = Clock::now();
        const auto interval = closed->candle.interval;
        auto value = models::Candle::from(std::move(closed->candle));
        if (!value)
            return not_made(kOnCandleClosed, std::move(value.error()));
        // The handler's candle is the newest of its history.
        PyObject* candle = models::to_python(std::move(*value));
        if (candle == nullptr)
            return not_made(kOnCandleClosed);
        auto ring = replay_->history().begin();
        for (ReadyCandles& ready : candles_) {
            if ((ring++)->first == interval)
                ready.push(Py_NewRef(candle));
        }
        PyObject* history = history_dict();
        if (history == nullptr) {
            Py_DECREF(candle);
            return not_made(kOnCandleClosed);
        }
        return call(kOnCandleClosed, candle, history);
    }
    if (auto* update = std::get_if<entities::market::UnifiedOrderUpdate>(&delivery.value)) {
        auto value = models::OrderUpdate::from(std::move(*update));
        if (!value)
            return not_made(kOnOrderUpdate, std::move(value.error()));
        PyObject* object = models::to_python(std::move(*value));
        return object ? call(kOnOrderUpdate, object) : not_made(kOnOrderUpdate);
    }
    if (auto* trade = std::get_if<trader::trade::OpenedTrade>(&delivery.value)) {
        PyObject* object = models::to_python(models::OpenedTrade::from(std::move(*trade)));
        return object ? call(kOnOpenedTrade, object) : not_made(kOnOpenedTrade);
    }
    if (auto* trade = std::get_if<trader::trade::ClosedTrade>(&delivery.value)) {
        PyObject* object = models::to_python(models::ClosedTrade::from(std::move(*trade)));
        return object ? call(kOnClosedTrade, object) : not_made(kOnClosedTrade);
    }
    auto& market = std::get<trader::market::MarketUpdate>(delivery.value);
    PyObject* first = models::to_python(models::FloatWithTime::from(market.first));
    PyObject* second = first ? models::to_python(models::FloatWithTime::from(market.second)) : nullptr;
    if (second == nullptr) {
        Py_XDECREF(first);
        return not_made(kOnMarketUpdate);
    }
    return call(kOnMarketUpdate, first, second);
}

// A call suspended: from now until it ends, SIGINT and the time limit of
// on_candle_closed are looked at periodically on the loop.
void BacktestRun::watch_suspension() {
    const Lookups* cached = lookups();
    if (cached == nullptr || !loop_) {
        PyErr_Clear();
        return;
    }
    task_ = PyRef::steal(PyObject_CallNoArgs(cached->current_task));
    if (!task_ || task_.get() == Py_None) {
        PyErr_Clear();
        task_ = PyRef(); // driven outside a task: nothing to interrupt
        return;
    }
    arm_watch();
}

void BacktestRun::arm_watch() {
    PyRef callback = PyRef::steal(make_callable_noargs(
        [this]() -> PyObject* {
            timer_ = PyRef();
            on_watch();
            Py_RETURN_NONE;
        },
        "_zorvane_backtest_watch"));
    PyRef delay = PyRef::steal(PyFloat_FromDouble(kWatchPeriodSeconds));
    timer_ = callback && delay ? PyRef::steal(PyObject_CallMethod(loop_.get(), "call_later", "OO", delay.get(),
                                                                  callback.get()))
                               : PyRef();
    if (!timer_)
        PyErr_Clear();
}

void BacktestRun::on_watch() {
    if ((watch_ && watch_->fired()) || sigint_unwatchable_)
        interrupt_ = Interrupt::Sigint;
    else if (calling_ == &kOnCandleClosed &&
             Clock::now() - candle_since_ >= state_->runtime->services().candle_handler_timeout)
        interrupt_ = Interrupt::Timeout;
    if (interrupt_ == Interrupt::None) {
        arm_watch();
        return;
    }
    PyRef cancelled = PyRef::steal(PyObject_CallMethod(task_.get(), "cancel", nullptr));
    if (!cancelled)
        PyErr_Clear();
}

void BacktestRun::stop_watching() {
    if (!timer_)
        return;
    PyRef cancelled = PyRef::steal(PyObject_CallMethod(timer_.get(), "cancel", nullptr));
    if (!cancelled)
        PyErr_Clear();
    timer_ = PyRef();
}

// Lets go of everything the run holds: the permit, the SIGINT watch, the
// replay and its candles. The outcome stays.
void BacktestRun::end() {
    if (phase_ == Phase::Ended)
        return;
    phase_ = Phase::Ended;
    stop_watching();
    Py_CLEAR(awaiting_);
    task_ = PyRef();
    trader_ = PyRef();
    candles_.clear();
    replay_.reset();
    if (permit_) {
        VX_INFO(kRuntimeTarget, "Shutting down heartbeat task...");
        watch_.reset();
        permit_.reset();
    }
}

// ---- the awaitable ----

struct BacktestRunObject {
    PyObject_HEAD
    BacktestRun* run;
};

BacktestRun& run_of(PyObject* self) { return *reinterpret_cast<BacktestRunObject*>(self)->run; }

void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    delete reinterpret_cast<BacktestRunObject*>(self)->run;
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* await_self(PyObject* self) { return Py_NewRef(self); }

PySendResult am_send(PyObject* self, PyObject* value, PyObject** result) {
    return run_of(self).resume(value, nullptr, result);
}

// The value of a send or a throw: what was yielded, or StopIteration.
PyObject* as_method_result(PySendResult sent, PyObject* result) {
    if (sent == PYGEN_NEXT)
        return result;
    if (sent == PYGEN_RETURN) {
        Py_DECREF(result);
        PyErr_SetNone(PyExc_StopIteration);
    }
    return nullptr;
}

PyObject* next(PyObject* self) {
    PyObject* result = nullptr;
    const PySendResult sent = run_of(self).resume(Py_None, nullptr, &result);
    if (sent == PYGEN_RETURN) {
        Py_DECREF(result);
        return nullptr; // done, with None
    }
    return sent == PYGEN_NEXT ? result : nullptr;
}

PyObject* send(PyObject* self, PyObject* value) {
    PyObject* result = nullptr;
    const PySendResult sent = run_of(self).resume(value, nullptr, &result);
    return as_method_result(sent, result);
}

PyObject* throw_in(PyObject* self, PyObject* const* args, Py_ssize_t count) {
    if (count < 1 || count > 3) {
        PyErr_SetString(PyExc_TypeError, "throw expected 1 to 3 arguments");
        return nullptr;
    }
    PyRef exception;
    if (PyExceptionInstance_Check(args[0]))
        exception = PyRef::borrow(args[0]);
    else if (PyExceptionClass_Check(args[0]))
        exception = PyRef::steal(count > 1 && args[1] != Py_None ? PyObject_CallOneArg(args[0], args[1])
                                                                  : PyObject_CallNoArgs(args[0]));
    else
        PyErr_SetString(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException");
    if (!exception)
        return nullptr;
    PyObject* result = nullptr;
    const PySendResult sent = run_of(self).resume(nullptr, exception.get(), &result);
    return as_method_result(sent, result);
}

PyObject* close(PyObject* self, PyObject*) {
    run_of(self).close();
    Py_RETURN_NONE;
}

PyMethodDef g_methods[] = {
    {"send", send, METH_O, nullptr},
    {"throw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(throw_in)), METH_FASTCALL, nullptr},
    {"close", close, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(await_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(next)},
    {Py_tp_methods, g_methods},
    {Py_am_await, reinterpret_cast<void*>(await_self)},
    {Py_am_send, reinterpret_cast<void*>(am_send)},
    {0, nullptr},
};

PyType_Spec g_spec{"zorvane.runtime._BacktestRun", sizeof(BacktestRunObject), 0, Py_TPFLAGS_DEFAULT, g_slots};

} // namespace

PyObject* start_backtest(const std::shared_ptr<RuntimeState>& state) {
    static PyTypeObject* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&g_spec));
    const Lookups* cached = lookups();
    if (type == nullptr || cached == nullptr)
        return nullptr;
    PyRef loop = PyRef::steal(PyObject_CallNoArgs(cached->get_running_loop));
    if (!loop)
        return nullptr;
    auto* object = PyObject_New(BacktestRunObject, type);
    if (object == nullptr)
        return nullptr;
    object->run = new BacktestRun(state);
    PyRef run = PyRef::steal(reinterpret_cast<PyObject*>(object));
    // A task of its own, as the other modes' start: the run goes ahead (and
    // can be cancelled, gathered or awaited later) whether or not it is
    // awaited at once.
    return call_method1(loop.get(), "create_task", run.get());
}

} // namespace zorvane::python
