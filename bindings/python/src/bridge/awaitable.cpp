#include "bridge/awaitable.hpp"

#include <mutex>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "bridge/callable.hpp"

namespace zorvane::python {
namespace {

// Looked up once per process, kept for its lifetime.
struct Lookups {
    PyObject* get_running_loop = nullptr;
    PyObject* ensure_future = nullptr;
    PyObject* copy_context = nullptr;
    PyObject* cancelled_error = nullptr;
};

const Lookups* lookups() {
    static Lookups* cached = nullptr;
    if (cached != nullptr)
        return cached;
    PyRef asyncio = PyRef::steal(PyImport_ImportModule("asyncio"));
    PyRef contextvars = asyncio ? PyRef::steal(PyImport_ImportModule("contextvars")) : PyRef();
    if (!contextvars)
        return nullptr;
    auto* made = new Lookups{
        PyObject_GetAttrString(asyncio.get(), "get_running_loop"),
        PyObject_GetAttrString(asyncio.get(), "ensure_future"),
        PyObject_GetAttrString(contextvars.get(), "copy_context"),
        PyObject_GetAttrString(asyncio.get(), "CancelledError"),
    };
    if (!made->get_running_loop || !made->ensure_future || !made->copy_context || !made->cancelled_error) {
        delete made; // the references leak with it, once, on a broken interpreter
        return nullptr;
    }
    cached = made;
    return cached;
}

// Takes the pending Python error as a PythonError holding the exception.
PythonError fetch_error() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && traceback)
        PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    PythonError error;
    error.exception = PyRef::steal(value);
    return error;
}

// Prints the pending error and sets sys.last_* as the interpreter does.
void print_error() { PyErr_PrintEx(1); }

// future.cancelled(); an error in asking is printed and counts as not cancelled.
bool is_cancelled(PyObject* future) {
    PyRef answer = PyRef::steal(PyObject_CallMethod(future, "cancelled", nullptr));
    if (!answer) {
        print_error();
        return false;
    }
    return answer.get() == Py_True;
}

void set_on_future(PyObject* future, const char* setter, PyObject* value) {
    PyRef done = PyRef::steal(call_method1(future, setter, value));
    if (!done)
        print_error();
}

} // namespace

std::optional<CallContext> current_call_context() {
    const Lookups* cached = lookups();
    if (cached == nullptr)
        return std::nullopt;
    PyRef loop = PyRef::steal(PyObject_CallNoArgs(cached->get_running_loop));
    if (!loop)
        return std::nullopt;
    PyRef context = PyRef::steal(PyObject_CallNoArgs(cached->copy_context));
    if (!context)
        return std::nullopt;
    auto bridge = LoopBridge::of(loop.get());
    if (!bridge)
        return std::nullopt;
    return CallContext{std::make_shared<const CallContext::Objects>(CallContext::Objects{std::move(loop), std::move(context)}),
                       std::move(bridge)};
}

PyObject* PythonError::to_python() const {
    if (exception)
        return Py_NewRef(exception.get());
    return PyObject_CallFunction(type, "s#", message.data(), static_cast<Py_ssize_t>(message.size()));
}

PyObject* engine_panic_type() {
    static PyObject* type = PyErr_NewExceptionWithDoc(
        "zorvane.EnginePanic", "Engine work crashed instead of ending with a value or an error.", PyExc_Exception,
        nullptr);
    return type;
}

