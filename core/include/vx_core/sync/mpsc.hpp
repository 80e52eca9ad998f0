#pragma once

// Multi-producer, single-consumer queues.
//
//   auto [tx, rx] = vx_core::sync::mpsc::channel<Order>(1024);     // bounded
//   auto [utx, urx] = vx_core::sync::mpsc::unbounded_channel<Fill>();
//   co_await tx.send(order);              // std::expected<void, SendError<Order>>
//   utx.send(fill);                       // never waits
//   while (auto item = co_await rx.recv()) { ... }  // nullopt: closed and drained
//
// Senders are copyable; every copy counts. The receiver sees the end of the
// stream (nullopt) once every sender is gone and the queue is drained, or
// after close() once the queue is drained. Items from one sender arrive in the
// order that sender sent them. A sender that cannot go on says why with
// fail(reason): the channel closes, and once the receiver has drained it,
// failure() gives the reason.
//
// Waiting operations (rx.recv(), bounded tx.send()) are Asio asynchronous
// operations; the default token is use_awaitable. They complete through the
// handler's associated executor, never inline, and support per-operation
// cancellation (terminal, partial and total) through the handler's
// cancellation slot, so `co_await (rx.recv() || timer.async_wait(...))` works.
//
// Cancel safety:
//   - recv(): a receive that completes with operation_aborted has taken
//     nothing; the item stays for the next receive. Items are taken only on
//     the receiver's executor, right before its handler runs.
//   - send() (bounded): a send that completes with operation_aborted has not
//     enqueued its item; the item comes back in the SendError that accompanies
//     the error code (visible with as_tuple; with use_awaitable the
//     system_error is thrown and the item is dropped). A waiting sender keeps
//     its place in line: a freed slot is reserved for the oldest waiting send.
//   - Under `||` the losing branch is cancelled before it can take or enqueue
//     an item, provided the awaiting coroutine runs on a strand or a
//     single-threaded context. Asio 1.81's operator|| needs that anyway: on a
//     multi-threaded executor without a strand its branches run in parallel,
//     it drops the result of a branch that finished at the same instant (a
//     received item, or the fact that a send happened), and its cancellation
//     of the other branch races (it can crash).
// Cancelled operations complete with operation_aborted; with use_awaitable
// that is thrown as boost::system::system_error.
//
// A feeding side may tie a value to the channel (attach) for the receiving
// side to find (attachment): the task that feeds it, say. The channel holds
// it weakly; it lives as long as its owner keeps it.
//
// Threads: any number of threads may use different handles at once. One
// handle object is not for concurrent use (copy senders per thread). Lifetime:
// a handle must outlive its pending operations, and channels with pending
// operations must not outlive the executors those operations complete on.
// blocking_recv()/blocking_send() are for plain threads; never call them from
// an io_context thread.

#include <cassert>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "vx_core/sync/detail/async_op.hpp"
#include "vx_core/sync/detail/ring.hpp"
#include "vx_core/sync/error.hpp"

namespace vx_core::sync::mpsc {

template <typename T>
class Sender;
template <typename T>
class UnboundedSender;
template <typename T>
class Receiver;

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity);
template <typename T>
std::pair<UnboundedSender<T>, Receiver<T>> unbounded_channel();

namespace detail {

using namespace vx_core::sync::detail;

template <typename T>
struct state : channel_core {
    // capacity 0 = unbounded
    explicit state(std::size_t cap) : queue(cap == 0 ? 16 : cap, cap == 0), capacity(cap) {}

    ring<T> queue;
    std::size_t capacity;
    std::size_t reserved = 0; // slots promised to woken senders
    std::size_t senders = 1;
    bool closed = false;      // receiver closed or dropped, or a sender failed
    std::optional<std::string> failure; // the first sender's reason for failing
    const void* attachment_key = nullptr;
    std::weak_ptr<void> attachment;
    waiter_list recv_waiters;
    waiter_list send_waiters;
    waiter_list closed_waiters; // senders waiting for the receiver to go

