// The candle timer's decisions: period, first tick, and the flat candles of a
// quiet market.

#include <gtest/gtest.h>

#include "support/engine_test_support.hpp"
#include "zorvane/runtime/candle_timer.hpp"

namespace zorvane::runtime::candle_timer {
namespace {

using namespace std::chrono_literals;
using testing::minute;

UnifiedCandle bar(Interval interval, int start_minute, int length_minutes, double close) {
    auto c = testing::candle(start_minute, close - 1, close + 1, close - 2, close, 3.0);
    c.interval = interval;
    c.end_time = minute(start_minute + length_minutes);
    return c;
}

TEST(CandleTimer, ThePeriodIsTheShortestIntervalWhateverTheOrder) {
    EXPECT_EQ(shortest_period({Interval::FiveMinute, Interval::OneMinute}), std::chrono::minutes(1));
    EXPECT_EQ(shortest_period({Interval::OneHour}), std::chrono::hours(1));
    EXPECT_EQ(shortest_period({}), std::chrono::nanoseconds(0));
}

TEST(CandleTimer, TheNextBoundaryIsTheNextWholePeriod) {
    EXPECT_EQ(next_boundary(minute(10) + 20s, 1min), minute(11));
    EXPECT_EQ(next_boundary(minute(10), 1min), minute(11));
    EXPECT_EQ(next_boundary(minute(12) + 1s, 5min), minute(15));
}

TEST(CandleTimer, AQuietPeriodGetsAFlatCandleThatAdvances) {
    LastCandles last;
    last.record(bar(Interval::OneMinute, 0, 1, 100.0));
    // One period after the end: nothing yet (not more than one period).
    EXPECT_TRUE(last.due_repeats(minute(2)).empty());
    const auto due = last.due_repeats(minute(2) + 3s);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].start_time, minute(1));
    EXPECT_EQ(due[0].end_time, minute(2));
    EXPECT_EQ(due[0].open, 100.0);
    EXPECT_EQ(due[0].high, 100.0);
    EXPECT_EQ(due[0].low, 100.0);
    EXPECT_EQ(due[0].close, 100.0);
    EXPECT_EQ(due[0].volume, 0.0);
    // The next tick continues from the repeated candle instead of repeating it.
    const auto next = last.due_repeats(minute(3) + 3s);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].start_time, minute(2));
}

TEST(CandleTimer, EveryMissedPeriodGetsOneCandleAndEachIntervalItsOwnLength) {
    LastCandles last;
    last.record(bar(Interval::OneMinute, 0, 1, 100.0));
    last.record(bar(Interval::FiveMinute, 0, 5, 200.0));
    const auto due = last.due_repeats(minute(11) + 3s);
    // 1m: the ten periods opening 10:01 .. 10:10 (the last ended 3 s ago);
    // 5m: one repeat, 10:05-10:10.
    ASSERT_EQ(std::count_if(due.begin(), due.end(), [](auto& c) { return c.interval == Interval::OneMinute; }), 10);
    const auto five = std::find_if(due.begin(), due.end(), [](auto& c) { return c.interval == Interval::FiveMinute; });
    ASSERT_NE(five, due.end());
    EXPECT_EQ(five->start_time, minute(5));
    EXPECT_EQ(five->end_time, minute(10));
    EXPECT_TRUE(std::is_sorted(due.begin(), due.end(),
                               [](auto& a, auto& b) { return a.start_time < b.start_time; }));
}

TEST(CandleTimer, ABarOlderThanTheNewestIsIgnoredAndNothingIsDueBeforeTheFirstBar) {
    LastCandles last;
    EXPECT_TRUE(last.due_repeats(minute(100)).empty());
    last.record(bar(Interval::OneMinute, 5, 1, 105.0));
    last.record(bar(Interval::OneMinute, 4, 1, 104.0));
    EXPECT_EQ(last.newest().at(Interval::OneMinute).close, 105.0);
}

} // namespace
} // namespace zorvane::runtime::candle_timer
