#pragma once

// Whether a thread that ran out of work should spin for more before it
// sleeps. Spinning pays in a steady stream of work (a backtest's round trips,
// a burst of calls): the next piece comes within microseconds and costs no
// wake-up. After work that came alone it costs: the thread this one just
// woke is often queued on this very CPU and waits out the whole spin. So the
// gate opens only after many pieces of work in a row, each close to the one
// before, and closes with the first pause.

#include <algorithm>
#include <chrono>

namespace vx_core::runtime {

class SpinGate {
public:
    using Clock = std::chrono::steady_clock;

    // Work this close to the previous piece belongs to the same stream.
    static constexpr std::chrono::microseconds kGap{200};
    // Pieces in a row before spinning pays: well above the few hand-offs a
    // lone event (a frame and the order it causes) makes on one thread.
    static constexpr unsigned kStream = 64;

    // A piece of work just ended.
    void worked(Clock::time_point now) noexcept {
        streak_ = now - last_ <= kGap ? std::min(streak_ + 1, kStream) : 1;
        last_ = now;
    }

    bool open(Clock::time_point now) const noexcept { return streak_ >= kStream && now - last_ <= kGap; }

private:
    Clock::time_point last_{};
    unsigned streak_ = 0;
};

} // namespace vx_core::runtime
