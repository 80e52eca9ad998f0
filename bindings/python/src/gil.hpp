#pragma once

#include <Python.h>

namespace zorvane::python {

// Takes the interpreter lock for the current scope. An engine thread keeps one
// thread state for its whole life instead of making one per acquisition.
// Does nothing when the thread already holds the lock. Check `held()`: during
// interpreter shutdown the lock is not taken.
class GilAcquire {
public:
    GilAcquire() noexcept;
    ~GilAcquire();
    GilAcquire(const GilAcquire&) = delete;
    GilAcquire& operator=(const GilAcquire&) = delete;

    bool held() const noexcept { return held_; }

private:
    bool held_ = false;
    bool acquired_ = false;
    bool counted_ = false;
};

// Run when Python begins to exit (an atexit callback): from then on engine
// threads no longer take the lock (log records are dropped), and the ones
// holding or waiting for it are let through first.
void close_for_exit() noexcept;

// The interpreter the module was imported into; set once at import.
void remember_interpreter() noexcept;

} // namespace zorvane::python
