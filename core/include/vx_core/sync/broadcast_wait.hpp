#pragma once

// Broadcast that waits for slow receivers instead of dropping items: every
// active receiver sees every item sent while it is active, in the same order.
//
//   auto [tx, rx] = vx_core::sync::broadcast_wait::channel<Frame>(65535);
//   co_await tx.send(frame);              // std::expected<void, SendError<Frame>>
//   auto r = co_await rx.recv();          // std::expected<Frame, RecvError>
//
// The queue holds at most `capacity` items; an item leaves it once every
// receiver that was active when it was sent has read it. send() waits while
// the queue is full and while no receiver is active. Receivers are active
// (Receiver) or inactive (InactiveReceiver: from deactivate() or
// Sender::new_inactive_receiver()); an inactive receiver keeps the channel
// open but neither receives nor holds items back. activate() and
// activate_cloned() give an active receiver that starts at the current end; a
// copy of an active receiver starts where the original stands;
// new_receiver() starts at the end.
//
// Closing: receivers get Closed once every sender is gone (or close() was
// called) and they have read what is left; senders get SendError (with their
// value) once every receiver, active and inactive, is gone or close() was
// called. Items are copied to each receiver (T must be copyable; the last
// reader of an item gets it moved); copies happen under the channel's lock,
// so broadcast cheap values or shared pointers.
//
// Waiting operations (rx.recv(), tx.send()) are Asio asynchronous operations;
// the default token is use_awaitable. They complete through the handler's
// associated executor, never inline (recv_in_sender() excepted), and support
// per-operation cancellation (terminal, partial and total) through the
// handler's cancellation slot.
//
// Cancel safety:
//   - recv(): a receive that completes with operation_aborted has taken
//     nothing; the next receive gets the same item.
//   - send(): a send that completes with operation_aborted has not queued its
//     item; the item comes back in the SendError that accompanies the error
//     code (visible with as_tuple; with use_awaitable the system_error is
//     thrown and the item is dropped). Waiting sends are served oldest first.
//   - Items are taken and queued only on the caller's executor, right before
//     its handler runs, so under `||` the losing branch is cancelled before it
//     acted, provided the awaiting coroutine runs on a strand or a
//     single-threaded context (Asio 1.81's operator|| needs that anyway; see
//     mpsc.hpp).
// Cancelled operations complete with operation_aborted; with use_awaitable
// that is thrown as boost::system::system_error.
//
// Threads: any number of threads may use different handles at once; one
// handle object is not for concurrent use. Lifetime: a receiver must stay in
// place (not moved or destroyed) while its receive is pending, a sender must
// outlive its pending sends, and channels with pending operations must not
// outlive the executors those operations complete on. blocking_recv() and
// blocking_send() are for plain threads; never call them from an io_context
// thread.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "vx_core/sync/detail/async_op.hpp"
#include "vx_core/sync/detail/ring.hpp"
#include "vx_core/sync/error.hpp"

namespace vx_core::sync::broadcast_wait {

template <typename T>
class Sender;
template <typename T>
class Receiver;
template <typename T>
class InactiveReceiver;

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity);

namespace detail {

using namespace vx_core::sync::detail;

template <typename T>
struct state : channel_core {
    struct entry {
        T value;
        std::size_t readers; // active receivers that still have to read it
    };

    explicit state(std::size_t cap) : queue(cap), capacity(cap) {}

    ring<entry> queue;
    std::uint64_t head = 0; // position of queue.front()
    std::size_t capacity;
    std::size_t reserved = 0; // slots promised to woken senders
    std::size_t active = 0;
    std::size_t inactive = 0;
    std::size_t senders = 1;
    bool closed = false;
    waiter_list recv_waiters;
    waiter_list send_waiters;

    std::uint64_t end() const noexcept { return head + queue.size(); }

