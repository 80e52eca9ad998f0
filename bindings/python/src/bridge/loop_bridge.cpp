#include "bridge/loop_bridge.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "bridge/callable.hpp"
#include "logging_bridge.hpp"

namespace zorvane::python {
namespace {

constexpr const char* kAttribute = "_zorvane_loop_bridge";
constexpr const char* kCapsule = "zorvane.LoopBridge";
constexpr const char* kHandleAttribute = "_zorvane_drain_handle";

// Interned once; attribute lookups with them hash nothing.
struct LoopNames {
    PyObject* ready = PyUnicode_InternFromString("_ready");
    PyObject* handle = PyUnicode_InternFromString(kHandleAttribute);
    PyObject* append = PyUnicode_InternFromString("append");
    PyObject* call_soon = PyUnicode_InternFromString("call_soon");
    PyObject* call_later = PyUnicode_InternFromString("call_later");
    PyObject* callback = PyUnicode_InternFromString("_callback");
    PyObject* self = PyUnicode_InternFromString("__self__");
    PyObject* pop = PyUnicode_InternFromString("pop");
    PyObject* run = PyUnicode_InternFromString("_run");
    PyObject* bridge = PyUnicode_InternFromString(kAttribute); // looked up on every engine call
};

const LoopNames& loop_names() {
    static const LoopNames* made = new LoopNames();
    return *made;
}

// A Handle that runs `drain` for asyncio's own loops, whose ready callbacks
// wait in a `_ready` deque: appending one prepared Handle there costs a
// fraction of call_soon, which builds a Handle and copies the context each
// time. The drain never raises, so the Handle is never marked. It is kept as
// an attribute of the loop, a cycle the garbage collector can see. Returns
// false for other loops, with no error set.
bool prepare_drain_handle(PyObject* loop, PyObject* drain) {
    PyRef ready = PyRef::steal(PyObject_GetAttr(loop, loop_names().ready));
    PyRef collections = ready ? PyRef::steal(PyImport_ImportModule("collections")) : PyRef();
    PyRef deque = collections ? PyRef::steal(PyObject_GetAttrString(collections.get(), "deque")) : PyRef();
    if (!deque || Py_TYPE(ready.get()) != reinterpret_cast<PyTypeObject*>(deque.get())) {
        PyErr_Clear();
        return false;
    }
    PyRef events = PyRef::steal(PyImport_ImportModule("asyncio.events"));
    PyRef handle_type = events ? PyRef::steal(PyObject_GetAttrString(events.get(), "Handle")) : PyRef();
    PyRef context = handle_type ? PyRef::steal(PyContext_New()) : PyRef();
    PyRef handle = context ? PyRef::steal(PyObject_CallFunction(handle_type.get(), "O()OO", drain, loop, context.get()))
                           : PyRef();
    if (!handle || PyObject_SetAttr(loop, loop_names().handle, handle.get()) < 0) {
        PyErr_Clear();
        return false;
    }
    return true;
}

void release_capsule(PyObject* capsule) {
    delete static_cast<std::weak_ptr<LoopBridge>*>(PyCapsule_GetPointer(capsule, kCapsule));
}

// Reports the pending Python error through the running loop's exception
// handler, as the loop does for a failing callback.
void report_to_loop(PyObject* loop, const char* what) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && traceback)
        PyException_SetTraceback(value, traceback);
    PyRef exception = PyRef::steal(value);
    Py_XDECREF(type);
    Py_XDECREF(traceback);

    PyRef context = PyRef::steal(
        Py_BuildValue("{s:s,s:O}", "message", what, "exception", exception ? exception.get() : Py_None));
    PyRef handled = context ? PyRef::steal(call_method1(loop, "call_exception_handler", context.get())) : PyRef();
    if (!handled)
        PyErr_Print();
}

} // namespace

