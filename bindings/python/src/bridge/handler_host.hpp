#pragma once

// Runs the first step of a handler's coroutine at once, on the loop thread,
// without a task of its own: most handlers finish in that step, and an
// asyncio task costs several times the step itself. While it steps, a
// parked "host" task is the loop's current task, so asyncio.current_task()
// and everything built on it (asyncio.timeout, cancel) work as in a task.
// A coroutine that really waits is taken over by that host task, which
// awaits it from where its first step left it and so stays its task to the
// end; the next handler gets a new host. Each step of a handler runs in its
// own copy of the caller's context variables, as a task's would.

#include <Python.h>

#include "bridge/py_ref.hpp"

namespace zorvane::python {

class LoopBridge;

struct FirstStep {
    enum Kind {
        NotRun,   // nothing ran: start the coroutine as a task of its own
        Returned, // done, with `value`
        Raised,   // done, the Python error it ended with is pending
        Waits,    // it waits, in `task`
    } kind = NotRun;
    PyRef value;
    PyRef task;
};

class HandlerHost {
public:
    // Loop thread, lock held, no task current. Steps `coroutine` (not yet
    // started) once inside a copy of `context`.
    FirstStep step(PyObject* loop, PyObject* context, PyObject* coroutine, LoopBridge& bridge);

    // Lets go of the host task (lock held).
    void reset() noexcept;

private:
    // A host parked and ready to be current, made when needed.
    bool ready(PyObject* loop, LoopBridge& bridge);
    bool parked_cancelled();

    PyRef task_;
    PyRef box_;    // what the host task is handed: the coroutine to take over
    PyRef parked_; // the future the host task waits on until then
};

} // namespace zorvane::python
