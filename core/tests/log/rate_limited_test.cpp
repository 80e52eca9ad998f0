/*
 * Checks a limiter that writes one record per interval and counts the ones it holds back. Each
 * call to log is given its time as an argument, so the tests step through seconds without waiting.
 * A ScopedCapture collects what is written, while the return value of log tells whether a record
 * was written at that call. Times have to be passed in rising order, as a real clock would give
 * them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "vx_core/log/capture.hpp"
#include "vx_core/log/rate_limited.hpp"

namespace {

using vx_core::log::Level;
using vx_core::log::RateLimited;
using namespace std::chrono_literals;

TEST(RateLimited, WritesTheFirstThenOneWithTheCountPerInterval) {
    vx_core::log::ScopedCapture capture;
    RateLimited limited(Level::Warn, "zorvane::test", 5s);
    const auto t0 = RateLimited::Clock::time_point{} + 1h;
    // Counts how often the text is built, which shows that a held-back call does not pay for
    // formatting.
    int made = 0;
    auto make = [&made] { return "odd message " + std::to_string(++made); };

    EXPECT_TRUE(limited.log(make, t0));
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(limited.log(make, t0 + 1s));
    EXPECT_EQ(limited.left_out(), 1000U);
    // Exactly five seconds after the first record is already enough. This record carries the 1000
    // held back and starts a new interval, so the call at six seconds is just one second into it
    // and is held back.
    EXPECT_TRUE(limited.log(make, t0 + 5s));
    EXPECT_FALSE(limited.log(make, t0 + 6s));
    limited.flush("odd messages");
    limited.flush("odd messages"); // nothing more held back

    // Texts are made only for the records written.
    EXPECT_EQ(made, 2);
    const auto records = capture->records();
    // Two records from log and one from the first flush; the second flush has nothing to report
    // and adds none.
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].text, "odd message 1");
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[1].text, "odd message 2 (1000 more like this left out since the last one written)");
    EXPECT_EQ(records[2].text, "odd messages: 1 more left out");

    // After a flush the next one is written at once.
    EXPECT_TRUE(limited.log(make, t0 + 7s));
}

// A rehearsal's records did not happen: not written, and not counted
// against the next real one.
TEST(RateLimited, ARehearsalsRecordIsNeitherWrittenNorCounted) {
    vx_core::log::ScopedCapture capture;
    RateLimited limited(Level::Warn, "zorvane::test", 5s);
    const auto t0 = RateLimited::Clock::time_point{} + 1h;
    auto make = [] { return std::string("odd message"); };
    // This flag lives outside the test, so it must be false again before the real call below. The
    // checks in between are EXPECTs, which do not return early, so the reset is reached.
    vx_core::runtime::detail::t_rehearsing = true;
    EXPECT_FALSE(limited.log(make, t0));
    EXPECT_FALSE(limited.log(make, t0 + 1s));
    vx_core::runtime::detail::t_rehearsing = false;
    EXPECT_EQ(limited.left_out(), 0U);
    // Two seconds after t0 lies inside the five-second interval. The record is written only
    // because the rehearsed call at t0 did not start one.
    EXPECT_TRUE(limited.log(make, t0 + 2s)) << "the first real record is written";
    const auto records = capture->records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].text, "odd message");
}

} // namespace
