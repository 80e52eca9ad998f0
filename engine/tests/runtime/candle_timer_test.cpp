// The candle timer's decisions: period, first tick, and the flat candles of a
// quiet market.

#include <limits>
#include <string_view>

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

TEST(CandleTimer, BarsThatCannotBeUsedAreRefusedWithTheirReason) {
    const auto now = minute(100) + 20s;
    auto fine = bar(Interval::OneMinute, 99, 1, 100.0);
    auto with = [&fine](auto change) {
        auto c = fine;
        change(c);
        return c;
    };
    struct Case {
        const char* name;
        UnifiedCandle candle;
        const char* reason; // empty: admitted
    };
    const Case cases[] = {
        {"a closed bar of the last period", fine, ""},
        {"the period in progress", bar(Interval::OneMinute, 100, 1, 100.0), ""},
        {"the period after it", bar(Interval::OneMinute, 101, 1, 100.0), ""},
        {"two periods ahead", bar(Interval::OneMinute, 102, 1, 100.0), "it opens more than one period after the clock"},
        {"the last primed period again", bar(Interval::OneMinute, 97, 1, 100.0),
         "it does not open after the last 1m candle, which opened at "},
        {"older than the history", bar(Interval::FiveMinute, 60, 5, 100.0),
         "it ended more than 4 periods before the clock"},
        {"a year-2000 bar", with([](auto& c) {
             c.interval = Interval::FiveMinute;
             c.start_time = UtcDateTime(std::chrono::sys_days(std::chrono::year(2000) / 1 / 1));
             c.end_time = c.start_time + 5min;
         }),
         "it ended more than 4 periods before the clock"},
        {"not a number", with([](auto& c) { c.close = std::numeric_limits<double>::quiet_NaN(); }),
         "its close price nan is not a positive number"},
        {"infinite", with([](auto& c) { c.high = std::numeric_limits<double>::infinity(); }),
         "its high price inf is not a positive number"},
        {"zero", with([](auto& c) { c.low = 0.0; }), "its low price 0 is not a positive number"},
        {"negative", with([](auto& c) { c.open = -1.0; }), "its open price -1 is not a positive number"},
        {"high below low", with([](auto& c) { std::swap(c.high, c.low); }), "its high 98 is below its low 101"},
        {"negative volume", with([](auto& c) { c.volume = -3.0; }), "its volume -3 is not a number of zero or more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LastCandles last(3);
        last.prime(bar(Interval::OneMinute, 98, 1, 90.0));
        last.prime(bar(Interval::OneMinute, 97, 1, 90.0));
        const auto reason = last.admit(c.candle, now);
        if (std::string_view(c.reason).empty()) {
            EXPECT_FALSE(reason.has_value()) << *reason;
            EXPECT_EQ(last.newest().at(c.candle.interval).start_time, c.candle.start_time);
        } else {
            ASSERT_TRUE(reason.has_value());
            EXPECT_TRUE(reason->starts_with(c.reason)) << *reason;
            EXPECT_TRUE(last.newest().empty());
        }
    }
}

TEST(CandleTimer, ADuplicateOrOlderBarIsRefusedOnceABarCame) {
    LastCandles last(3);
    ASSERT_FALSE(last.admit(bar(Interval::OneMinute, 10, 1, 100.0), minute(11) + 1s));
    const auto again = last.admit(bar(Interval::OneMinute, 10, 1, 101.0), minute(11) + 2s);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, "it does not open after the last 1m candle, which opened at 2024-01-02T00:10:00Z");
    EXPECT_TRUE(last.admit(bar(Interval::OneMinute, 9, 1, 101.0), minute(11) + 2s).has_value());
    EXPECT_EQ(last.newest().at(Interval::OneMinute).close, 100.0);
}

TEST(CandleTimer, ALongSilenceGivesAtMostTheHistoryLengthOfFlatCandlesPerTick) {
    LastCandles last(5);
    last.record(bar(Interval::OneMinute, 0, 1, 100.0));
    // A week later: only the five periods that end last are made.
    std::uint64_t skipped = 0;
    const auto now = minute(7 * 24 * 60) + 3s;
    const auto due = last.due_repeats(now, &skipped);
    ASSERT_EQ(due.size(), 5U);
    EXPECT_EQ(skipped, 7U * 24 * 60 - 1 - 5);
    EXPECT_EQ(due.back().end_time, minute(7 * 24 * 60));
    EXPECT_EQ(due.front().start_time, minute(7 * 24 * 60 - 5));
    for (std::size_t i = 1; i < due.size(); ++i)
        EXPECT_EQ(due[i].start_time, due[i - 1].end_time);
    EXPECT_EQ(due.back().close, 100.0);
    // Caught up: the next tick has nothing to make.
    EXPECT_TRUE(last.due_repeats(now + 10s).empty());
}

} // namespace
} // namespace zorvane::runtime::candle_timer