std::shared_ptr<LoopBridge> LoopBridge::of(PyObject* loop) {
    PyObject* existing = PyObject_GetAttr(loop, loop_names().bridge);
    if (existing != nullptr) {
        auto* bridge = static_cast<std::weak_ptr<LoopBridge>*>(PyCapsule_GetPointer(existing, kCapsule));
        std::shared_ptr<LoopBridge> result = bridge ? bridge->lock() : nullptr;
        Py_DECREF(existing);
        if (result || PyErr_Occurred())
            return result;
        // Its reader is gone, so the loop no longer drains it: start over.
    } else if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
    } else {
        return nullptr;
    }

    std::shared_ptr<LoopBridge> bridge(new LoopBridge());
    bridge->loop_ = loop;
    bridge->event_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (bridge->event_fd_ < 0) {
        PyErr_SetFromErrno(PyExc_OSError);
        return nullptr;
    }
    // Who keeps the bridge alive: the reader, while the loop watches the
    // eventfd (loop.close() drops it), and the engine work that will post to
    // it. Not the loop itself: queued tasks hold futures, which hold the
    // loop, and that cycle would pass through objects the garbage collector
    // cannot see. So the attribute and the drain hold the bridge weakly.
    PyRef capsule = PyRef::steal(
        PyCapsule_New(new std::weak_ptr<LoopBridge>(bridge), kCapsule, release_capsule));
    if (!capsule)
        return nullptr;
    bridge->drain_callable_ = PyRef::steal(make_callable_noargs(
        [weak = std::weak_ptr<LoopBridge>(bridge)]() -> PyObject* {
            if (auto self = weak.lock())
                self->drain();
            Py_RETURN_NONE;
        },
        "_zorvane_drain"));
    struct ReaderHold {
        std::shared_ptr<LoopBridge> bridge;
        explicit ReaderHold(std::shared_ptr<LoopBridge> held) : bridge(std::move(held)) {}
        ReaderHold(ReaderHold&&) = default;
        ~ReaderHold() {
            if (bridge)
                bridge->abandon();
        }
    };
    PyRef reader = bridge->drain_callable_ ? PyRef::steal(make_callable_noargs(
                                                 [hold = ReaderHold(bridge)]() -> PyObject* {
                                                     hold.bridge->drain();
                                                     Py_RETURN_NONE;
                                                 },
                                                 "_zorvane_drain"))
                                           : PyRef();
    if (!reader)
        return nullptr;
    PyRef added = PyRef::steal(PyObject_CallMethod(loop, "add_reader", "iO", bridge->event_fd_, reader.get()));
    if (!added)
        return nullptr;
    bridge->ready_deque_ = prepare_drain_handle(loop, bridge->drain_callable_.get());
    if (PyObject_SetAttr(loop, loop_names().bridge, capsule.get()) < 0)
        return nullptr;
    return bridge;
}

LoopBridge::~LoopBridge() {
    if (event_fd_ >= 0)
        ::close(event_fd_);
}

bool LoopBridge::post(Task task, bool outcome) {
    bool wake_loop = false;
    {
        std::lock_guard lock(mutex_);
        if (abandoned_)
            return false; // dropped here, outside the lock

        queue_.push_back(std::move(task));
        outcome_queued_ = outcome_queued_ || outcome;
        queued_.store(true, std::memory_order_release);
        wake_loop = !armed_;
        armed_ = true;
        fd_written_ = fd_written_ || wake_loop;
    }
    if (wake_loop)
        wake();
    return wake_loop;
}

