#pragma once

// Runtime.start() of a backtest. A backtest is serial, so it runs on the
// thread of the caller's event loop, in one task on that loop: the run's
// coroutine steps the engine's replay itself, calls the strategy and its
// simulated trader directly, and steps each handler coroutine at once. A
// handler that finishes without suspending costs no task and no loop turn;
// one that suspends is awaited as `await` would (the run passes what it
// yields to its task and resumes it with what comes back), so
// asyncio.current_task() is the run's task and every asyncio facility works
// inside handlers.

#include <Python.h>

#include <memory>

#include "runtime/runtime_state.hpp"

namespace zorvane::python {

// The run's task, on the running loop. Lock held. A new reference, or null
// with an error set.
PyObject* start_backtest(const std::shared_ptr<RuntimeState>& state);

} // namespace zorvane::python
