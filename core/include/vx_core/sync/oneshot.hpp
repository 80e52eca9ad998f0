#pragma once

// oneshot<T>(): one value from one sender to one receiver.
//
//   auto [tx, rx] = vx_core::sync::oneshot<Reply>();
//   tx.send(reply);                       // hands the value back if rx is gone
//   auto r = co_await rx.recv();          // std::expected<Reply, RecvError>
//
// Waiting operations (rx.recv(), tx.closed()) are Asio asynchronous
// operations; the default token is use_awaitable. They complete through the
// handler's associated executor, never inline, and support per-operation
// cancellation (terminal, partial and total) through the handler's
// cancellation slot, so `co_await (rx.recv() || timer.async_wait(...))` works.
//
// Cancel safety:
//   - recv(): a receive that completes with operation_aborted has not taken
//     the value; the next receive gets it. The value is taken only on the
//     receiver's executor, right before the handler runs, so a `||` that
//     picks another branch has always cancelled the receive before it took
//     anything -- provided the awaiting coroutine runs on a strand or a
//     single-threaded context. Asio 1.81's operator|| needs that anyway: on a
//     multi-threaded executor without a strand its branches run in parallel,
//     it drops the result of a branch that finished at the same instant, and
//     its cancellation of the other branch races (it can crash).
//   - closed(): has no effect on the channel; always safe to cancel.
// Cancelled operations complete with operation_aborted; with use_awaitable
// that is thrown as boost::system::system_error.
//
// Lifetime: a handle must outlive its pending operations, and channels with
// pending operations must not outlive the executors those operations complete
// on (as with any Asio I/O object).
//
// recv() and blocking_recv() after the value was taken report Closed.
// blocking_recv() is for plain threads; never call it from an io_context
// thread.

#include <cassert>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "vx_core/sync/detail/async_op.hpp"
#include "vx_core/sync/error.hpp"

namespace vx_core::sync {

template <typename T>
class OneshotSender;
template <typename T>
class OneshotReceiver;

template <typename T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot();

namespace detail {

template <typename T>
struct oneshot_state : channel_core {
    std::optional<T> value;
    bool sender_alive = true;     // false once the value was sent or the sender dropped
    bool receiver_closed = false; // closed or dropped
    waiter_list recv_waiters;
    waiter_list close_waiters;

    // Under the mutex.
    std::optional<std::expected<T, RecvError>> try_take(waiter* self) {
        if (value) {
            std::expected<T, RecvError> out(std::move(*value));
            value.reset();
            return out;
        }
        if (!sender_alive || receiver_closed) {
            return std::expected<T, RecvError>(std::unexpected(RecvError::closed()));
        }
        if (self != nullptr) {
            recv_waiters.push_back(*self);
        }
        return std::nullopt;
    }
};

template <typename T>
struct oneshot_recv_op {
    using result_type = std::expected<T, RecvError>;
    std::shared_ptr<oneshot_state<T>> state;

    channel_core& core() const { return *state; }
    std::shared_ptr<channel_core> core_ptr() const { return state; }
    std::optional<result_type> attempt(waiter& self, wake_batch&) { return state->try_take(&self); }
    result_type abort(waiter&, wake_batch&) { return std::unexpected(RecvError::closed()); }
};

template <typename T>
struct oneshot_closed_op {
    using result_type = std::monostate;
    std::shared_ptr<oneshot_state<T>> state;

