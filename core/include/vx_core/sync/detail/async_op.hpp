#pragma once

// The one place where channel operations wait. An operation is a small
// channel-specific object (see the Op requirements below); async_run turns it
// into an Asio asynchronous operation, blocking_run parks a plain thread on it.
//
// Op requirements (all member functions are called with core().mutex held):
//   using result_type = R;
//   channel_core& core() const;
//   std::shared_ptr<channel_core> core_ptr() const;
//   std::optional<R> attempt(waiter& self, wake_batch& batch);
//       completes now (a value) or parks `self` on one of the channel's
//       lists and returns nullopt;
//   R abort(waiter& self, wake_batch& batch);
//       the result of a cancelled operation; undoes nothing, since a waiting
//       operation has not touched the channel, but returns what was granted.
//
//   Optional, for an operation whose waiter may resume inside its waker's
//   call: `resume_test resume_here` (nullptr: never) and
//   `static bool resumes_with(const R&)` (the outcomes it resumes with).
//
// An asynchronous operation never runs its attempt on the initiating stack.
// Nor on a waker's stack, unless the operation has a `resume_here` that holds
// for the handler's executor when the waker calls: then the retry runs inside
// the waker's call (outside the mutex), and a value it takes (an outcome for
// which `resumes_with` holds) is handed to the handler there. Otherwise the
// first attempt and every retry are posted to the handler's associated
// executor, and the handler is then invoked directly from that posted
// function, outside the mutex.

#include <atomic>
#include <concepts>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/blocking.hpp>
#include <boost/asio/execution/executor.hpp>
#include <boost/asio/execution/relationship.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/require.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "vx_core/runtime/frame_pool.hpp"
#include "vx_core/sync/detail/waiter.hpp"

namespace vx_core::sync::detail {

using default_token = boost::asio::use_awaitable_t<>;

// Base of every channel's shared state.
struct channel_core {
    std::mutex mutex;
};

// Schedules a retry on the handler's executor, never inline. It is marked as
// a continuation: when the waker runs on the same io_context, the retry stays
// on the waker's thread instead of waking an idle worker for every item.
template <typename Executor, typename Function>
void post_retry(const Executor& ex, Function&& f) {
    namespace execution = boost::asio::execution;
    if constexpr (execution::is_executor<Executor>::value) {
        boost::asio::prefer(boost::asio::require(ex, execution::blocking.never),
                            execution::relationship.continuation)
            .execute(std::forward<Function>(f));
    } else {
        boost::asio::post(ex, std::forward<Function>(f));
    }
}

// Whether the thread calling now runs `executor` (one that runs one thing at
// a time), outside anything that must not be resumed into.
using resume_test = bool (*)(const boost::asio::any_io_executor& executor) noexcept;

// Depth of waiters being resumed inside their wakers' calls on this thread:
// past kResumeDepth a resumed waiter that wakes another has that one posted,
// so no chain of them grows the stack.
inline thread_local int t_resuming = 0;
inline constexpr int kResumeDepth = 2;

template <typename R>
struct completion_of {
    using type = void(boost::system::error_code, R);
};

// Operations that only signal an event complete with `void(error_code)`.
template <>
struct completion_of<std::monostate> {
    using type = void(boost::system::error_code);
};

// Control block shared by an in-flight operation and its cancellation handler:
// the slot may call or destroy the handler at any time, even after the
// operation finished, so the block lives until both are done with it.
class async_op_base : public waiter {
public:
    void add_ref() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }

    void release() noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            free_block();
        }
    }

    bool done = false; // guarded by the channel mutex

protected:
    async_op_base() = default;
    ~async_op_base() override = default;

    virtual void free_block() noexcept = 0;

private:
    std::atomic<int> refs_{1};
};

// Installed in the operation's cancellation slot. Every cancellation type is
// honoured: a cancelled operation has had no effect on the channel.
class canceller {
public:
    canceller(std::shared_ptr<channel_core> core, async_op_base* op) noexcept
        : core_(std::move(core)), op_(op) {
        op_->add_ref();
    }
    canceller(const canceller&) = delete;
    canceller& operator=(const canceller&) = delete;
    ~canceller() { op_->release(); }

    void operator()(boost::asio::cancellation_type_t type) {
        using boost::asio::cancellation_type;
        if ((type & (cancellation_type::terminal | cancellation_type::partial |
                     cancellation_type::total)) == cancellation_type::none) {
            return;
        }
        bool retry = false;
        {
            std::lock_guard lock(core_->mutex);
            if (op_->done || op_->cancelled) {
                return;
            }
            op_->cancelled = true;
            retry = op_->unpark();
        }
        // A parked operation is not scheduled anywhere; its retry completes it
        // with operation_aborted. An operation already woken sees the flag.
        if (retry) {
            op_->notify();
        }
    }

private:
    std::shared_ptr<channel_core> core_;
    async_op_base* op_;
};

template <typename Op, typename Handler>
class async_op final : public async_op_base {
public:
    using result_type = typename Op::result_type;
    using executor_type =
        boost::asio::associated_executor_t<Handler, boost::asio::system_executor>;

    static void start(Op op, Handler handler) {
        // From the same per-thread lists as the coroutine frames that wait:
        // one block made and freed per channel wait.
        void* block = runtime::frame_pool::allocate(sizeof(async_op), alignof(async_op));
        async_op* self;
        try {
            self = ::new (block) async_op(std::move(op), std::move(handler));
        } catch (...) {
            runtime::frame_pool::deallocate(block, sizeof(async_op));
            throw;
        }
        auto slot = boost::asio::get_associated_cancellation_slot(self->payload_->handler);
        if (slot.is_connected()) {
            slot.template emplace<canceller>(self->payload_->op.core_ptr(), self);
        }
        post_retry(self->payload_->work.get_executor(), runner(self));
    }

