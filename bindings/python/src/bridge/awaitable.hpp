#pragma once

// The awaitable bridge: Python calls return asyncio futures of the caller's
// loop at once, their work runs on the engine runtime, and the outcome comes
// back on the loop's thread. Engine work can in turn await Python coroutines
// on that loop.

#include <Python.h>

#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "bridge/engine_inbox.hpp"
#include "bridge/loop_bridge.hpp"
#include "bridge/py_ref.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/latency_probe.hpp"

namespace zorvane::python {

// The caller's event loop and a snapshot of its context variables. Copies
// share the references, so engine threads copy it without the lock.
struct CallContext {
    struct Objects {
        PyRef event_loop;
        PyRef context;
    };
    std::shared_ptr<const Objects> objects;
    std::shared_ptr<LoopBridge> bridge;

    PyObject* event_loop() const noexcept { return objects->event_loop.get(); }
    PyObject* context() const noexcept { return objects->context.get(); }
};

// The running loop of the calling thread and a copy of its context. Lock
// held. Fails with the Python error of asyncio.get_running_loop() and the like.
std::optional<CallContext> current_call_context();

// An error on its way to Python. Made without the lock: a type and a text,
// or an exception object already made.
struct PythonError {
    PyObject* type = PyExc_Exception; // a type that lives for the process
    std::string message;
    PyRef exception;

    static PythonError of(std::string message, PyObject* type = PyExc_Exception) {
        return PythonError{type, std::move(message), {}};
    }
    // The exception object; lock held. Returns a new reference.
    PyObject* to_python() const;
};

// The exception an awaiter sees when engine work crashed. Lock held.
PyObject* engine_panic_type();

template <typename T>
using Work = boost::asio::awaitable<std::expected<T, PythonError>>;

namespace detail {

// The strand a call's work runs on (any executor that runs one thing at a
// time: a lane serves as it is) and the signal that cancels it. Touched only
// there.
struct CancelState {
    explicit CancelState(boost::asio::any_io_executor executor) : strand(std::move(executor)) {}
    boost::asio::any_io_executor strand;
    boost::asio::cancellation_signal signal;
    // Set by the watcher; a work not started yet gets the signal at its start.
    bool cancelled = false;
};

// Stops the call's work, from any thread: on its strand, whether the work
// has started there yet or not.
void cancel_work(const std::shared_ptr<CancelState>& cancel);

// Makes the future and attaches the watcher that cancels the work. Lock held.
PyRef create_future(const CallContext& context, const std::shared_ptr<CancelState>& cancel);

// On the loop thread: completes `future` with the result of `make_value`
// (a new reference or null with an error set) unless it was cancelled.
void complete_future(PyObject* future, const std::function<PyObject*()>& make_value);
void complete_future_with_error(PyObject* future, const PythonError& error);
void complete_future_with_panic(PyObject* future, const std::string& what);
void complete_future_with_crash(PyObject* future, std::exception_ptr crash);

// What completing a call's future needs. Tasks queued on the bridge hold it,
// so it must not hold the bridge: a loop closed with tasks queued would keep
// itself alive.
template <typename Convert>
struct Delivery {
    PyRef future;
    Convert convert;
};

// Runs the work, then hands its outcome to the loop right from the task:
// co_spawn's own completion comes only after one more post, which costs a
// worker wake-up when the work never suspended.
template <typename T, typename Convert>
boost::asio::awaitable<void> run_and_deliver(Work<T> work, std::shared_ptr<LoopBridge> bridge,
                                             std::shared_ptr<Delivery<Convert>> delivery) {
    std::expected<T, PythonError> outcome = co_await std::move(work);
    // The loop thread does every Python-facing step of completion.
    bridge->post([delivery = std::move(delivery), outcome = std::move(outcome)]() mutable {
        if (!delivery->future) // its caller never got one (see spawn_awaitable)
            return;
        if (!outcome)
            complete_future_with_error(delivery->future.get(), outcome.error());
        else
            complete_future(delivery->future.get(),
                            [&]() -> PyObject* { return delivery->convert(std::move(*outcome)); });
    });
}

} // namespace detail

// Starts `work` on the engine runtime and returns the future that delivers
// `convert(value)` (run on the loop thread with the lock; a new reference or
// null with an error set, which becomes EnginePanic). With `home` the work
// runs there (on a strand of it), started straight from the caller's thread:
// work that only waits for a task living there then reaches it without a hop
// through a worker. Lock held. Returns a new reference, or null with a Python
// error set when the future could not be made (the work is then cancelled).
template <typename T, typename Convert>
PyObject* spawn_awaitable(CallContext context, Work<T> work, Convert convert,
                          const std::optional<boost::asio::any_io_executor>& home = std::nullopt) {
    auto cancel = std::make_shared<detail::CancelState>(
        vx_core::runtime::serial_executor(home ? *home : vx_core::runtime::executor()));
    // The future is made once the work is on its way: the work needs it only
    // to deliver, and a delivery is a post to this thread, run after this call.
    auto delivery = std::make_shared<detail::Delivery<Convert>>(detail::Delivery<Convert>{PyRef(), std::move(convert)});
    // On the strand, so the watcher's signal cannot race the set-up.
    auto begin = [cancel, bridge = std::move(context.bridge), delivery, work = std::move(work)]() mutable {
        vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::LaneStarted);
        auto task = detail::run_and_deliver<T>(std::move(work), bridge, delivery);
        // The completion keeps the signal alive: the task uses its slot
        // until it ends, after the future (and the watcher) may be gone.
        boost::asio::co_spawn(cancel->strand, std::move(task),
                              boost::asio::bind_cancellation_slot(
                                  cancel->signal.slot(),
                                  [bridge = std::move(bridge), delivery, cancel](std::exception_ptr crash) {
                                      if (crash)
                                          bridge->post([delivery, crash] {
                                              if (delivery->future)
                                                  detail::complete_future_with_crash(delivery->future.get(), crash);
                                          });
                                  }));
        if (cancel->cancelled)
            cancel->signal.emit(boost::asio::cancellation_type::all);
    };
    if (home) {
        boost::asio::post(cancel->strand, std::move(begin));
        vx_core::runtime::posted_to(*home);
    } else
        EngineInbox::post([cancel, begin = std::move(begin)]() mutable {
            boost::asio::dispatch(cancel->strand, std::move(begin));
        });
    PyRef future = detail::create_future(context, cancel);
    if (!future) {
        // Only short of memory: the work stops as it does for a caller that
        // gives up, and the error is the caller's answer.
        detail::cancel_work(cancel);
        return nullptr;
    }
    delivery->future = future.clone();
    return future.release();
}

// Runs make_awaitable() on the loop thread (lock held, inside the call
// context's context variables), awaits it as an asyncio task and resumes the
// engine task with its result or its exception. Cancelling the engine wait
// does not cancel the Python task; its result is then dropped.
boost::asio::awaitable<std::expected<PyRef, PythonError>> await_python(const CallContext& context,
                                                                      std::move_only_function<PyObject*()> make_awaitable);

} // namespace zorvane::python
