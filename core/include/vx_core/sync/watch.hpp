#pragma once

// A single value that receivers can read at any time and wait to change.
//
//   auto [tx, rx] = vx_core::sync::watch::channel<Config>(initial);
//   tx.send(next);                        // SendError when no receiver is left
//   co_await rx.changed();                // std::expected<void, RecvError>
//   auto cfg = rx.borrow_and_update();    // read guard, marks the value seen
//
// Each receiver remembers the version it has seen; changed() completes as
// soon as there is a newer one (marking it seen), and reports Closed once the
// sender is gone and nothing unseen is left. A new or subscribed receiver has
// seen the current value; a copied receiver has seen what the original had.
//
// borrow() returns a guard that holds a shared lock on the value: keep it
// short, and never send from a thread that holds one (that deadlocks).
//
// changed() is an Asio asynchronous operation; the default token is
// use_awaitable. It completes through the handler's associated executor,
// never inline, and supports per-operation cancellation (terminal, partial and
// total). Cancel safety: a cancelled changed() (operation_aborted) has not
// marked anything seen; the next changed() reports the same change. The mark
// is made on the receiver's executor right before its handler runs; under
// `||`, run the awaiting coroutine on a strand (see mpsc.hpp).
//
// Threads: any number of threads may use different handles at once; one
// handle object is not for concurrent use. Lifetime: a receiver must stay in
// place while its changed() is pending, and channels with pending operations
// must not outlive the executors those operations complete on.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "vx_core/sync/detail/async_op.hpp"
#include "vx_core/sync/error.hpp"

namespace vx_core::sync::watch {

template <typename T>
class Sender;
template <typename T>
class Receiver;

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(T initial);

namespace detail {

using namespace vx_core::sync::detail;

template <typename T>
struct state : channel_core {
    explicit state(T initial) : value(std::move(initial)) {}

    std::shared_mutex value_mutex;
    T value; // guarded by value_mutex
    // Bumped while value_mutex is held exclusively, so a reader holding it
    // shared sees the version of the value it reads.
    std::atomic<std::uint64_t> version{0};

    // Guarded by the channel mutex.
    std::size_t receivers = 1;
    bool sender_alive = true;
    waiter_list changed_waiters;

    template <typename F>
    void update(F&& modify) {
        {
            std::unique_lock lock(value_mutex);
            std::forward<F>(modify)(value);
            version.fetch_add(1, std::memory_order_acq_rel);
        }
        wake_batch batch;
        std::lock_guard lock(mutex);
        batch.wake_all(changed_waiters);
    }
};

template <typename T>
struct changed_op {
    using result_type = std::expected<void, RecvError>;
    std::shared_ptr<state<T>> st;
    std::uint64_t* seen;

    channel_core& core() const { return *st; }
    std::shared_ptr<channel_core> core_ptr() const { return st; }
    std::optional<result_type> attempt(waiter& self, wake_batch&) {
        const std::uint64_t current = st->version.load(std::memory_order_acquire);
        if (current != *seen) {
            *seen = current;
            return result_type();
        }
        if (!st->sender_alive) {
            return result_type(std::unexpect, RecvError::closed());
        }
        st->changed_waiters.push_back(self);
        return std::nullopt;
    }
    result_type abort(waiter&, wake_batch&) {
        return result_type(std::unexpect, RecvError::closed());
    }
};

} // namespace detail

// Read guard: a shared lock on the value (and a reference to the channel, so
// it stays valid even if every handle goes away meanwhile).
template <typename T>
class Ref {
public:
    const T& operator*() const noexcept { return *value_; }
    const T* operator->() const noexcept { return value_; }
    const T& get() const noexcept { return *value_; }

    // Whether the value was unseen by the receiver when it was borrowed.
    bool has_changed() const noexcept { return changed_; }

private:
    friend class Sender<T>;
    friend class Receiver<T>;

    Ref(std::shared_ptr<detail::state<T>> st, std::shared_lock<std::shared_mutex> lock, bool changed)
        : st_(std::move(st)), lock_(std::move(lock)), value_(&st_->value), changed_(changed) {}

    std::shared_ptr<detail::state<T>> st_; // outlives the lock it holds
    std::shared_lock<std::shared_mutex> lock_;
    const T* value_;
    bool changed_;
};

template <typename T>
class Sender {
public:
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            drop();
            st_ = std::move(other.st_);
        }
        return *this;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { drop(); }

    // Stores the value and wakes the receivers. When no receiver is left the
    // value is not stored and comes back in the SendError.
    std::expected<void, SendError<T>> send(T value) {
        {
            std::lock_guard lock(st_->mutex);
            if (st_->receivers == 0) {
                return std::unexpected(SendError<T>{std::move(value)});
            }
        }
        // The previous value is destroyed outside the lock, in `value`.
        st_->update([&value](T& current) {
            using std::swap;
            swap(current, value);
        });
        return {};
    }

