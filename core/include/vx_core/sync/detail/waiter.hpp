#pragma once

// Parked operations of the channels: an intrusive FIFO of waiters guarded by
// the channel mutex, and a batch of waiters to wake once that mutex is
// released. A woken waiter is never handed an item; it retries its operation
// on its own executor (or thread), so the decision to take an item is made
// where the caller resumes and a cancellation that arrives first still wins.

#include <cassert>
#include <condition_variable>
#include <mutex>

#include <boost/asio/detail/thread_context.hpp>

namespace vx_core::sync::detail {

class waiter_list;
class wake_batch;

class waiter {
public:
    waiter(const waiter&) = delete;
    waiter& operator=(const waiter&) = delete;

    // Schedules a retry. Called without the channel mutex, after the waiter
    // left its list.
    virtual void notify() noexcept = 0;

    bool parked() const noexcept { return owner_ != nullptr; }

    // Leaves the list it is parked on; false when it was not parked.
    bool unpark() noexcept;

    // Both guarded by the channel mutex.
    bool cancelled = false;
    bool granted = false; // a slot was reserved for this sender

protected:
    waiter() = default;
    virtual ~waiter() = default;

private:
    friend class waiter_list;
    friend class wake_batch;

    waiter* prev_ = nullptr;
    waiter* next_ = nullptr;
    waiter_list* owner_ = nullptr;
};

class waiter_list {
public:
    waiter_list() = default;
    waiter_list(const waiter_list&) = delete;
    waiter_list& operator=(const waiter_list&) = delete;

    bool empty() const noexcept { return head_ == nullptr; }

    void push_back(waiter& w) noexcept {
        assert(w.owner_ == nullptr);
        w.owner_ = this;
        w.next_ = nullptr;
        w.prev_ = tail_;
        if (tail_ != nullptr) {
            tail_->next_ = &w;
        } else {
            head_ = &w;
        }
        tail_ = &w;
    }

    void push_front(waiter& w) noexcept {
        assert(w.owner_ == nullptr);
        w.owner_ = this;
        w.prev_ = nullptr;
        w.next_ = head_;
        if (head_ != nullptr) {
            head_->prev_ = &w;
        } else {
            tail_ = &w;
        }
        head_ = &w;
    }

    void remove(waiter& w) noexcept {
        assert(w.owner_ == this);
        if (w.prev_ != nullptr) {
            w.prev_->next_ = w.next_;
        } else {
            head_ = w.next_;
        }
        if (w.next_ != nullptr) {
            w.next_->prev_ = w.prev_;
        } else {
            tail_ = w.prev_;
        }
        w.prev_ = w.next_ = nullptr;
        w.owner_ = nullptr;
    }

    waiter* pop_front() noexcept {
        waiter* w = head_;
        if (w != nullptr) {
            remove(*w);
        }
        return w;
    }

private:
    waiter* head_ = nullptr;
    waiter* tail_ = nullptr;
};

inline bool waiter::unpark() noexcept {
    if (owner_ == nullptr) {
        return false;
    }
    owner_->remove(*this);
    return true;
}

// Collects waiters under the channel mutex and notifies them when it goes out
// of scope. Declare it before the lock guard so the mutex is released first.
class wake_batch {
public:
    wake_batch() = default;
    wake_batch(const wake_batch&) = delete;
    wake_batch& operator=(const wake_batch&) = delete;
    ~wake_batch() { notify_all(); }

    void add(waiter& w) noexcept {
        assert(w.owner_ == nullptr);
        w.next_ = nullptr;
        if (tail_ != nullptr) {
            tail_->next_ = &w;
        } else {
            head_ = &w;
        }
        tail_ = &w;
    }

    void wake_one(waiter_list& list) noexcept {
        if (waiter* w = list.pop_front()) {
            add(*w);
        }
    }

    void wake_all(waiter_list& list) noexcept {
        while (waiter* w = list.pop_front()) {
            add(*w);
        }
    }

    void notify_all() noexcept {
        while (head_ != nullptr) {
            waiter* w = head_;
            head_ = w->next_;
            w->next_ = nullptr;
            // w may run and be freed on another thread from here on.
            w->notify();
        }
        tail_ = nullptr;
    }

private:
    waiter* head_ = nullptr;
    waiter* tail_ = nullptr;
};

// A plain thread parked in a blocking_* call.
class blocking_waiter final : public waiter {
public:
    void notify() noexcept override {
        // Notify under the lock: the parked thread may return and destroy this
        // object as soon as it sees the flag.
        std::lock_guard lock(mutex_);
        woken_ = true;
        cv_.notify_one();
    }

    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return woken_; });
        woken_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

// Blocking calls would stall an engine worker and can deadlock the very
// io_context that has to make progress for them.
inline void assert_blocking_allowed() noexcept {
    assert(boost::asio::detail::thread_context::top_of_thread_call_stack() == nullptr &&
           "blocking channel call from an io_context thread");
}

} // namespace vx_core::sync::detail