namespace detail {

PyRef create_future(const CallContext& context, const std::shared_ptr<CancelState>& cancel) {
    PyRef future = PyRef::steal(PyObject_CallMethod(context.event_loop(), "create_future", nullptr));
    if (!future)
        return {};
    // Fires once the future is done, whatever the reason; only a cancellation
    // stops the work. A normal completion just drops the watcher.
    PyRef watcher = PyRef::steal(make_callable_one(
        [cancel](PyObject* fut) -> PyObject* {
            if (is_cancelled(fut))
                boost::asio::post(cancel->strand, [cancel] { cancel->signal.emit(boost::asio::cancellation_type::all); });
            Py_RETURN_NONE;
        },
        "_zorvane_cancel_watcher"));
    if (!watcher)
        return {};
    PyRef added = PyRef::steal(call_method1(future.get(), "add_done_callback", watcher.get()));
    if (!added)
        return {};
    return future;
}

void complete_future(PyObject* future, const std::function<PyObject*()>& make_value) {
    if (is_cancelled(future))
        return;
    PyRef value = PyRef::steal(make_value());
    if (!value) {
        PythonError cause = fetch_error();
        PyRef text = cause.exception ? PyRef::steal(PyObject_Str(cause.exception.get())) : PyRef();
        const char* detail = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
        if (!detail)
            PyErr_Clear();
        complete_future_with_panic(future, std::string("result conversion failed: ") + (detail ? detail : "unknown"));
        return;
    }
    set_on_future(future, "set_result", value.get());
}

void complete_future_with_error(PyObject* future, const PythonError& error) {
    if (is_cancelled(future))
        return;
    PyRef exception = PyRef::steal(error.to_python());
    if (!exception) {
        print_error();
        return;
    }
    set_on_future(future, "set_exception", exception.get());
}

void complete_future_with_panic(PyObject* future, const std::string& what) {
    if (is_cancelled(future))
        return;
    PyObject* type = engine_panic_type();
    if (type == nullptr) {
        print_error();
        return;
    }
    complete_future_with_error(future, PythonError::of("engine future panicked: " + what, type));
}

} // namespace detail

namespace {

using AwaitResult = std::expected<PyRef, PythonError>;

// Delivers an await_python outcome at most once. If nothing was delivered by
// the time the last holder lets go, the engine side sees CancelledError.
class AwaitState {
public:
    using Complete = std::move_only_function<void(AwaitResult)>;
    explicit AwaitState(Complete complete) : complete_(std::move(complete)) {}
    ~AwaitState() { finish(std::unexpected(cancelled())); }

    void finish(AwaitResult result) {
        Complete complete;
        {
            std::lock_guard lock(mutex_);
            complete = std::move(complete_);
            complete_ = nullptr;
        }
        if (complete)
            complete(std::move(result));
    }

    static PythonError cancelled() {
        const Lookups* cached = lookups(); // filled before any CallContext existed
        return PythonError::of("", cached ? cached->cancelled_error : PyExc_RuntimeError);
    }

private:
    std::mutex mutex_;
    Complete complete_;
};

} // namespace

boost::asio::awaitable<AwaitResult> await_python(const CallContext& context,
                                                 std::move_only_function<PyObject*()> make_awaitable) {
    auto initiation = [&context, &make_awaitable](auto handler) {
        auto executor = boost::asio::get_associated_executor(handler, vx_core::runtime::executor());
        auto slot = boost::asio::get_associated_cancellation_slot(handler);
        auto state = std::make_shared<AwaitState>(
            [handler = std::move(handler), executor](AwaitResult result) mutable {
                boost::asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
                    boost::asio::get_associated_cancellation_slot(handler).clear();
                    std::move(handler)(std::move(result));
                });
            });
        if (slot.is_connected())
            slot.assign([weak = std::weak_ptr<AwaitState>(state)](boost::asio::cancellation_type) {
                if (auto held = weak.lock())
                    held->finish(std::unexpected(AwaitState::cancelled()));
            });

        context.bridge->post([state, objects = context.objects, make = std::move(make_awaitable)]() mutable {
            // Runs on the loop thread with the lock held.
            PyRef awaitable = PyRef::steal(make());
            if (!awaitable) {
                state->finish(std::unexpected(fetch_error()));
                return;
            }
            const Lookups* cached = lookups();
            PyRef task = PyRef::steal(
                PyObject_CallMethod(objects->context.get(), "run", "OO", cached->ensure_future, awaitable.get()));
            if (!task) {
                state->finish(std::unexpected(fetch_error()));
                return;
            }
            PyRef forwarder = PyRef::steal(make_callable_one(
                [state](PyObject* done) -> PyObject* {
                    PyObject* value = PyObject_CallMethod(done, "result", nullptr);
                    if (value == nullptr)
                        state->finish(std::unexpected(fetch_error()));
                    else
                        state->finish(PyRef::steal(value));
                    Py_RETURN_NONE;
                },
                "_zorvane_task_done"));
            PyRef added = forwarder ? PyRef::steal(call_method1(task.get(), "add_done_callback", forwarder.get()))
                                    : PyRef();
            if (!added)
                state->finish(std::unexpected(fetch_error()));
        });
    };
    co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(AwaitResult)>(
        std::move(initiation), boost::asio::use_awaitable);
}

} // namespace zorvane::python
