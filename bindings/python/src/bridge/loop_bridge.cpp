#include "bridge/loop_bridge.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "bridge/callable.hpp"
#include "bridge/py_ref.hpp"

namespace zorvane::python {
namespace {

constexpr const char* kAttribute = "_zorvane_loop_bridge";
constexpr const char* kCapsule = "zorvane.LoopBridge";

void release_capsule(PyObject* capsule) {
    delete static_cast<std::shared_ptr<LoopBridge>*>(PyCapsule_GetPointer(capsule, kCapsule));
}

// Reports the pending Python error through the running loop's exception
// handler, as the loop does for a failing callback.
void report_to_loop(const char* what) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && traceback)
        PyException_SetTraceback(value, traceback);
    PyRef exception = PyRef::steal(value);
    Py_XDECREF(type);
    Py_XDECREF(traceback);

    PyRef asyncio = PyRef::steal(PyImport_ImportModule("asyncio"));
    PyRef loop = asyncio ? PyRef::steal(PyObject_CallMethod(asyncio.get(), "get_running_loop", nullptr)) : PyRef();
    PyRef context = loop ? PyRef::steal(Py_BuildValue("{s:s,s:O}", "message", what, "exception",
                                                      exception ? exception.get() : Py_None))
                         : PyRef();
    PyRef handled = context ? PyRef::steal(call_method1(loop.get(), "call_exception_handler", context.get()))
                            : PyRef();
    if (!handled)
        PyErr_Print();
}

} // namespace

std::shared_ptr<LoopBridge> LoopBridge::of(PyObject* loop) {
    PyObject* existing = PyObject_GetAttrString(loop, kAttribute);
    if (existing != nullptr) {
        auto* bridge = static_cast<std::shared_ptr<LoopBridge>*>(PyCapsule_GetPointer(existing, kCapsule));
        std::shared_ptr<LoopBridge> result = bridge ? *bridge : nullptr;
        Py_DECREF(existing);
        if (result)
            return result;
        return nullptr;
    }
    if (!PyErr_ExceptionMatches(PyExc_AttributeError))
        return nullptr;
    PyErr_Clear();

    std::shared_ptr<LoopBridge> bridge(new LoopBridge());
    bridge->event_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (bridge->event_fd_ < 0) {
        PyErr_SetFromErrno(PyExc_OSError);
        return nullptr;
    }
    PyRef capsule = PyRef::steal(
        PyCapsule_New(new std::shared_ptr<LoopBridge>(bridge), kCapsule, release_capsule));
    if (!capsule)
        return nullptr;
    // The reader callback and the loop attribute each keep the bridge alive;
    // both go away with the loop.
    PyRef drain = PyRef::steal(make_callable_noargs(
        [weak = std::weak_ptr<LoopBridge>(bridge)]() -> PyObject* {
            if (auto self = weak.lock())
                self->drain();
            Py_RETURN_NONE;
        },
        "_zorvane_drain"));
    if (!drain)
        return nullptr;
    PyRef added = PyRef::steal(PyObject_CallMethod(loop, "add_reader", "iO", bridge->event_fd_, drain.get()));
    if (!added)
        return nullptr;
    if (PyObject_SetAttrString(loop, kAttribute, capsule.get()) < 0)
        return nullptr;
    return bridge;
}

LoopBridge::~LoopBridge() {
    if (event_fd_ >= 0)
        ::close(event_fd_);
}

void LoopBridge::post(Task task) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        wake = !wake_pending_;
        wake_pending_ = true;
    }
    if (wake) {
        const std::uint64_t one = 1;
        ssize_t written;
        do {
            written = ::write(event_fd_, &one, sizeof one);
        } while (written < 0 && errno == EINTR);
    }
}

void LoopBridge::drain() {
    std::uint64_t count;
    while (::read(event_fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::vector<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(queue_);
        wake_pending_ = false;
    }
    release_deferred_references();
    for (Task& task : tasks) {
        task();
        if (PyErr_Occurred())
            report_to_loop("Exception in a zorvane engine callback");
    }
}

} // namespace zorvane::python