    bool bounded() const noexcept { return capacity != 0; }

    bool has_room() const noexcept {
        return !bounded() || queue.size() + reserved < capacity;
    }

    void push(T&& value, wake_batch& batch) {
        queue.push_back(std::move(value));
        batch.wake_one(recv_waiters);
    }

    // Hands freed slots to the oldest waiting senders.
    void grant_senders(wake_batch& batch) {
        while (!send_waiters.empty() && queue.size() + reserved < capacity) {
            waiter* w = send_waiters.pop_front();
            w->granted = true;
            ++reserved;
            batch.add(*w);
        }
    }

    void drop_grant(waiter& self) noexcept {
        if (self.granted) {
            self.granted = false;
            --reserved;
        }
    }

    // nullopt: nothing yet (self parked when given); inner nullopt: closed.
    std::optional<std::optional<T>> recv(waiter* self, wake_batch& batch) {
        if (!queue.empty()) {
            std::optional<T> out(queue.pop_front());
            if (bounded()) {
                grant_senders(batch);
            }
            return out;
        }
        if (closed || senders == 0) {
            return std::optional<std::optional<T>>(std::in_place); // end of stream
        }
        if (self != nullptr) {
            recv_waiters.push_back(*self);
        }
        return std::nullopt;
    }

    // A woken receive that gives up passes the wake-up on.
    void recv_abort(wake_batch& batch) {
        if (!queue.empty()) {
            batch.wake_one(recv_waiters);
        }
    }

    enum class push_result { sent, full, closed };

    push_result try_push(T& value, waiter* self, wake_batch& batch) {
        const bool granted = self != nullptr && self->granted;
        if (self != nullptr) {
            drop_grant(*self);
        }
        if (closed) {
            return push_result::closed;
        }
        if (granted || (send_waiters.empty() && has_room())) {
            push(std::move(value), batch);
            return push_result::sent;
        }
        return push_result::full;
    }

    // Wakes everyone once the receiver is gone or closed.
    void close(wake_batch& batch) {
        closed = true;
        batch.wake_all(send_waiters);
        batch.wake_all(recv_waiters);
        batch.wake_all(closed_waiters);
    }
};

template <typename T>
struct recv_op {
    using result_type = std::optional<T>;
    std::shared_ptr<state<T>> st;

    channel_core& core() const { return *st; }
    std::shared_ptr<channel_core> core_ptr() const { return st; }
    std::optional<result_type> attempt(waiter& self, wake_batch& batch) {
        return st->recv(&self, batch);
    }
    result_type abort(waiter&, wake_batch& batch) {
        st->recv_abort(batch);
        return std::nullopt;
    }
};

template <typename T>
struct send_op {
    using result_type = std::expected<void, SendError<T>>;
    std::shared_ptr<state<T>> st;
    T value;

    channel_core& core() const { return *st; }
    std::shared_ptr<channel_core> core_ptr() const { return st; }
    std::optional<result_type> attempt(waiter& self, wake_batch& batch) {
        switch (st->try_push(value, &self, batch)) {
            case state<T>::push_result::sent:
                return result_type();
            case state<T>::push_result::closed:
                return result_type(std::unexpect, SendError<T>{std::move(value)});
            case state<T>::push_result::full:
                break;
        }
        st->send_waiters.push_back(self);
        return std::nullopt;
    }
    result_type abort(waiter& self, wake_batch& batch) {
        if (self.granted) {
            st->drop_grant(self);
            st->grant_senders(batch);
        }
        return result_type(std::unexpect, SendError<T>{std::move(value)});
    }
};

// Waits until the receiver is closed or dropped.
template <typename T>
struct closed_op {
    using result_type = std::monostate;
    std::shared_ptr<state<T>> st;
    channel_core& core() const { return *st; }
    std::shared_ptr<channel_core> core_ptr() const { return st; }
    std::optional<result_type> attempt(waiter& self, wake_batch&) {
        if (st->closed) {
            return result_type{};
        }
        st->closed_waiters.push_back(self);
        return std::nullopt;
    }
    result_type abort(waiter&, wake_batch&) { return {}; }
};

// What every sender handle shares: counting and closing.
template <typename T>
class sender_base {
public:
    sender_base(const sender_base& other) : st_(other.st_) {
        std::lock_guard lock(st_->mutex);
        ++st_->senders;
    }
    sender_base& operator=(const sender_base& other) {
        if (this != &other) {
            sender_base copy(other);
            std::swap(st_, copy.st_);
        }
        return *this;
    }
    sender_base(sender_base&&) noexcept = default;
    sender_base& operator=(sender_base&& other) noexcept {
        if (this != &other) {
            drop();
            st_ = std::move(other.st_);
        }
        return *this;
    }
    ~sender_base() { drop(); }