    // Hands free slots to the oldest waiting senders, if anyone can read.
    void grant_senders(wake_batch& batch) {
        if (active == 0) {
            return;
        }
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

    void pop_released(wake_batch& batch) {
        bool freed = false;
        while (!queue.empty() && queue.front().readers == 0) {
            queue.drop_front();
            ++head;
            freed = true;
        }
        if (freed) {
            grant_senders(batch);
        }
    }

    // nullopt: nothing yet (self parked when given).
    std::optional<std::expected<T, RecvError>> recv(std::uint64_t& pos, waiter* self,
                                                    wake_batch& batch) {
        assert(pos >= head);
        const std::uint64_t index = pos - head;
        if (index < queue.size()) {
            entry& e = queue[index];
            ++pos;
            if (e.readers == 1 && index == 0) {
                std::expected<T, RecvError> out(std::move(e.value));
                e.readers = 0;
                pop_released(batch);
                return out;
            }
            std::expected<T, RecvError> out(e.value);
            --e.readers;
            return out;
        }
        if (closed) {
            return std::expected<T, RecvError>(std::unexpect, RecvError::closed());
        }
        if (self != nullptr) {
            recv_waiters.push_back(*self);
        }
        return std::nullopt;
    }

    enum class push_result { sent, full, inactive, closed };

    push_result try_push(T& value, waiter* self, wake_batch& batch) {
        const bool granted = self != nullptr && self->granted;
        if (self != nullptr) {
            drop_grant(*self);
        }
        if (closed) {
            return push_result::closed;
        }
        if (active == 0) {
            return push_result::inactive;
        }
        if (granted || (send_waiters.empty() && queue.size() + reserved < capacity)) {
            queue.emplace_back(entry{std::move(value), active});
            batch.wake_all(recv_waiters);
            return push_result::sent;
        }
        return push_result::full;
    }

    // An active receiver at `pos` joins: it has to read what follows.
    void claim(std::uint64_t pos) noexcept {
        for (std::uint64_t i = pos - head; i < queue.size(); ++i) {
            ++queue[i].readers;
        }
        ++active;
    }

    // An active receiver at `pos` leaves: it no longer holds items back.
    void release(std::uint64_t pos, wake_batch& batch) {
        for (std::uint64_t i = pos - head; i < queue.size(); ++i) {
            --queue[i].readers;
        }
        --active;
        pop_released(batch);
    }

    // An active receiver at the end joins.
    std::uint64_t activate(wake_batch& batch) {
        ++active;
        grant_senders(batch);
        return end();
    }

    bool close(wake_batch& batch) {
        if (closed) {
            return false;
        }
        closed = true;
        batch.wake_all(send_waiters);
        batch.wake_all(recv_waiters);
        return true;
    }

    void close_if_unreachable(wake_batch& batch) {
        if (active == 0 && inactive == 0) {
            close(batch);
        }
    }
};

template <typename T>
struct recv_op {
    using result_type = std::expected<T, RecvError>;
    std::shared_ptr<state<T>> st;
    std::uint64_t* pos;
    sync::detail::resume_test resume_here = nullptr;

    // Only an item resumes a waiter inside its sender's call.
    static bool resumes_with(const result_type& outcome) noexcept { return outcome.has_value(); }
    channel_core& core() const { return *st; }
    std::shared_ptr<channel_core> core_ptr() const { return st; }
    std::optional<result_type> attempt(waiter& self, wake_batch& batch) {
        return st->recv(*pos, &self, batch);
    }
    result_type abort(waiter&, wake_batch&) {
        return result_type(std::unexpect, RecvError::closed());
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
        const bool was_granted = self.granted;
        switch (st->try_push(value, &self, batch)) {
            case state<T>::push_result::sent:
                return result_type();
            case state<T>::push_result::closed:
                return result_type(std::unexpect, SendError<T>{std::move(value)});
            case state<T>::push_result::inactive:
                // Keep our place in line until a receiver shows up.
                if (was_granted) {
                    st->send_waiters.push_front(self);
                    return std::nullopt;
                }
                break;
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

} // namespace detail

template <typename T>
class Sender {
public:
    Sender(const Sender& other) : st_(other.st_) {
        std::lock_guard lock(st_->mutex);
        ++st_->senders;
    }
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            Sender copy(other);
            std::swap(st_, copy.st_);
        }
        return *this;
    }
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            drop();
            st_ = std::move(other.st_);
        }
        return *this;
    }
    ~Sender() { drop(); }

    // Waits while the queue is full or no receiver is active. Completion:
    // void(error_code, std::expected<void, SendError<T>>); SendError (with the
    // value) once the channel is closed.
    template <typename CompletionToken = sync::detail::default_token>
    auto send(T value, CompletionToken&& token = sync::detail::default_token{}) {
        return sync::detail::async_run(detail::send_op<T>{st_, std::move(value)},
                                       std::forward<CompletionToken>(token));
    }

