#pragma once

// Awaits a coroutine on another executor (a strand of its own, say) with the
// caller's cancellation passed on.
//
// Plain `co_await co_spawn(strand, work, use_awaitable)` is not safe to
// cancel: Asio 1.81's co_spawn hands a cancellation on to `strand` with a
// pointer to a signal that lives only until `work`'s completion reaches the
// caller. A cancellation that comes as `work` ends is then emitted on freed
// memory. Here the signal is shared with the hand-over, and nothing is
// emitted once `work` has ended.

#include <exception>
#include <memory>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vx_core::runtime {

// Clears a slot the coroutine assigned to when it leaves, so that a
// cancellation after it ended calls nothing of it.
class ClearSlotOnExit {
public:
    explicit ClearSlotOnExit(boost::asio::cancellation_slot& slot) noexcept : slot_(slot) {}
    ClearSlotOnExit(const ClearSlotOnExit&) = delete;
    ClearSlotOnExit& operator=(const ClearSlotOnExit&) = delete;
    ~ClearSlotOnExit() {
        if (slot_.is_connected())
            slot_.clear();
    }

private:
    boost::asio::cancellation_slot& slot_;
};

namespace detail {

struct AwaitOnState {
    boost::asio::cancellation_signal signal;
    bool ended = false; // touched on the work's executor only
};

template <typename T>
boost::asio::awaitable<T> run_marking_end(std::shared_ptr<AwaitOnState> state, boost::asio::awaitable<T> work) {
    struct MarkEnd {
        AwaitOnState& state;
        ~MarkEnd() { state.ended = true; }
    } mark{*state};
    co_return co_await std::move(work);
}

} // namespace detail

// `T` must be default-constructible (co_spawn's completion carries one
// beside an exception). An exception of `work` is rethrown here.
template <typename T, typename Executor>
boost::asio::awaitable<T> await_on(Executor executor, boost::asio::awaitable<T> work) {
    auto state = std::make_shared<detail::AwaitOnState>();
    const boost::asio::cancellation_state own = co_await boost::asio::this_coro::cancellation_state;
    auto parent = own.slot();
    if (parent.is_connected()) {
        parent.assign([state, executor](boost::asio::cancellation_type type) {
            // Emitted on `executor`, where co_spawn passes it on at once.
            boost::asio::dispatch(executor, [state, type] {
                if (!state->ended)
                    state->signal.emit(type);
            });
        });
    }
    const ClearSlotOnExit detach{parent};
    auto [failure, result] = co_await boost::asio::co_spawn(
        executor, detail::run_marking_end<T>(state, std::move(work)),
        boost::asio::bind_cancellation_slot(state->signal.slot(), boost::asio::as_tuple(boost::asio::use_awaitable)));
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(result);
}

} // namespace vx_core::runtime
