#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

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

TEST(LatencyProbe, MarksEachPointWithItsThreadOnlyWhileTracing) {
    using probe::Point;
    const auto placed = [] { return probe::marks()[static_cast<std::size_t>(Point::PlaceOrder)]; };
    probe::enable(false);
    probe::mark(Point::PlaceOrder);
    EXPECT_EQ(placed().ns, 0);
    probe::enable(true);
    probe::mark(Point::PlaceOrder);
    EXPECT_EQ(placed().ns, 0) << "stamps alone mark no point";

    probe::enable(true, true);
    const auto before = now_ns();
    probe::mark(Point::PlaceOrder);
    EXPECT_GE(placed().ns, before);
    EXPECT_LE(placed().ns, now_ns());
    EXPECT_EQ(placed().thread, static_cast<int>(gettid()));
    EXPECT_GE(placed().cpu, 0);
    EXPECT_EQ(probe::marks()[static_cast<std::size_t>(Point::CreateOrder)].ns, 0) << "a point not passed stays empty";

    // Each thread is told apart, the first thread's id not reused.
    int other = 0;
    std::thread([&] {
        probe::mark(Point::PlaceOrder);
        other = static_cast<int>(gettid());
    }).join();
    EXPECT_EQ(placed().thread, other);
    EXPECT_NE(other, static_cast<int>(gettid()));
    probe::mark(Point::PlaceOrder);
    EXPECT_EQ(placed().thread, static_cast<int>(gettid()));

    probe::enable(true);
    EXPECT_EQ(placed().ns, 0) << "tracing turned off forgets the marks";
    probe::enable(false);
}

} // namespace
