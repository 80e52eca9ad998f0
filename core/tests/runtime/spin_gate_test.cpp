#include <gtest/gtest.h>

#include "vx_core/runtime/spin_gate.hpp"

namespace {

using vx_core::runtime::SpinGate;
using namespace std::chrono_literals;

// Feeds `count` pieces of work `step` apart from `at`; returns the last moment.
SpinGate::Clock::time_point stream(SpinGate& gate, SpinGate::Clock::time_point at, unsigned count,
                                   SpinGate::Clock::duration step) {
    for (unsigned i = 0; i < count; ++i) {
        at += step;
        gate.worked(at);
    }
    return at;
}

TEST(SpinGate, StaysShutForTheFewHandOffsOfALoneEvent) {
    SpinGate gate;
    auto at = SpinGate::Clock::now();
    // Rounds of a few quick pieces, a few milliseconds apart.
    for (int round = 0; round < 100; ++round) {
        at = stream(gate, at + 3ms, 10, 20us);
        EXPECT_FALSE(gate.open(at)) << "round " << round;
    }
}

TEST(SpinGate, OpensInASteadyStreamAndShutsWithThePause) {
    SpinGate gate;
    auto at = stream(gate, SpinGate::Clock::now(), SpinGate::kStream - 1, 30us);
    EXPECT_FALSE(gate.open(at));
    at = stream(gate, at, 1, 30us);
    EXPECT_TRUE(gate.open(at));
    EXPECT_TRUE(gate.open(at + SpinGate::kGap));
    // Nothing came for longer than the gap: sleep.
    EXPECT_FALSE(gate.open(at + SpinGate::kGap + 1us));
    // And one late piece starts the count again.
    at = stream(gate, at, 1, SpinGate::kGap + 1us);
    EXPECT_FALSE(gate.open(at));
}

} // namespace