    // Stores the value whether or not anyone listens; returns the previous one.
    T send_replace(T value) {
        st_->update([&value](T& current) {
            using std::swap;
            swap(current, value);
        });
        return value;
    }

    // Modifies the value in place (under the exclusive lock) and wakes the
    // receivers, whether or not anyone listens.
    template <typename F>
    void send_modify(F&& modify) {
        st_->update(std::forward<F>(modify));
    }

    Ref<T> borrow() const {
        std::shared_lock lock(st_->value_mutex);
        return Ref<T>(st_, std::move(lock), false);
    }

    // A receiver that has seen the current value.
    Receiver<T> subscribe() const { return Receiver<T>(st_); }

    std::size_t receiver_count() const {
        std::lock_guard lock(st_->mutex);
        return st_->receivers;
    }

    // True while no receiver exists.
    bool is_closed() const { return receiver_count() == 0; }

private:
    friend std::pair<Sender<T>, Receiver<T>> channel<T>(T);

    explicit Sender(std::shared_ptr<detail::state<T>> st) : st_(std::move(st)) {}

    void drop() noexcept {
        if (!st_) {
            return;
        }
        {
            sync::detail::wake_batch batch;
            std::lock_guard lock(st_->mutex);
            st_->sender_alive = false;
            batch.wake_all(st_->changed_waiters);
        }
        st_.reset();
    }

    std::shared_ptr<detail::state<T>> st_;
};

template <typename T>
class Receiver {
public:
    // The copy has seen what this receiver has seen.
    Receiver(const Receiver& other) : st_(other.st_), seen_(other.seen_) {
        std::lock_guard lock(st_->mutex);
        ++st_->receivers;
    }
    Receiver& operator=(const Receiver& other) {
        if (this != &other) {
            Receiver copy(other);
            std::swap(st_, copy.st_);
            std::swap(seen_, copy.seen_);
        }
        return *this;
    }
    Receiver(Receiver&& other) noexcept : st_(std::move(other.st_)), seen_(other.seen_) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            drop();
            st_ = std::move(other.st_);
            seen_ = other.seen_;
        }
        return *this;
    }
    ~Receiver() { drop(); }

    // Completes when a value newer than the one seen is stored, marking it
    // seen. Completion: void(error_code, std::expected<void, RecvError>);
    // Closed once the sender is gone and nothing unseen is left.
    template <typename CompletionToken = sync::detail::default_token>
    auto changed(CompletionToken&& token = sync::detail::default_token{}) {
        return sync::detail::async_run(detail::changed_op<T>{st_, &seen_},
                                       std::forward<CompletionToken>(token));
    }

    // The current value; does not mark it seen.
    Ref<T> borrow() const {
        std::shared_lock lock(st_->value_mutex);
        const bool changed = st_->version.load(std::memory_order_acquire) != seen_;
        return Ref<T>(st_, std::move(lock), changed);
    }

    // The current value, marked seen.
    Ref<T> borrow_and_update() {
        std::shared_lock lock(st_->value_mutex);
        const std::uint64_t current = st_->version.load(std::memory_order_acquire);
        const bool changed = current != seen_;
        seen_ = current;
        return Ref<T>(st_, std::move(lock), changed);
    }

    // Whether an unseen value is stored; Closed once the sender is gone.
    std::expected<bool, RecvError> has_changed() const {
        std::lock_guard lock(st_->mutex);
        if (!st_->sender_alive) {
            return std::unexpected(RecvError::closed());
        }
        return st_->version.load(std::memory_order_acquire) != seen_;
    }

private:
    friend class Sender<T>;
    friend std::pair<Sender<T>, Receiver<T>> channel<T>(T);

    // Joins having seen the current value.
    explicit Receiver(std::shared_ptr<detail::state<T>> st, bool counted = false)
        : st_(std::move(st)) {
        std::lock_guard lock(st_->mutex);
        if (!counted) {
            ++st_->receivers;
        }
        seen_ = st_->version.load(std::memory_order_acquire);
    }

    void drop() noexcept {
        if (!st_) {
            return;
        }
        {
            std::lock_guard lock(st_->mutex);
            --st_->receivers;
        }
        st_.reset();
    }

    std::shared_ptr<detail::state<T>> st_;
    std::uint64_t seen_ = 0;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(T initial) {
    auto st = std::make_shared<detail::state<T>>(std::move(initial));
    Receiver<T> rx(st, /*counted=*/true);
    return {Sender<T>(std::move(st)), std::move(rx)};
}

} // namespace vx_core::sync::watch