    void notify() noexcept override {
        if constexpr (requires(const Op& op, const result_type& outcome) {
                          { op.resume_here } -> std::convertible_to<resume_test>;
                          { Op::resumes_with(outcome) } -> std::convertible_to<bool>;
                      }) {
            if (resume_in_waker())
                return;
        }
        post_retry(payload_->work.get_executor(), runner(this));
    }

private:
    struct payload {
        Op op;
        Handler handler;
        boost::asio::executor_work_guard<executor_type> work;

        payload(Op&& o, Handler&& h)
            : op(std::move(o)), handler(std::move(h)),
              work(boost::asio::get_associated_executor(handler, boost::asio::system_executor())) {}
    };

    // The posted retry. Destroyed without being called only when its executor
    // shuts down; the operation is then dropped like any other Asio handler.
    class runner {
    public:
        explicit runner(async_op* op) noexcept : op_(op) {}
        runner(runner&& other) noexcept : op_(std::exchange(other.op_, nullptr)) {}
        runner& operator=(runner&&) = delete;
        ~runner() {
            if (op_ != nullptr) {
                op_->abandon();
            }
        }
        void operator()() { std::exchange(op_, nullptr)->run(); }

    private:
        async_op* op_;
    };

    async_op(Op&& op, Handler&& handler) { payload_.emplace(std::move(op), std::move(handler)); }
    ~async_op() override = default;

    void run() {
        std::optional<result_type> result;
        boost::system::error_code ec;
        if (settle(result, ec))
            complete(ec, std::move(*result), false);
    }

    // The retry inside the waker's call; false when it is to be posted as
    // usual (not resumable here, or nested too deep).
    bool resume_in_waker() noexcept {
        const resume_test here = payload_->op.resume_here;
        if (here == nullptr || t_resuming >= kResumeDepth ||
            !here(boost::asio::any_io_executor(payload_->work.get_executor())))
            return false;
        std::optional<result_type> result;
        boost::system::error_code ec;
        if (!settle(result, ec))
            return true;
        // Only a value resumes the waiter here; an abort or an outcome it
        // does not resume with completes from the executor's queue as ever.
        if (ec || !Op::resumes_with(*result)) {
            complete(ec, std::move(*result), true);
            return true;
        }
        struct Resuming {
            Resuming() noexcept { ++t_resuming; }
            ~Resuming() { --t_resuming; }
        } resuming;
        complete(ec, std::move(*result), false);
        return true;
    }

    // The attempt, or the abort once cancelled, under the channel's mutex.
    // False when parked again: another thread may own *this from then on.
    bool settle(std::optional<result_type>& result, boost::system::error_code& ec) {
        wake_batch batch; // notified after the mutex is released
        std::lock_guard lock(payload_->op.core().mutex);
        if (cancelled) {
            ec = boost::asio::error::operation_aborted;
            result.emplace(payload_->op.abort(*this, batch));
        } else {
            result = payload_->op.attempt(*this, batch);
            if (!result) {
                return false;
            }
        }
        done = true;
        return true;
    }

    // Lets go of the block, then hands the outcome to the handler: here, or
    // (`posted`) from a turn posted to its executor.
    void complete(boost::system::error_code ec, result_type result, bool posted) {
        Handler handler(std::move(payload_->handler));
        auto work(std::move(payload_->work));
        payload_.reset();
        release();
        if (posted) {
            auto executor = work.get_executor();
            post_retry(executor, [handler = std::move(handler), ec, result = std::move(result),
                                  work = std::move(work)]() mutable {
                invoke(std::move(handler), ec, std::move(result));
            });
            return;
        }
        invoke(std::move(handler), ec, std::move(result));
    }

    static void invoke(Handler&& handler, boost::system::error_code ec, result_type&& result) {
        if constexpr (std::is_same_v<result_type, std::monostate>) {
            std::move(handler)(ec);
        } else {
            std::move(handler)(ec, std::move(result));
        }
    }

    void abandon() noexcept {
        {
            std::lock_guard lock(payload_->op.core().mutex);
            done = true;
        }
        // The handler dies last: destroying it may destroy the canceller, which
        // frees this block.
        Handler handler(std::move(payload_->handler));
        payload_.reset();
        release();
    }

    void free_block() noexcept override {
        this->~async_op();
        runtime::frame_pool::deallocate(this, sizeof(async_op));
    }

    std::optional<payload> payload_;
};

template <typename Op>
struct initiate_op {
    template <typename Handler>
    void operator()(Handler&& handler, Op op) const {
        async_op<Op, std::decay_t<Handler>>::start(std::move(op), std::forward<Handler>(handler));
    }
};

template <typename Op, typename CompletionToken>
auto async_run(Op op, CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken,
                                       typename completion_of<typename Op::result_type>::type>(
        initiate_op<Op>{}, token, std::move(op));
}

template <typename Op>
typename Op::result_type blocking_run(Op& op) {
    assert_blocking_allowed();
    blocking_waiter self;
    for (;;) {
        // Built in place: no copies of a possibly empty result.
        auto result = [&] {
            wake_batch batch; // notified after the mutex is released
            std::lock_guard lock(op.core().mutex);
            return op.attempt(self, batch);
        }();
        if (result) {
            return std::move(*result);
        }
        self.wait();
    }
}

} // namespace vx_core::sync::detail
