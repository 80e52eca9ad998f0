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
};

// The interpreter the module was imported into; set once at import.
void remember_interpreter() noexcept;

} // namespace zorvane::python