    channel_core& core() const { return *state; }
    std::shared_ptr<channel_core> core_ptr() const { return state; }
    std::optional<result_type> attempt(waiter& self, wake_batch&) {
        if (state->receiver_closed || !state->sender_alive) {
            return std::monostate{};
        }
        state->close_waiters.push_back(self);
        return std::nullopt;
    }
    result_type abort(waiter&, wake_batch&) { return {}; }
};

} // namespace detail

template <typename T>
class OneshotSender {
public:
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&& other) noexcept {
        if (this != &other) {
            drop();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    OneshotSender(const OneshotSender&) = delete;
    OneshotSender& operator=(const OneshotSender&) = delete;
    ~OneshotSender() { drop(); }

    // Delivers the value, or hands it back when the receiver is closed or gone.
    // The sender is spent afterwards either way: it reports closed and further
    // sends fail.
    std::expected<void, SendError<T>> send(T value) {
        if (!state_) {
            return std::unexpected(SendError<T>{std::move(value)});
        }
        detail::wake_batch batch;
        std::lock_guard lock(state_->mutex);
        if (!state_->sender_alive || state_->receiver_closed) {
            state_->sender_alive = false;
            return std::unexpected(SendError<T>{std::move(value)});
        }
        state_->sender_alive = false;
        state_->value.emplace(std::move(value));
        batch.wake_all(state_->recv_waiters);
        return {};
    }

    // True once the receiver closed or dropped, or this sender is spent.
    bool is_closed() const {
        if (!state_) {
            return true;
        }
        std::lock_guard lock(state_->mutex);
        return !state_->sender_alive || state_->receiver_closed;
    }

    // Completes (`void(error_code)`) when the receiver is closed or dropped,
    // e.g. to notice that nobody waits for this reply any more. Completes at
    // once on a spent sender. Cancel-safe.
    template <typename CompletionToken = detail::default_token>
    auto closed(CompletionToken&& token = detail::default_token{}) {
        assert(state_ && "closed() on a moved-from sender");
        return detail::async_run(detail::oneshot_closed_op<T>{state_},
                                 std::forward<CompletionToken>(token));
    }

private:
    friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();

    explicit OneshotSender(std::shared_ptr<detail::oneshot_state<T>> state)
        : state_(std::move(state)) {}

    void drop() noexcept {
        if (!state_) {
            return;
        }
        {
            detail::wake_batch batch;
            std::lock_guard lock(state_->mutex);
            if (state_->sender_alive) {
                state_->sender_alive = false;
                batch.wake_all(state_->recv_waiters);
            }
        }
        state_.reset();
    }

    std::shared_ptr<detail::oneshot_state<T>> state_;
};

template <typename T>
class OneshotReceiver {
public:
    OneshotReceiver(OneshotReceiver&&) noexcept = default;
    OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
        if (this != &other) {
            drop();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    OneshotReceiver(const OneshotReceiver&) = delete;
    OneshotReceiver& operator=(const OneshotReceiver&) = delete;
    ~OneshotReceiver() { drop(); }

    // Completion: void(error_code, std::expected<T, RecvError>). RecvError is
    // Closed when the sender went away without sending.
    template <typename CompletionToken = detail::default_token>
    auto recv(CompletionToken&& token = detail::default_token{}) {
        return detail::async_run(detail::oneshot_recv_op<T>{state_},
                                 std::forward<CompletionToken>(token));
    }

    std::expected<T, TryRecvError> try_recv() {
        std::lock_guard lock(state_->mutex);
        auto r = state_->try_take(nullptr);
        if (!r) {
            return std::unexpected(TryRecvError::empty());
        }
        if (!*r) {
            return std::unexpected(TryRecvError::closed());
        }
        return std::move(**r);
    }

    std::expected<T, RecvError> blocking_recv() {
        detail::oneshot_recv_op<T> op{state_};
        return detail::blocking_run(op);
    }

    // The sender can no longer send (send() hands the value back, closed()
    // completes). A value sent before close() can still be received.
    void close() {
        detail::wake_batch batch;
        std::lock_guard lock(state_->mutex);
        state_->receiver_closed = true;
        batch.wake_all(state_->close_waiters);
        batch.wake_all(state_->recv_waiters);
    }

private:
    friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();

    explicit OneshotReceiver(std::shared_ptr<detail::oneshot_state<T>> state)
        : state_(std::move(state)) {}

    void drop() noexcept {
        if (!state_) {
            return;
        }
        std::optional<T> unread; // destroyed outside the lock
        {
            detail::wake_batch batch;
            std::lock_guard lock(state_->mutex);
            state_->receiver_closed = true;
            unread = std::move(state_->value);
            state_->value.reset();
            batch.wake_all(state_->close_waiters);
        }
        state_.reset();
    }

    std::shared_ptr<detail::oneshot_state<T>> state_;
};

template <typename T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
    auto state = std::make_shared<detail::oneshot_state<T>>();
    return {OneshotSender<T>(state), OneshotReceiver<T>(std::move(state))};
}

} // namespace vx_core::sync
