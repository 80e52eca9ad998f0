#include "gil.hpp"

#include "bridge/py_ref.hpp"

#include <atomic>

namespace zorvane::python {
namespace {
std::atomic<PyInterpreterState*> g_interpreter{nullptr};
thread_local PyThreadState* t_state = nullptr;
} // namespace

void remember_interpreter() noexcept { g_interpreter.store(PyInterpreterState_Get(), std::memory_order_release); }

GilAcquire::GilAcquire() noexcept {
    if (!Py_IsInitialized() || _Py_IsFinalizing())
        return;
    if (PyGILState_Check()) {
        held_ = true;
        return;
    }
    PyInterpreterState* interpreter = g_interpreter.load(std::memory_order_acquire);
    if (interpreter == nullptr)
        return;
    if (t_state == nullptr) {
        // Registers itself as this thread's state, so PyGILState_* calls made
        // later on this thread reuse it.
        t_state = PyThreadState_New(interpreter);
        if (t_state == nullptr)
            return;
    }
    PyEval_RestoreThread(t_state);
    held_ = acquired_ = true;
    release_deferred_references();
}

GilAcquire::~GilAcquire() {
    if (acquired_)
        PyEval_SaveThread();
}

} // namespace zorvane::python