void LoopBridge::wake() {
    const std::uint64_t one = 1;
    ssize_t written;
    do {
        written = ::write(event_fd_, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

void LoopBridge::abandon() {
    std::vector<Task> queued;
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        queued.swap(queue_);
    }
    std::vector<Task> waiting;
    waiting.swap(after_ready_);
    host_.reset();
}

namespace {
// The bridge whose drain runs on this thread now.
thread_local LoopBridge* t_draining = nullptr;

std::atomic<std::size_t> g_rehearsals{0};
} // namespace

void LoopBridge::after_ready(Task task) {
    after_ready_.push_back(std::move(task));
    if (t_draining != this) {
        {
            std::lock_guard lock(mutex_);
            if (armed_)
                return; // a drain is already on its way
        }
        rearm(true);
    }
}

bool LoopBridge::step_now(PyObject* task) {
    if (!ready_deque_)
        return false;
    const LoopNames& name = loop_names();
    PyRef ready = PyRef::steal(PyObject_GetAttr(loop_, name.ready));
    const Py_ssize_t size = ready ? PySequence_Size(ready.get()) : -1;
    PyRef handle = size > 0 ? PyRef::steal(PySequence_GetItem(ready.get(), size - 1)) : PyRef();
    PyRef callback = handle ? PyRef::steal(PyObject_GetAttr(handle.get(), name.callback)) : PyRef();
    PyRef owner = callback ? PyRef::steal(PyObject_GetAttr(callback.get(), name.self)) : PyRef();
    if (owner.get() != task) {
        PyErr_Clear();
        return false;
    }
    PyRef popped = PyRef::steal(PyObject_CallMethodNoArgs(ready.get(), name.pop));
    if (!popped) {
        PyErr_Clear();
        return false;
    }
    // Handle._run reports a failing step to the loop's exception handler, as
    // the loop would have.
    PyRef ran = PyRef::steal(PyObject_CallMethodNoArgs(popped.get(), name.run));
    if (!ran)
        report_to_loop(loop_, "Exception in a zorvane engine callback");
    return true;
}

void LoopBridge::rehearse(const std::shared_ptr<Rehearsal>& rehearsal) {
    if (!rehearses() || !rehearsal)
        return;
    for (const auto& held : rehearsals_)
        if (!held.owner_before(rehearsal) && !rehearsal.owner_before(held))
            return;
    rehearsals_.push_back(rehearsal);
}

void LoopBridge::run_rehearsals() {
    std::erase_if(rehearsals_, [](const std::weak_ptr<Rehearsal>& held) { return held.expired(); });
    for (std::size_t i = 0; i < rehearsals_.size(); ++i) {
        // Held while it runs: a rehearsal may drop the last other holder.
        if (const auto rehearsal = rehearsals_[i].lock()) {
            try {
                rehearsal->run();
            } catch (...) { // a rehearsal that fails is only a rehearsal
            }
            PyErr_Clear();
            g_rehearsals.fetch_add(1, std::memory_order_relaxed);
        }
    }
    last_rehearsal_ = std::chrono::steady_clock::now();
}

std::size_t LoopBridge::rehearsals_run() noexcept { return g_rehearsals.load(std::memory_order_relaxed); }

std::shared_ptr<LoopBridge> LoopBridge::draining_here() noexcept {
    return t_draining != nullptr ? t_draining->weak_from_this().lock() : nullptr;
}

void LoopBridge::drain() {
    // This bridge is draining (see draining_here) until end(), or until the
    // drain is left however it is.
    struct Draining {
        LoopBridge* previous;
        bool on = true;
        explicit Draining(LoopBridge* bridge) noexcept : previous(std::exchange(t_draining, bridge)) {}
        void end() noexcept {
            if (std::exchange(on, false))
                t_draining = previous;
        }
        ~Draining() { end(); }
    } scope(this);
    running_after_ready_.swap(after_ready_);
    for (Task& task : running_after_ready_) {
        task();
        if (PyErr_Occurred())
            report_to_loop(loop_, "Exception in a zorvane engine callback");
    }
    running_after_ready_.clear();

    // While engine work answered at once posts its next task at once, this
    // drain takes it in too, up to its budget: a serial round trip then costs
    // no loop pass.
    const auto started = std::chrono::steady_clock::now();
    bool outcome = false;
    for (;;) {
        if (std::exchange(expect_post_, false)) {
            const auto deadline = std::chrono::steady_clock::now() + kReplyBudget;
            for (unsigned round = 1; !queued_.load(std::memory_order_acquire); ++round) {
                __builtin_ia32_pause();
                if (round % 64 == 0 && std::chrono::steady_clock::now() >= deadline)
                    break;
            }
        }

        bool read_fd = false;
        {
            std::lock_guard lock(mutex_);
            running_.swap(queue_);
            queued_.store(false, std::memory_order_relaxed);
            read_fd = std::exchange(fd_written_, false);
            outcome = std::exchange(outcome_queued_, false) || outcome;
        }
        if (read_fd) {
            std::uint64_t count;
            while (::read(event_fd_, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
        release_deferred_references();
        if (running_.empty()) {
            if (await_idle_post())
                continue;
            break;
        }
        for (Task& task : running_) {
            task();
            if (PyErr_Occurred())
                report_to_loop(loop_, "Exception in a zorvane engine callback");
        }
        running_.clear();
        last_work_ = std::chrono::steady_clock::now();
        gate_.worked(last_work_);
        if (!expect_post_ || last_work_ - started >= kDrainBudget)
            break;
    }
    scope.end();
    // Engine records, after the work: before any outcome they led to is seen,
    // and off the path of the handler calls just made. A drain that only
    // started handlers leaves young records to a later pass: the thread the
    // handlers' calls woke may be queued on this CPU, behind the logging.
    forward_queued_log_records(outcome ? std::chrono::microseconds{} : kRecordWait);
    if (log_records_queued())
        forward_records_later();
    const auto now = std::chrono::steady_clock::now();
    rearm(!after_ready_.empty() || (gate_.open(now) && now - last_work_ < kPollBudget) || now - last_work_ < busy_);
}

// Busy polling, with nothing else for the loop to run: the engine's next
// post is looked for here for a while rather than once per pass of the loop
// (a pass of CPython's loop, its select included, takes longer than the hop
// it would wait for). True when one came.
bool LoopBridge::await_idle_post() {
    if (busy_.count() == 0 || !after_ready_.empty() || !ready_deque_)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_work_ >= busy_)
        return false;
    PyRef ready = PyRef::steal(PyObject_GetAttr(loop_, loop_names().ready));
    const Py_ssize_t waiting = ready ? PyObject_Length(ready.get()) : -1;
    if (waiting != 0) {
        PyErr_Clear();
        return false;
    }
    if (!rehearsals_.empty() && now - last_work_ >= kRehearsalEvery && now - last_rehearsal_ >= kRehearsalEvery)
        run_rehearsals();
    const auto deadline = now + kIdleSpin;
    for (unsigned round = 1; !queued_.load(std::memory_order_acquire); ++round) {
        __builtin_ia32_pause();
        if (round % 64 == 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    return true;
}

void LoopBridge::forward_records_later() {
    if (forward_scheduled_)
        return;
    if (!forward_callable_)
        forward_callable_ = PyRef::steal(make_callable_noargs(
            [weak = weak_from_this()]() -> PyObject* {
                if (auto self = weak.lock())
                    self->forward_scheduled_ = false;
                forward_queued_log_records();
                Py_RETURN_NONE;
            },
            "_zorvane_forward_records"));
    PyRef delay = forward_callable_
                      ? PyRef::steal(PyFloat_FromDouble(std::chrono::duration<double>(kRecordWait).count()))
                      : PyRef();
    PyRef timer = delay ? PyRef::steal(PyObject_CallMethodObjArgs(loop_, loop_names().call_later, delay.get(),
                                                                  forward_callable_.get(), nullptr))
                        : PyRef();
    if (!timer) {
        // A closed loop refuses: the records go now rather than wait for the bridge's thread.
        PyErr_Clear();
        forward_queued_log_records();
        return;
    }
    forward_scheduled_ = true;
}

bool LoopBridge::schedule_drain() {
    if (ready_deque_) {
        PyRef ready = PyRef::steal(PyObject_GetAttr(loop_, loop_names().ready));
        PyRef handle = ready ? PyRef::steal(PyObject_GetAttr(loop_, loop_names().handle)) : PyRef();
        PyRef appended =
            handle ? PyRef::steal(PyObject_CallMethodOneArg(ready.get(), loop_names().append, handle.get())) : PyRef();
        if (appended)
            return true;
        PyErr_Clear();
        ready_deque_ = false; // someone changed the loop; take the public way from now on
    }
    PyRef scheduled =
        PyRef::steal(PyObject_CallMethodOneArg(loop_, loop_names().call_soon, drain_callable_.get()));
    if (scheduled)
        return true;
    PyErr_Clear();
    return false;
}

void LoopBridge::rearm(bool poll) {
    // Keep polling while work flows; engine work that answers within the
    // budget then reaches the loop without a wake-up.
    {
        std::lock_guard lock(mutex_);
        poll = poll || !queue_.empty();
        armed_ = poll;
    }
    if (!poll)
        return;
    if (schedule_drain())
        return;
    // A closed loop refuses; whatever is queued then never runs, as documented.
    bool wake_loop = false;
    {
        std::lock_guard lock(mutex_);
        armed_ = !queue_.empty();
        wake_loop = armed_ && !fd_written_;
        fd_written_ = fd_written_ || wake_loop;
    }
    if (wake_loop)
        wake();
    std::vector<Task> pending;
    pending.swap(after_ready_);
    for (Task& task : pending) {
        task();
        if (PyErr_Occurred())
            report_to_loop(loop_, "Exception in a zorvane engine callback");
    }
}

} // namespace zorvane::python
