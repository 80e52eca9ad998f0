#pragma once

#include <Python.h>

#include <chrono>

namespace zorvane::python {

// Installs the bridge that hands engine log records to Python's `logging`.
// Returns 0, or -1 with a Python error set (BaseException-derived when a sink
// was already installed in the process).
//
// A thread that holds the interpreter lock hands its record over at once.
// An engine thread never waits on Python: it queues the record and goes on.
// Queued records reach `logging` in the order they were made, handed over by
// whichever comes first: the next record of a thread that holds the lock, an
// event loop's bridge after its callbacks (so a record comes before the
// outcome it led to is seen), a forwarding thread of the bridge's own a
// moment later, or the exit hook.
int install_logging_bridge();

// Lock held: hands the queued records to `logging` when the oldest has
// waited at least `waited`. Cheap when none wait.
void forward_queued_log_records(std::chrono::microseconds waited = {}) noexcept;
// Whether engine records wait to be handed over. Any thread.
bool log_records_queued() noexcept;

// At exit, lock held, after the engine stopped: the last queued records go
// to `logging` and the forwarding thread ends.
void close_logging_bridge() noexcept;

} // namespace zorvane::python
