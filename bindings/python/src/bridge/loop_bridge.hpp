#pragma once

#include <Python.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge/handler_host.hpp"
#include "bridge/py_ref.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/spin_gate.hpp"

namespace zorvane::python {

// Hands work from engine threads to one asyncio event loop's thread. Engine
// threads queue tasks without the interpreter lock; the loop runs every queued
// task under the lock on its own thread.
//
// A cross-thread wake-up costs several microseconds, more than a serial
// engine-to-Python round trip needs otherwise. So while work streams in
// without pause the loop does not sleep: the drain re-schedules itself with
// call_soon and posts need no wake-up. Otherwise, and after a short quiet
// spell, it waits on an eventfd the loop watches with add_reader, woken once
// per batch: an idle loop costs nothing, and an engine thread that the loop's
// work just woke is not kept waiting behind the loop's polling on its CPU.
// With busy polling set, a drain that finds nothing while the loop has no
// other callback ready also looks for the next post for up to kIdleSpin.
class LoopBridge : public std::enable_shared_from_this<LoopBridge> {
public:
    using Task = std::move_only_function<void()>;

    // How long the loop keeps polling after the last task arrived, in a stream.
    static constexpr std::chrono::microseconds kPollBudget{200};
    // How long a drain waits for an expected post (see expect_post).
    static constexpr std::chrono::microseconds kReplyBudget{20};
    // How long one drain keeps taking expected posts in before it lets the
    // loop's other callbacks and its I/O run.
    static constexpr std::chrono::microseconds kDrainBudget{200};
    // How long an idle drain of a busy polling loop looks for the engine's
    // next post before it lets the loop's pass (its I/O and timers) run.
    static constexpr std::chrono::microseconds kIdleSpin{50};

    // The bridge of `loop`, made and registered on first use. Lock held.
    // Returns null with a Python error set when the loop refuses the reader.
    static std::shared_ptr<LoopBridge> of(PyObject* loop);

    ~LoopBridge();
    LoopBridge(const LoopBridge&) = delete;
    LoopBridge& operator=(const LoopBridge&) = delete;

    // Any thread, lock not needed. The task runs on the loop thread with the
    // lock held; a Python error it leaves set goes to the loop's exception
    // handler. Tasks still queued when the loop closes, or queued after,
    // never run; they are dropped. True when the loop had to be woken for it
    // (it was not polling).
    bool post(Task task) { return post(std::move(task), true); }
    // The same for a task that only starts Python work the engine awaits (a
    // handler): no outcome of engine work is seen through it, so the engine's
    // queued log records need not go to `logging` before it, and the drain
    // that runs it leaves them for later, off the path of the handler's own
    // engine calls.
    bool post_start(Task task) { return post(std::move(task), false); }

    // Loop thread, lock held: runs `task` at the start of the next drain,
    // which comes after the callbacks the loop has ready now. Lets a caller
    // look at what those callbacks did without scheduling one of its own.
    void after_ready(Task task);

    // Loop thread: an engine task was just handed an answer it was spinning
    // for and will likely post again within microseconds. The current drain
    // then waits that long for it, so the next task starts in this loop pass.
    void expect_post() noexcept { expect_post_ = true; }

    // Loop thread, lock held: runs the first step of `task`, just made, at
    // once rather than on the loop's next pass, when that step is the newest
    // of an asyncio loop's ready callbacks (the task is current while it
    // runs, as on any step). A handler that does not wait is then done
    // without a loop turn. False, with nothing run and no error set, when
    // the step is not there: the loop runs it as usual.
    bool step_now(PyObject* task);

    // Loop thread, lock held: where handlers' first steps run.
    HandlerHost& handler_host() noexcept { return host_; }

    // Lock held: the bridge whose drain runs on this thread now, or null.
    // Its loop is then this thread's running loop (a loop runs only its own
    // callbacks, and no other loop can start inside one).
    static std::shared_ptr<LoopBridge> draining_here() noexcept;
    // Borrowed; alive while its drain runs.
    PyObject* loop() const noexcept { return loop_; }

