#include "gil.hpp"

#include "bridge/py_ref.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace zorvane::python {
namespace {
std::atomic<PyInterpreterState*> g_interpreter{nullptr};
thread_local PyThreadState* t_state = nullptr;
// Set when Python starts to exit: engine threads stop taking the lock, since
// a thread still waiting for it once finalisation begins is ended by
// Python mid-call (and C++ frames cannot be unwound that way).
std::atomic<bool> g_closing{false};
// Engine threads between deciding to take the lock and giving it back.
std::atomic<int> g_inflight{0};
} // namespace

void remember_interpreter() noexcept { g_interpreter.store(PyInterpreterState_Get(), std::memory_order_release); }

GilAcquire::GilAcquire() noexcept {
    if (!Py_IsInitialized() || _Py_IsFinalizing())
        return;
    if (PyGILState_Check()) {
        held_ = true;
        return;
    }
    g_inflight.fetch_add(1);
    counted_ = true;
    if (g_closing.load())
        return;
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
    if (counted_)
        g_inflight.fetch_sub(1);
}

void close_for_exit() noexcept {
    g_closing.store(true);
    // Let the threads already on their way through first; new ones now see
    // the flag and leave Python alone.
    Py_BEGIN_ALLOW_THREADS
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (g_inflight.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    Py_END_ALLOW_THREADS
}

} // namespace zorvane::python
