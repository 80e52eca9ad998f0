#include "kit/stream/joined_sessions.hpp"

#include <algorithm>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vx_exchanges::kit::stream {

JoinedSessions::JoinedSessions() {
    auto [sender, receiver] = vx_core::sync::watch::channel<std::uint64_t>(0);
    state_ = std::make_shared<State>(std::move(sender));
}

vx_core::sync::watch::Receiver<std::uint64_t> JoinedSessions::receiver() const { return state_->count.subscribe(); }

std::uint64_t JoinedSessions::count_of(const std::vector<std::uint64_t>& sessions) noexcept {
    std::uint64_t reconnections = 0;
    bool begun = false;
    for (const std::uint64_t one : sessions) {
        begun = begun || one > 0;
        reconnections += one > 1 ? one - 1 : 0;
    }
    return begun ? 1 + reconnections : 0;
}

void JoinedSessions::State::set(std::size_t link, std::uint64_t told) {
    std::lock_guard guard(mutex);
    const std::uint64_t before = count_of(sessions);
    sessions[link] = std::max(sessions[link], told);
    const std::uint64_t after = count_of(sessions);
    // Only a new count wakes the receivers.
    if (after != before)
        (void)count.send_replace(after);
}

void JoinedSessions::join(const boost::asio::any_io_executor& executor,
                          vx_core::sync::watch::Receiver<std::uint64_t> sessions) {
    std::size_t link = 0;
    {
        std::lock_guard guard(state_->mutex);
        link = state_->sessions.size();
        state_->sessions.push_back(0);
    }
    boost::asio::co_spawn(
        executor,
        [state = state_, link, sessions = std::move(sessions)]() mutable -> boost::asio::awaitable<void> {
            for (;;) {
                std::uint64_t told = 0;
                {
                    auto seen = sessions.borrow_and_update();
                    told = *seen;
                }
                state->set(link, told);
                // Closed: the connection has ended.
                if (auto changed = co_await sessions.changed(); !changed)
                    co_return;
            }
        },
        boost::asio::detached);
}

} // namespace vx_exchanges::kit::stream