    // Full: no free slot (or earlier sends are waiting); Inactive: no active
    // receiver; Closed.
    std::expected<void, TrySendError<T>> try_send(T value) {
        using push_result = typename detail::state<T>::push_result;
        sync::detail::wake_batch batch;
        std::lock_guard lock(st_->mutex);
        switch (st_->try_push(value, nullptr, batch)) {
            case push_result::sent:
                return {};
            case push_result::closed:
                return std::unexpected(TrySendError<T>{TrySendErrorKind::Closed, std::move(value)});
            case push_result::inactive:
                return std::unexpected(TrySendError<T>{TrySendErrorKind::Inactive, std::move(value)});
            case push_result::full:
                break;
        }
        return std::unexpected(TrySendError<T>{TrySendErrorKind::Full, std::move(value)});
    }

    std::expected<void, SendError<T>> blocking_send(T value) {
        detail::send_op<T> op{st_, std::move(value)};
        return sync::detail::blocking_run(op);
    }

    Receiver<T> new_receiver() const { return Receiver<T>(st_); }
    InactiveReceiver<T> new_inactive_receiver() const { return InactiveReceiver<T>(st_); }

    std::size_t receiver_count() const {
        std::lock_guard lock(st_->mutex);
        return st_->active;
    }
    std::size_t inactive_receiver_count() const {
        std::lock_guard lock(st_->mutex);
        return st_->inactive;
    }
    // Whether a send could be delivered to anyone right now.
    bool has_active_receivers() const { return receiver_count() > 0; }

    // Closes the channel for everyone; queued items can still be received.
    // True when this call closed it.
    bool close() {
        sync::detail::wake_batch batch;
        std::lock_guard lock(st_->mutex);
        return st_->close(batch);
    }
    bool is_closed() const {
        std::lock_guard lock(st_->mutex);
        return st_->closed;
    }

    std::size_t capacity() const noexcept { return st_->capacity; }
    // Items queued right now.
    std::size_t size() const {
        std::lock_guard lock(st_->mutex);
        return st_->queue.size();
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);

    explicit Sender(std::shared_ptr<detail::state<T>> st) : st_(std::move(st)) {}

    void drop() noexcept {
        if (!st_) {
            return;
        }
        {
            sync::detail::wake_batch batch;
            std::lock_guard lock(st_->mutex);
            if (--st_->senders == 0) {
                st_->close(batch);
            }
        }
        st_.reset();
    }

    std::shared_ptr<detail::state<T>> st_;
};

template <typename T>
class Receiver {
public:
    // The copy starts at this receiver's position.
    Receiver(const Receiver& other) : st_(other.st_) {
        std::lock_guard lock(st_->mutex);
        pos_ = other.pos_;
        st_->claim(pos_);
    }
    Receiver& operator=(const Receiver& other) {
        if (this != &other) {
            Receiver copy(other);
            std::swap(st_, copy.st_);
            std::swap(pos_, copy.pos_);
        }
        return *this;
    }
    Receiver(Receiver&& other) noexcept : st_(std::move(other.st_)), pos_(other.pos_) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            drop();
            st_ = std::move(other.st_);
            pos_ = other.pos_;
        }
        return *this;
    }
    ~Receiver() { drop(); }

    // Completion: void(error_code, std::expected<T, RecvError>).
    template <typename CompletionToken = sync::detail::default_token>
    auto recv(CompletionToken&& token = sync::detail::default_token{}) {
        return sync::detail::async_run(detail::recv_op<T>{st_, &pos_},
                                       std::forward<CompletionToken>(token));
    }

    // recv(), but an item sent from where `here` holds for the waiting
    // task's executor resumes the task inside that send (as
    // broadcast::Receiver::recv_in_sender does).
    template <typename CompletionToken = sync::detail::default_token>
    auto recv_in_sender(sync::detail::resume_test here,
                        CompletionToken&& token = sync::detail::default_token{}) {
        return sync::detail::async_run(detail::recv_op<T>{st_, &pos_, here},
                                       std::forward<CompletionToken>(token));
    }

    std::expected<T, TryRecvError> try_recv() {
        sync::detail::wake_batch batch;
        std::lock_guard lock(st_->mutex);
        auto r = st_->recv(pos_, nullptr, batch);
        if (!r) {
            return std::unexpected(TryRecvError::empty());
        }
        if (!*r) {
            return std::unexpected(TryRecvError::closed());
        }
        return std::move(**r);
    }

    std::expected<T, RecvError> blocking_recv() {
        detail::recv_op<T> op{st_, &pos_};
        return sync::detail::blocking_run(op);
    }

    // Stops receiving and holding items back; the channel stays open.
    InactiveReceiver<T> deactivate() && {
        auto st = std::move(st_);
        {
            sync::detail::wake_batch batch;
            std::lock_guard lock(st->mutex);
            ++st->inactive;
            st->release(pos_, batch);
        }
        return InactiveReceiver<T>(std::move(st), typename InactiveReceiver<T>::counted{});
    }

    // A new active receiver at the current end.
    Receiver new_receiver() const { return Receiver(st_); }

    std::size_t receiver_count() const {
        std::lock_guard lock(st_->mutex);
        return st_->active;
    }
    std::size_t inactive_receiver_count() const {
        std::lock_guard lock(st_->mutex);
        return st_->inactive;
    }

    bool close() {
        sync::detail::wake_batch batch;
        std::lock_guard lock(st_->mutex);
        return st_->close(batch);
    }
    bool is_closed() const {
        std::lock_guard lock(st_->mutex);
        return st_->closed;
    }

