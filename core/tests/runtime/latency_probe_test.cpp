#include <gtest/gtest.h>

#include <chrono>

#include "vx_core/runtime/latency_probe.hpp"

namespace {

namespace probe = vx_core::runtime::latency_probe;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(LatencyProbe, StampsOnlyWhileOnAndForgetsWhenTurnedOff) {
    probe::enable(false);
    probe::frame_read();
    probe::request_written();
    EXPECT_EQ(probe::last().frame_read_ns, 0);
    EXPECT_EQ(probe::last().request_written_ns, 0);

    probe::enable(true);
    const auto before = now_ns();
    probe::frame_read();
    const auto between = now_ns();
    probe::request_written();
    const auto after = now_ns();
    const auto stamps = probe::last();
    EXPECT_GE(stamps.frame_read_ns, before);
    EXPECT_LE(stamps.frame_read_ns, between);
    EXPECT_GE(stamps.request_written_ns, between);
    EXPECT_LE(stamps.request_written_ns, after);

    probe::enable(false);
    EXPECT_EQ(probe::last().frame_read_ns, 0);
    EXPECT_EQ(probe::last().request_written_ns, 0);
}

} // namespace
