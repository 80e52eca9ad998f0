#include "vx_core/runtime/timer_floor.hpp"

#include <atomic>

namespace vx_core::runtime {

struct TimerFloor::State : std::enable_shared_from_this<State> {
    State(boost::asio::io_context& context, std::chrono::steady_clock::duration every)
        : timer(context), period(every) {}

    // The wait holds the state weakly: a floor gone takes its timer with it,
    // and the cancelled wait finds nothing to arm.
    void arm() {
        timer.expires_after(period);
        timer.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
            if (error)
                return;
            if (auto state = weak.lock()) {
                state->renewals.fetch_add(1, std::memory_order_relaxed);
                state->arm();
            }
        });
    }

    boost::asio::steady_timer timer;
    const std::chrono::steady_clock::duration period;
    std::atomic<std::size_t> renewals{0};
};

TimerFloor::TimerFloor(boost::asio::io_context& context, std::chrono::steady_clock::duration period)
    : state_(std::make_shared<State>(context, period)) {
    state_->arm();
}

TimerFloor::~TimerFloor() = default;

std::size_t TimerFloor::renewals() const noexcept { return state_->renewals.load(std::memory_order_relaxed); }

} // namespace vx_core::runtime
