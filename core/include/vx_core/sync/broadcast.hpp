#pragma once

// Broadcast with lag reporting: every receiver sees every item sent after it
// subscribed, unless it falls more than `capacity` items behind.
//
//   auto [tx, rx] = vx_core::sync::broadcast::channel<Tick>(1024);
//   tx.send(tick);                        // never waits; number of receivers
//   auto r = co_await rx.recv();          // std::expected<Tick, RecvError>
//
// The ring holds the last `capacity` items. send() overwrites the oldest one
// even if some receiver has not read it; that receiver's next receive reports
// RecvError Lagged(n), n being the number of items it missed, once, and then
// continues from the oldest item still held. Receivers report Closed after
// every sender is gone and they have read everything, or after a sender's
// fail(reason) once they have read what was sent before it; failure() then
// gives the reason. A receiver starts at
// the current end (items sent later); a copy of a receiver starts where the
// original stands; resubscribe() starts at the end. Dropping a receiver
// releases the items only it still needed. Items are copied to each receiver
// (T must be copyable; the last reader of an item gets it moved). Copies
// happen under the channel's lock: broadcast cheap values or shared pointers.
//
// A keeper (Keeper(std::move(rx))) turns a receiver into one that reads
// nothing and only keeps sends from failing while no receiver is left: an
// item sent then is dropped; one sent while receivers remain is held for
// them alone, and the last of them to read it gets it moved.
//
// Waiting operations (rx.recv()) are Asio asynchronous operations; the default
// token is use_awaitable. They complete through the handler's associated
// executor, never inline (recv_in_sender() excepted), and support
// per-operation cancellation (terminal, partial and total) through the
// handler's cancellation slot.
//
// Cancel safety: a receive that completes with operation_aborted has taken
// nothing and reported no lag; the next receive gets the same item (or the
// lag, if the ring moved on meanwhile). Items are taken only on the receiver's
// executor, right before its handler runs, so under `||` the losing receive
// is cancelled before it takes anything, provided the awaiting coroutine runs
// on a strand or a single-threaded context (Asio 1.81's operator|| needs that
// anyway; see mpsc.hpp). Cancelled operations complete with
// operation_aborted; with use_awaitable that is thrown as
// boost::system::system_error.
//
// Watching (rx.watch(ready)): instead of waiting, a receiver can have
// `ready` called after each send and once when the channel ends, on the
// sending thread and outside the channel's lock, and read with try_recv().
// A reader on the sender's own thread then takes an item with no hand-off
// at all. `ready` may read and send on any channel; it runs concurrently
// with itself when senders on several threads send at once.
//
// Threads: any number of threads may use different handles at once; one
// handle object is not for concurrent use. Lifetime: a receiver must stay in
// place (not moved or destroyed) while its receive is pending, and channels
// with pending operations must not outlive the executors those operations
// complete on. blocking_recv() is for plain threads; never call it from an
// io_context thread.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vx_core/sync/detail/async_op.hpp"
#include "vx_core/sync/error.hpp"

namespace vx_core::sync::broadcast {

template <typename T>
class Sender;
template <typename T>
class Receiver;
template <typename T>
class Keeper;

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity);

namespace detail {

using namespace vx_core::sync::detail;

// What a watching receiver has called; see Receiver::watch.
using Watch = std::shared_ptr<const std::function<void()>>;
using watch_list = std::vector<Watch>;

// Called outside the channel's lock.
inline void call_watches(const std::shared_ptr<const watch_list>& watches) {
    if (watches)
        for (const Watch& watch : *watches)
            (*watch)();
}

template <typename T>
struct state : channel_core {
    struct slot {
        std::optional<T> value;
        std::size_t readers = 0; // receivers that still have to read it
    };

    // The ring of slots grows only while items wait to be read, up to the
    // capacity: most channels never hold that many at once.
    explicit state(std::size_t cap) : max_slots(cap) {}

