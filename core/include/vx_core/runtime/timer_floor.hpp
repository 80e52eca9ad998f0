#pragma once

// One timer of an io_context kept always due within a few seconds. Asio sets
// its reactor's system timer again (timerfd_settime, a system call) whenever
// a timer is armed that falls due before every other one of its kind, and
// most timers an engine arms are time limits seconds away: a request's, a
// strategy call's. Each would be the earliest on a context that has nothing
// sooner, and every order would pay that call on its way to the socket.
// With this one always sooner, they never are; the floor itself sets the
// system timer once each period.

#include <chrono>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace vx_core::runtime {

class TimerFloor {
public:
    // Shorter than the engine's usual time limits (ten seconds), long enough
    // that an idle context wakes for it rarely.
    static constexpr std::chrono::seconds kPeriod{5};

    // Made and dropped on the context's thread or while nothing runs the
    // context: the floor's own wait runs there.
    explicit TimerFloor(boost::asio::io_context& context, std::chrono::steady_clock::duration period = kPeriod);
    ~TimerFloor();
    TimerFloor(const TimerFloor&) = delete;
    TimerFloor& operator=(const TimerFloor&) = delete;

    // How many times the floor fell due and was armed again.
    std::size_t renewals() const noexcept;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vx_core::runtime