    // True once the receiver closed or dropped (or a sender failed).
    bool is_closed() const {
        std::lock_guard lock(st_->mutex);
        return st_->closed;
    }

    // Items queued right now, not yet taken by the receiver.
    std::size_t size() const {
        std::lock_guard lock(st_->mutex);
        return st_->queue.size();
    }

    // Ends the channel for every sender with `reason` (kept unless another
    // sender failed first): items already queued are still received, then
    // the receiver sees the end and failure() tells it why.
    void fail(std::string reason) {
        wake_batch batch;
        std::lock_guard lock(st_->mutex);
        if (!st_->failure)
            st_->failure = std::move(reason);
        st_->close(batch);
    }

    // Ties `value` to the channel under `key` (replacing what was tied).
    void attach(const void* key, std::weak_ptr<void> value) {
        std::lock_guard lock(st_->mutex);
        st_->attachment_key = key;
        st_->attachment = std::move(value);
    }

    // Completes once the receiver is closed or dropped: a task that feeds
    // the channel learns that nobody listens any more. Completion:
    // void(error_code).
    template <typename CompletionToken = sync::detail::default_token>
    auto closed(CompletionToken&& token = sync::detail::default_token{}) {
        return sync::detail::async_run(closed_op<T>{st_}, std::forward<CompletionToken>(token));
    }

protected:
    explicit sender_base(std::shared_ptr<state<T>> st) : st_(std::move(st)) {}

    std::shared_ptr<state<T>> st_;

private:
    void drop() noexcept {
        if (!st_) {
            return;
        }
        {
            wake_batch batch;
            std::lock_guard lock(st_->mutex);
            if (--st_->senders == 0) {
                batch.wake_all(st_->recv_waiters);
            }
        }
        st_.reset();
    }
};

} // namespace detail

// Sender of a bounded channel.
template <typename T>
class Sender : public detail::sender_base<T> {
public:
    // Waits for room. Completion: void(error_code, std::expected<void,
    // SendError<T>>); SendError (with the value) when the receiver is closed
    // or gone.
    template <typename CompletionToken = sync::detail::default_token>
    auto send(T value, CompletionToken&& token = sync::detail::default_token{}) {
        return sync::detail::async_run(detail::send_op<T>{this->st_, std::move(value)},
                                       std::forward<CompletionToken>(token));
    }

    // Full when no slot is free or earlier sends are still waiting for one.
    std::expected<void, TrySendError<T>> try_send(T value) {
        using push_result = typename detail::state<T>::push_result;
        sync::detail::wake_batch batch;
        std::lock_guard lock(this->st_->mutex);
        switch (this->st_->try_push(value, nullptr, batch)) {
            case push_result::sent:
                return {};
            case push_result::closed:
                return std::unexpected(TrySendError<T>{TrySendErrorKind::Closed, std::move(value)});
            case push_result::full:
                break;
        }
        return std::unexpected(TrySendError<T>{TrySendErrorKind::Full, std::move(value)});
    }