    std::size_t max_slots;
    std::vector<slot> slots;
    std::uint64_t tail = 0; // position of the next item sent
    std::size_t receivers = 0;
    std::size_t keepers = 0; // count as receivers for sends, hold nothing
    std::size_t senders = 1;
    bool closed = false; // every sender gone, or one failed
    std::optional<std::string> failure; // the first failing sender's reason
    waiter_list recv_waiters;
    // Replaced, never changed in place, so a sender calls its copy unlocked.
    // Ended channels drop theirs: nothing more is sent.
    std::shared_ptr<const watch_list> watches;

    std::size_t capacity() const noexcept { return max_slots; }

    std::uint64_t oldest() const noexcept {
        return tail > capacity() ? tail - capacity() : 0;
    }

    slot& at(std::uint64_t pos) noexcept { return slots[pos % slots.size()]; }

    // Room for the item at `tail`: the ring doubles (up to the capacity)
    // rather than drop an item that a receiver has yet to read. Every item a
    // receiver still needs lies within the last ring's worth of positions.
    void make_room() {
        const std::size_t size = slots.size();
        if (size == max_slots || (size != 0 && !slots[tail % size].value))
            return;
        const std::size_t grown = std::min(max_slots, std::max<std::size_t>(2 * size, 8));
        std::vector<slot> bigger(grown);
        for (std::uint64_t pos = tail - std::min<std::uint64_t>(tail, size); pos < tail; ++pos)
            bigger[pos % grown] = std::move(slots[pos % size]);
        slots = std::move(bigger);
    }

    // nullopt: nothing yet (self parked when given).
    std::optional<std::expected<T, RecvError>> recv(std::uint64_t& next, waiter* self) {
        if (next < tail) {
            const std::uint64_t first = oldest();
            if (next < first) {
                const std::uint64_t missed = first - next;
                next = first;
                return std::expected<T, RecvError>(std::unexpect, RecvError::lagged(missed));
            }
            slot& s = at(next++);
            if (--s.readers == 0) {
                std::expected<T, RecvError> out(std::move(*s.value));
                s.value.reset();
                return out;
            }
            return std::expected<T, RecvError>(*s.value);
        }
        if (closed) {
            return std::expected<T, RecvError>(std::unexpect, RecvError::closed());
        }
        if (self != nullptr) {
            recv_waiters.push_back(*self);
        }
        return std::nullopt;
    }

    // A new receiver at `next` claims the items it has yet to read.
    void claim(std::uint64_t next) noexcept {
        for (std::uint64_t pos = std::max(next, oldest()); pos < tail; ++pos) {
            ++at(pos).readers;
        }
    }

    // A leaving receiver releases them; items nobody needs any more are freed.
    void release(std::uint64_t next) noexcept {
        for (std::uint64_t pos = std::max(next, oldest()); pos < tail; ++pos) {
            slot& s = at(pos);
            if (--s.readers == 0) {
                s.value.reset();
            }
        }
    }
};

template <typename T>
struct recv_op {
    using result_type = std::expected<T, RecvError>;
    std::shared_ptr<state<T>> st;
    std::uint64_t* next;
    sync::detail::resume_test resume_here = nullptr;