    // Work of the loop's own thread that a busy polling loop runs again now
    // and then while it is idle, so that the next real run of it finds its
    // code and data in the caches (as a polling lane rehearses an order).
    class Rehearsal {
    public:
        virtual ~Rehearsal() = default;
        // Loop thread, lock held. Leaves nothing behind: what it makes is
        // dropped, and an error it meets is cleared.
        virtual void run() = 0;
    };
    // How long the loop stays idle before it rehearses, and between rehearsals.
    static constexpr std::chrono::microseconds kRehearsalEvery{200};

    // Loop thread, lock held: with busy polling, `rehearsal` runs while this
    // loop is idle, every kRehearsalEvery, for as long as it lives elsewhere.
    // Taken once however often it comes; nothing without busy polling.
    void rehearse(const std::shared_ptr<Rehearsal>& rehearsal);
    // Whether this loop rehearses at all: only with busy polling.
    bool rehearses() const noexcept { return busy_.count() > 0; }
    // How many rehearsals the bridges ran so far.
    static std::size_t rehearsals_run() noexcept;

    // Engine side, any thread: whether a task awaiting this loop should spin
    // for the answer. After a spin that did not pay off the next few waits
    // suspend at once, so handlers that take long (or that wait for engine
    // work behind the spinning task) do not cost a full spin per call.
    bool spin_worthwhile() noexcept {
        unsigned skips = spin_skips_.load(std::memory_order_relaxed);
        while (skips > 0 && !spin_skips_.compare_exchange_weak(skips, skips - 1, std::memory_order_relaxed)) {
        }
        return skips == 0;
    }
    void spin_paid_off(bool paid) noexcept { spin_skips_.store(paid ? 0 : kSkipsAfterMiss, std::memory_order_relaxed); }

private:
    static constexpr unsigned kSkipsAfterMiss = 15;

    // How long engine log records may wait for a drain that delivers an
    // outcome before the loop hands them over anyway (well before the
    // logging bridge's own thread would take the interpreter lock for them).
    static constexpr std::chrono::microseconds kRecordWait{500};

    LoopBridge() = default;
    bool post(Task task, bool outcome);
    // The loop dropped the reader (loop.close() does): what is queued can
    // never run, and it may hold what holds the bridge, so it goes now. Lock
    // held.
    void abandon();
    void drain();
    bool await_idle_post();
    void run_rehearsals();
    // Loop thread: keeps the drain scheduled, or goes back to the eventfd.
    void rearm(bool poll);
    // Loop thread: puts the drain behind the callbacks ready now. False with
    // no error set when the loop refuses.
    bool schedule_drain();
    void wake();
    // Loop thread: hands the queued log records over in a later loop pass,
    // once kRecordWait has passed.
    void forward_records_later();

    std::atomic<unsigned> spin_skips_{0};

    int event_fd_ = -1;
    // Borrowed: the drain runs only on this loop, so the loop is alive then.
    // A strong reference would keep a closed loop alive as long as the bridge.
    PyObject* loop_ = nullptr;
    PyRef drain_callable_;
    PyRef forward_callable_; // made on first use
    bool forward_scheduled_ = false; // loop thread only
    HandlerHost host_;
    // The loop keeps its ready callbacks in a `_ready` deque, and a prepared
    // Handle of the drain sits in its attributes (see schedule_drain).
    bool ready_deque_ = false;

    std::mutex mutex_;
    std::vector<Task> queue_;
    std::atomic<bool> queued_{false}; // queue_ is not empty; read without the mutex
    // The loop will look at the queue without being woken: a wake-up is
    // pending or a drain is scheduled.
    bool armed_ = false;
    bool abandoned_ = false;
    bool fd_written_ = false;
    bool outcome_queued_ = false; // a queued task delivers an outcome

    // Loop thread only.
    bool expect_post_ = false;
    std::vector<Task> running_;
    std::vector<Task> after_ready_;
    std::vector<Task> running_after_ready_;
    std::chrono::steady_clock::time_point last_work_{};
    vx_core::runtime::SpinGate gate_;
    // How long the loop keeps polling after its last task whatever came
    // before (the engine's busy polling setting).
    const std::chrono::microseconds busy_ = vx_core::runtime::busy_poll();
    std::vector<std::weak_ptr<Rehearsal>> rehearsals_;
    std::chrono::steady_clock::time_point last_rehearsal_{};
};

} // namespace zorvane::python
