/*
 * Drops a Python reference at once when the calling thread holds the interpreter lock, and
 * otherwise parks it in one process-wide queue that release_deferred_references empties later
 * under the lock.
 */
#include "bridge/py_ref.hpp"

#include <atomic>
#include <mutex>
#include <vector>

namespace zorvane::python {
namespace {

struct DeferredQueue {
    std::mutex mutex;
    std::vector<PyObject*> objects;
    std::atomic<bool> non_empty{false};
};

DeferredQueue& deferred() {
    static DeferredQueue* queue = new DeferredQueue(); // outlives every engine thread
    return *queue;
}

} // namespace

void PyRef::reset() noexcept {
    PyObject* object = std::exchange(object_, nullptr);
    if (object == nullptr)
        return;
    if (Py_IsInitialized() && PyGILState_Check()) {
        Py_DECREF(object);
        return;
    }
    auto& queue = deferred();
    std::lock_guard lock(queue.mutex);
    queue.objects.push_back(object);
    queue.non_empty.store(true, std::memory_order_release);
}

void release_deferred_references() noexcept {
    auto& queue = deferred();
    if (!queue.non_empty.load(std::memory_order_acquire))
        return;
    std::vector<PyObject*> objects;
    {
        std::lock_guard lock(queue.mutex);
        objects.swap(queue.objects);
        queue.non_empty.store(false, std::memory_order_release);
    }
    // The mutex is free by now, because Py_DECREF can run finalizers of any length and engine
    // threads queueing in reset() would wait behind them.
    for (PyObject* object : objects)
        Py_DECREF(object);
}

} // namespace zorvane::python
