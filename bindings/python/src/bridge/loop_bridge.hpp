#pragma once

#include <Python.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zorvane::python {

// Hands work from engine threads to one asyncio event loop's thread. Engine
// threads queue tasks without the interpreter lock; the loop is woken once per
// batch through an eventfd it watches with add_reader, and runs every queued
// task under the lock on its own thread.
class LoopBridge {
public:
    using Task = std::move_only_function<void()>;

    // The bridge of `loop`, made and registered on first use. Lock held.
    // Returns null with a Python error set when the loop refuses the reader.
    static std::shared_ptr<LoopBridge> of(PyObject* loop);

    ~LoopBridge();
    LoopBridge(const LoopBridge&) = delete;
    LoopBridge& operator=(const LoopBridge&) = delete;

    // Any thread, lock not needed. The task runs on the loop thread with the
    // lock held; a Python error it leaves set goes to the loop's exception
    // handler. Tasks queued after the loop closed never run.
    void post(Task task);

private:
    LoopBridge() = default;
    static PyObject* drain_entry(PyObject* self, PyObject* unused);
    void drain();

    int event_fd_ = -1;
    std::mutex mutex_;
    std::vector<Task> queue_;
    bool wake_pending_ = false;
};

} // namespace zorvane::python