    std::expected<void, SendError<T>> blocking_send(T value) {
        detail::send_op<T> op{this->st_, std::move(value)};
        return sync::detail::blocking_run(op);
    }

    std::size_t capacity() const noexcept { return this->st_->capacity; }

private:
    friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
    using detail::sender_base<T>::sender_base;
};

// Sender of an unbounded channel: send() never waits.
template <typename T>
class UnboundedSender : public detail::sender_base<T> {
public:
    std::expected<void, SendError<T>> send(T value) {
        sync::detail::wake_batch batch;
        std::lock_guard lock(this->st_->mutex);
        if (this->st_->closed) {
            return std::unexpected(SendError<T>{std::move(value)});
        }
        this->st_->push(std::move(value), batch);
        return {};
    }

private:
    friend std::pair<UnboundedSender<T>, Receiver<T>> unbounded_channel<T>();
    using detail::sender_base<T>::sender_base;
};

template <typename T>
class Receiver {
public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            drop();
            st_ = std::move(other.st_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { drop(); }

    // Completion: void(error_code, std::optional<T>); nullopt once the channel
    // is closed and drained.
    template <typename CompletionToken = sync::detail::default_token>
    auto recv(CompletionToken&& token = sync::detail::default_token{}) {
        return sync::detail::async_run(detail::recv_op<T>{st_}, std::forward<CompletionToken>(token));
    }

    std::expected<T, TryRecvError> try_recv() {
        sync::detail::wake_batch batch;
        std::lock_guard lock(st_->mutex);
        auto r = st_->recv(nullptr, batch);
        if (!r) {
            return std::unexpected(TryRecvError::empty());
        }
        if (!*r) {
            return std::unexpected(TryRecvError::closed());
        }
        return std::move(**r);
    }

    std::optional<T> blocking_recv() {
        detail::recv_op<T> op{st_};
        return sync::detail::blocking_run(op);
    }

    // Senders fail from now on (waiting sends get their items back); items
    // already queued can still be received.
    void close() {
        sync::detail::wake_batch batch;
        std::lock_guard lock(st_->mutex);
        st_->close(batch);
    }

    // Items queued right now.
    std::size_t size() const {
        std::lock_guard lock(st_->mutex);
        return st_->queue.size();
    }

    // Why a sender ended the channel, once one did.
    std::optional<std::string> failure() const {
        std::lock_guard lock(st_->mutex);
        return st_->failure;
    }

    // What a sender tied to the channel under `key`, while its owner keeps it.
    std::shared_ptr<void> attachment(const void* key) const {
        std::lock_guard lock(st_->mutex);
        return st_->attachment_key == key ? st_->attachment.lock() : nullptr;
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
    friend std::pair<UnboundedSender<T>, Receiver<T>> unbounded_channel<T>();

    explicit Receiver(std::shared_ptr<detail::state<T>> st) : st_(std::move(st)) {}

    void drop() noexcept {
        if (!st_) {
            return;
        }
        sync::detail::ring<T> unread; // destroyed outside the lock
        {
            sync::detail::wake_batch batch;
            std::lock_guard lock(st_->mutex);
            st_->close(batch);
            unread = std::move(st_->queue);
        }
        st_.reset();
    }

    std::shared_ptr<detail::state<T>> st_;
};

// capacity >= 1.
template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
    assert(capacity > 0 && "mpsc capacity must be at least 1");
    auto st = std::make_shared<detail::state<T>>(capacity > 0 ? capacity : 1);
    return {Sender<T>(st), Receiver<T>(st)};
}

template <typename T>
std::pair<UnboundedSender<T>, Receiver<T>> unbounded_channel() {
    auto st = std::make_shared<detail::state<T>>(0);
    return {UnboundedSender<T>(st), Receiver<T>(std::move(st))};
}

} // namespace vx_core::sync::mpsc
