#include "bridge/handler_host.hpp"

#include "bridge/loop_bridge.hpp"

namespace zorvane::python {
namespace {

// The host task's coroutine and the pass-through that goes on with a
// coroutine from where its first step left it (asyncio cannot take a
// coroutine that already ran).
constexpr const char* kSource = R"(
import asyncio
from types import coroutine


class Box:
    __slots__ = ("started", "adopted")

    def __init__(self):
        self.started = False
        self.adopted = None


@coroutine
def resume(context, coro, yielded, cancelled):
    if cancelled:
        try:
            yielded = context.run(coro.throw, asyncio.CancelledError())
        except StopIteration as stop:
            return stop.value
    while True:
        try:
            sent = yield yielded
        except GeneratorExit:
            coro.close()
            raise
        except BaseException as thrown:
            try:
                yielded = context.run(coro.throw, thrown)
            except StopIteration as stop:
                return stop.value
        else:
            try:
                yielded = context.run(coro.send, sent)
            except StopIteration as stop:
                return stop.value


async def host(box, parked):
    box.started = True
    try:
        await parked
        cancelled = False
    except asyncio.CancelledError:
        # Cancelled by a handler's first step: a handler that waits gets it
        # at its wait, as in a task of its own.
        if box.adopted is None:
            raise
        cancelled = True
    context, coro, yielded = box.adopted
    box.adopted = None
    return await resume(context, coro, yielded, cancelled)
)";

struct Helpers {
    PyObject* box_type = nullptr;
    PyObject* host = nullptr;
    PyObject* enter_task = nullptr;
    PyObject* leave_task = nullptr;
    PyObject* cancelled_error = nullptr;
    PyObject* started = PyUnicode_InternFromString("started");
    PyObject* adopted = PyUnicode_InternFromString("adopted");
    PyObject* done = PyUnicode_InternFromString("done");
    PyObject* cancelled = PyUnicode_InternFromString("cancelled");
    PyObject* set_result = PyUnicode_InternFromString("set_result");
    PyObject* create_future = PyUnicode_InternFromString("create_future");
    PyObject* create_task = PyUnicode_InternFromString("create_task");
};

// Made once per process and kept; null (no error set) when it cannot be.
const Helpers* helpers() {
    static Helpers* cached = nullptr;
    static bool tried = false;
    if (tried)
        return cached;
    tried = true;
    auto* made = new Helpers();
    PyRef globals = PyRef::steal(PyDict_New());
    PyRef code = PyRef::steal(Py_CompileString(kSource, "<zorvane handler host>", Py_file_input));
    PyRef tasks = PyRef::steal(PyImport_ImportModule("asyncio.tasks"));
    PyRef asyncio = PyRef::steal(PyImport_ImportModule("asyncio"));
    PyRef name = PyRef::steal(PyUnicode_FromString("zorvane._handler_host"));
    bool ok = globals && code && tasks && asyncio && name &&
              PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) == 0 &&
              PyDict_SetItemString(globals.get(), "__name__", name.get()) == 0;
    PyRef ran = ok ? PyRef::steal(PyEval_EvalCode(code.get(), globals.get(), globals.get())) : PyRef();
    if (ran) {
        made->box_type = Py_XNewRef(PyDict_GetItemString(globals.get(), "Box"));
        made->host = Py_XNewRef(PyDict_GetItemString(globals.get(), "host"));
        made->enter_task = PyObject_GetAttrString(tasks.get(), "_enter_task");
        made->leave_task = made->enter_task ? PyObject_GetAttrString(tasks.get(), "_leave_task") : nullptr;
        made->cancelled_error = made->leave_task ? PyObject_GetAttrString(asyncio.get(), "CancelledError") : nullptr;
    }
    PyErr_Clear();
    if (!made->box_type || !made->host || !made->enter_task || !made->leave_task || !made->cancelled_error) {
        delete made; // a few references leak with it, once, on an interpreter without these
        return nullptr;
    }
    cached = made;
    return cached;
}

// Calls `function(a, b)` keeping the pending error, if any, as it was.
// False when the call failed (its error is dropped).
bool call_keeping_error(PyObject* function, PyObject* a, PyObject* b) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* arguments[] = {a, b};
    PyRef done = PyRef::steal(PyObject_Vectorcall(function, arguments, 2, nullptr));
    if (!done)
        PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    return static_cast<bool>(done);
}

} // namespace

void HandlerHost::reset() noexcept {
    task_ = PyRef();
    box_ = PyRef();
    parked_ = PyRef();
}