    // Only an item resumes a waiter inside its sender's call.
    static bool resumes_with(const result_type& outcome) noexcept { return outcome.has_value(); }
    channel_core& core() const { return *st; }
    std::shared_ptr<channel_core> core_ptr() const { return st; }
    std::optional<result_type> attempt(waiter& self, wake_batch&) { return st->recv(*next, &self); }
    result_type abort(waiter&, wake_batch&) {
        return result_type(std::unexpect, RecvError::closed());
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

    // Number of receivers the item was queued for; SendError (with the value)
    // when there is none and no keeper, in which case nothing is stored.
    std::expected<std::size_t, SendError<T>> send(T value) {
        std::optional<T> overwritten; // destroyed outside the lock
        std::shared_ptr<const detail::watch_list> watches;
        std::size_t receivers = 0;
        {
            sync::detail::wake_batch batch;
            std::lock_guard lock(st_->mutex);
            if ((st_->receivers == 0 && st_->keepers == 0) || st_->closed) {
                return std::unexpected(SendError<T>{std::move(value)});
            }
            if (st_->receivers == 0)
                return std::size_t{0}; // kept open with nobody to hold it for
            st_->make_room();
            auto& s = st_->at(st_->tail);
            overwritten.swap(s.value);
            s.value.emplace(std::move(value));
            s.readers = st_->receivers;
            ++st_->tail;
            batch.wake_all(st_->recv_waiters);
            watches = st_->watches;
            receivers = st_->receivers;
        }
        detail::call_watches(watches);
        return receivers;
    }

    // A receiver that sees items sent from now on.
    Receiver<T> subscribe() const { return Receiver<T>(st_); }

    // Ends the channel for every sender with `reason` (kept unless another
    // sender failed first): receivers read what was sent before, then
    // report Closed, and failure() tells them why. Later sends fail.
    void fail(std::string reason) {
        std::shared_ptr<const detail::watch_list> watches;
        {
            sync::detail::wake_batch batch;
            std::lock_guard lock(st_->mutex);
            if (!st_->failure)
                st_->failure = std::move(reason);
            st_->closed = true;
            batch.wake_all(st_->recv_waiters);
            watches = std::move(st_->watches);
        }
        detail::call_watches(watches);
    }

    // Keepers included.
    std::size_t receiver_count() const {
        std::lock_guard lock(st_->mutex);
        return st_->receivers + st_->keepers;
    }

    // Items held because some receiver has yet to read them.
    std::size_t held() const {
        std::lock_guard lock(st_->mutex);
        std::size_t count = 0;
        for (const auto& slot : st_->slots)
            count += slot.value ? 1 : 0;
        return count;
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);

    explicit Sender(std::shared_ptr<detail::state<T>> st) : st_(std::move(st)) {}

    void drop() noexcept {
        if (!st_) {
            return;
        }
        std::shared_ptr<const detail::watch_list> watches;
        {
            sync::detail::wake_batch batch;
            std::lock_guard lock(st_->mutex);
            if (--st_->senders == 0) {
                st_->closed = true;
                batch.wake_all(st_->recv_waiters);
                watches = std::move(st_->watches);
            }
        }
        st_.reset();
        detail::call_watches(watches);
    }

    std::shared_ptr<detail::state<T>> st_;
};

template <typename T>
class Receiver {
public:
    // The copy starts at this receiver's position.
    Receiver(const Receiver& other) : st_(other.st_) {
        std::lock_guard lock(st_->mutex);
        next_ = other.next_;
        ++st_->receivers;
        st_->claim(next_);
    }
    Receiver& operator=(const Receiver& other) {
        if (this != &other) {
            Receiver copy(other);
            std::swap(st_, copy.st_);
            std::swap(next_, copy.next_);
        }
        return *this;
    }
    Receiver(Receiver&& other) noexcept : st_(std::move(other.st_)), next_(other.next_) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            drop();
            st_ = std::move(other.st_);
            next_ = other.next_;
        }
        return *this;
    }
    ~Receiver() { drop(); }

    // Completion: void(error_code, std::expected<T, RecvError>).
    template <typename CompletionToken = sync::detail::default_token>
    auto recv(CompletionToken&& token = sync::detail::default_token{}) {
        return sync::detail::async_run(detail::recv_op<T>{st_, &next_},
                                       std::forward<CompletionToken>(token));
    }

    // recv(), but an item sent from where `here` holds for the waiting
    // task's executor (the thread running it, now) resumes the task inside
    // that send, once the channel's lock is let go, instead of from a turn
    // posted to the executor: no trip through its queue. The end of the
    // channel, a lag and cancellation complete as recv()'s do. Only for a
    // task whose steps up to its next wait are fit to run inside a sender's
    // call, and a sender that holds nothing such a step could touch.
    template <typename CompletionToken = sync::detail::default_token>
    auto recv_in_sender(sync::detail::resume_test here,
                        CompletionToken&& token = sync::detail::default_token{}) {
        return sync::detail::async_run(detail::recv_op<T>{st_, &next_, here},
                                       std::forward<CompletionToken>(token));
    }

    std::expected<T, TryRecvError> try_recv() {
        std::lock_guard lock(st_->mutex);
        auto r = st_->recv(next_, nullptr);
        if (!r) {
            return std::unexpected(TryRecvError::empty());
        }
        if (!*r) {
            return std::unexpected(r->error().is_lagged() ? TryRecvError::lagged(r->error().missed)
                                                          : TryRecvError::closed());
        }
        return std::move(**r);
    }