private:
    friend class Sender<T>;
    friend class InactiveReceiver<T>;
    friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);

    // Joins as an active receiver at the end.
    explicit Receiver(std::shared_ptr<detail::state<T>> st) : st_(std::move(st)) {
        sync::detail::wake_batch batch;
        std::lock_guard lock(st_->mutex);
        pos_ = st_->activate(batch);
    }

    // Already counted as active at `pos`.
    Receiver(std::shared_ptr<detail::state<T>> st, std::uint64_t pos)
        : st_(std::move(st)), pos_(pos) {}

    void drop() noexcept {
        if (!st_) {
            return;
        }
        {
            sync::detail::wake_batch batch;
            std::lock_guard lock(st_->mutex);
            st_->release(pos_, batch);
            st_->close_if_unreachable(batch);
        }
        st_.reset();
    }

    std::shared_ptr<detail::state<T>> st_;
    std::uint64_t pos_ = 0;
};

template <typename T>
class InactiveReceiver {
public:
    InactiveReceiver(const InactiveReceiver& other) : st_(other.st_) {
        std::lock_guard lock(st_->mutex);
        ++st_->inactive;
    }
    InactiveReceiver& operator=(const InactiveReceiver& other) {
        if (this != &other) {
            InactiveReceiver copy(other);
            std::swap(st_, copy.st_);
        }
        return *this;
    }
    InactiveReceiver(InactiveReceiver&&) noexcept = default;
    InactiveReceiver& operator=(InactiveReceiver&& other) noexcept {
        if (this != &other) {
            drop();
            st_ = std::move(other.st_);
        }
        return *this;
    }
    ~InactiveReceiver() { drop(); }

    // Becomes an active receiver at the current end; waiting senders resume.
    Receiver<T> activate() && {
        auto st = std::move(st_);
        std::uint64_t pos = 0;
        {
            // One step, so the channel never looks receiver-less in between.
            sync::detail::wake_batch batch;
            std::lock_guard lock(st->mutex);
            --st->inactive;
            pos = st->activate(batch);
        }
        return Receiver<T>(std::move(st), pos);
    }

    // An active receiver at the current end; this one stays inactive.
    Receiver<T> activate_cloned() const { return Receiver<T>(st_); }

    std::size_t receiver_count() const {
        std::lock_guard lock(st_->mutex);
        return st_->active;
    }
    std::size_t inactive_receiver_count() const {
        std::lock_guard lock(st_->mutex);
        return st_->inactive;
    }

    bool close() {
        sync::detail::wake_batch batch;
        std::lock_guard lock(st_->mutex);
        return st_->close(batch);
    }
    bool is_closed() const {
        std::lock_guard lock(st_->mutex);
        return st_->closed;
    }

private:
    friend class Sender<T>;
    friend class Receiver<T>;

    struct counted {}; // the caller already counted this receiver

    explicit InactiveReceiver(std::shared_ptr<detail::state<T>> st) : st_(std::move(st)) {
        std::lock_guard lock(st_->mutex);
        ++st_->inactive;
    }
    InactiveReceiver(std::shared_ptr<detail::state<T>> st, counted) : st_(std::move(st)) {}

    void drop() noexcept {
        if (!st_) {
            return;
        }
        {
            sync::detail::wake_batch batch;
            std::lock_guard lock(st_->mutex);
            --st_->inactive;
            st_->close_if_unreachable(batch);
        }
        st_.reset();
    }

    std::shared_ptr<detail::state<T>> st_;
};

// capacity >= 1: the most items queued at once.
template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
    assert(capacity > 0 && "broadcast_wait capacity must be at least 1");
    auto st = std::make_shared<detail::state<T>>(capacity > 0 ? capacity : 1);
    Receiver<T> rx(st);
    return {Sender<T>(std::move(st)), std::move(rx)};
}

} // namespace vx_core::sync::broadcast_wait