bool HandlerHost::ready(PyObject* loop, LoopBridge& bridge) {
    const Helpers* h = helpers();
    if (task_) {
        // Done: someone cancelled the host from outside, or a handler took it over.
        PyRef done = PyRef::steal(PyObject_CallMethodNoArgs(parked_.get(), h->done));
        if (!done || done.get() == Py_True) {
            PyErr_Clear();
            reset();
        }
    }
    if (!task_) {
        PyRef box = PyRef::steal(PyObject_CallNoArgs(h->box_type));
        PyRef parked = box ? PyRef::steal(PyObject_CallMethodNoArgs(loop, h->create_future)) : PyRef();
        PyObject* arguments[] = {box.get(), parked.get()};
        PyRef coroutine = parked ? PyRef::steal(PyObject_Vectorcall(h->host, arguments, 2, nullptr)) : PyRef();
        PyRef task = coroutine ? PyRef::steal(PyObject_CallMethodOneArg(loop, h->create_task, coroutine.get()))
                               : PyRef();
        if (!task)
            return false;
        // It waits for ever when no handler waits in it; that is no leak to
        // warn about when the loop goes.
        if (PyObject_SetAttrString(task.get(), "_log_destroy_pending", Py_False) < 0)
            PyErr_Clear();
        task_ = std::move(task);
        box_ = std::move(box);
        parked_ = std::move(parked);
        bridge.step_now(task_.get());
    }
    // Current only once parked: a cancellation before its first step would
    // end it before it could take a handler over.
    PyRef started = PyRef::steal(PyObject_GetAttr(box_.get(), h->started));
    if (!started) {
        PyErr_Clear();
        return false;
    }
    return started.get() == Py_True;
}

bool HandlerHost::parked_cancelled() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyRef answer = PyRef::steal(PyObject_CallMethodNoArgs(parked_.get(), helpers()->cancelled));
    if (!answer)
        PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    return answer.get() == Py_True;
}

FirstStep HandlerHost::step(PyObject* loop, PyObject* context, PyObject* coroutine, LoopBridge& bridge) {
    const Helpers* h = helpers();
    if (h == nullptr || !ready(loop, bridge)) {
        PyErr_Clear();
        return {};
    }
    PyRef own = PyRef::steal(PyContext_Copy(context));
    if (!own) {
        PyErr_Clear();
        return {};
    }
    if (!call_keeping_error(h->enter_task, loop, task_.get()))
        return {};
    // Held here: a handler may make the host let go of it (by cancelling it).
    PyRef task = task_.clone();
    PyObject* out = nullptr;
    PySendResult sent = PYGEN_ERROR;
    if (PyContext_Enter(own.get()) == 0) {
        sent = PyIter_Send(coroutine, Py_None, &out);
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        if (PyContext_Exit(own.get()) < 0)
            PyErr_Clear();
        PyErr_Restore(type, value, traceback);
    }
    call_keeping_error(h->leave_task, loop, task.get());
    const bool cancelled = parked_cancelled();

    FirstStep result;
    switch (sent) {
    case PYGEN_RETURN:
        if (!cancelled) {
            result.kind = FirstStep::Returned;
            result.value = PyRef::steal(out);
            return result;
        }
        // Cancelled while it ran, then returned: it ends cancelled, as a task does.
        Py_DECREF(out);
        PyErr_SetNone(h->cancelled_error);
        reset();
        result.kind = FirstStep::Raised;
        return result;
    case PYGEN_ERROR:
        if (cancelled)
            reset();
        result.kind = FirstStep::Raised;
        return result;
    case PYGEN_NEXT:
        break;
    }
    // It waits: the host takes it over, from the value it yielded on.
    PyRef yielded = PyRef::steal(out);
    PyRef adopted = PyRef::steal(PyTuple_Pack(3, own.get(), coroutine, yielded.get()));
    bool handed = adopted && PyObject_SetAttr(box_.get(), h->adopted, adopted.get()) == 0;
    if (handed && !cancelled) {
        PyRef woken = PyRef::steal(PyObject_CallMethodOneArg(parked_.get(), h->set_result, Py_None));
        handed = static_cast<bool>(woken);
    }
    if (!handed) {
        // Only on memory exhaustion: the handler's wait is lost with the error.
        result.kind = FirstStep::Raised;
        reset();
        return result;
    }
    result.kind = FirstStep::Waits;
    result.task = std::move(task);
    reset();
    return result;
}

} // namespace zorvane::python