    std::expected<T, RecvError> blocking_recv() {
        detail::recv_op<T> op{st_, &next_};
        return sync::detail::blocking_run(op);
    }

    // A new receiver at the current end.
    Receiver resubscribe() const { return Receiver(st_); }

    // Has `ready` called after every send from now on and once when the
    // channel ends (see the top of this file), until unwatch(). An ended
    // channel calls it once, from here. The channel holds `ready` until
    // then: what it holds must not hold the channel's last sender.
    using Watch = detail::Watch;
    Watch watch(std::function<void()> ready) {
        auto watch = std::make_shared<const std::function<void()>>(std::move(ready));
        {
            std::lock_guard lock(st_->mutex);
            if (!st_->closed) {
                auto grown = std::make_shared<detail::watch_list>(st_->watches ? *st_->watches : detail::watch_list{});
                grown->push_back(watch);
                st_->watches = std::move(grown);
                return watch;
            }
        }
        (*watch)();
        return watch;
    }

    // `ready` is not called from here on, but by a send already under way.
    void unwatch(const Watch& watch) {
        std::shared_ptr<const detail::watch_list> dropped; // released outside the lock
        std::lock_guard lock(st_->mutex);
        if (!st_->watches)
            return;
        auto kept = std::make_shared<detail::watch_list>();
        for (const auto& each : *st_->watches)
            if (each != watch)
                kept->push_back(each);
        dropped = std::exchange(st_->watches, kept->empty() ? nullptr : std::move(kept));
    }

    // Passes over everything not read yet, as if read: for a receiver held
    // only so that sends do not fail.
    void catch_up() {
        std::lock_guard lock(st_->mutex);
        st_->release(next_);
        next_ = st_->tail;
    }

    // Why a sender ended the channel, once one did.
    std::optional<std::string> failure() const {
        std::lock_guard lock(st_->mutex);
        return st_->failure;
    }

    // Items this receiver has not read yet (including ones it already lost).
    std::uint64_t pending() const {
        std::lock_guard lock(st_->mutex);
        return st_->tail - next_;
    }

private:
    friend class Sender<T>;
    friend class Keeper<T>;
    friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);

    explicit Receiver(std::shared_ptr<detail::state<T>> st) : st_(std::move(st)) {
        std::lock_guard lock(st_->mutex);
        next_ = st_->tail;
        ++st_->receivers;
    }

    void drop() noexcept {
        if (!st_) {
            return;
        }
        {
            std::lock_guard lock(st_->mutex);
            --st_->receivers;
            st_->release(next_);
        }
        st_.reset();
    }

    std::shared_ptr<detail::state<T>> st_;
    std::uint64_t next_ = 0;
};

// A receiver that stopped reading: see the top of this file.
template <typename T>
class Keeper {
public:
    explicit Keeper(Receiver<T>&& receiver) : st_(std::move(receiver.st_)) {
        if (!st_)
            return;
        std::lock_guard lock(st_->mutex);
        --st_->receivers;
        ++st_->keepers;
        st_->release(receiver.next_);
    }
    Keeper(Keeper&&) noexcept = default;
    Keeper& operator=(Keeper&& other) noexcept {
        if (this != &other) {
            drop();
            st_ = std::move(other.st_);
        }
        return *this;
    }
    ~Keeper() { drop(); }

private:
    void drop() noexcept {
        if (!st_)
            return;
        {
            std::lock_guard lock(st_->mutex);
            --st_->keepers;
        }
        st_.reset();
    }

    std::shared_ptr<detail::state<T>> st_;
};

// capacity >= 1: the number of items held for slow receivers.
template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
    assert(capacity > 0 && "broadcast capacity must be at least 1");
    auto st = std::make_shared<detail::state<T>>(capacity > 0 ? capacity : 1);
    Receiver<T> rx(st);
    return {Sender<T>(std::move(st)), std::move(rx)};
}

} // namespace vx_core::sync::broadcast
