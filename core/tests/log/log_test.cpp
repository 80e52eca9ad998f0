/*
 * Checks how log records are chosen by level and target, how their text is made, and how they
 * reach a sink. The filter test works on a TargetFilter alone. The tests that follow it open a
 * ScopedCapture, log through the macros and read the records back, so the capture has to exist
 * before the first macro runs. The last test works on the sink installed for the whole process,
 * not on a capture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vx_core/log/capture.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/log/target_filter.hpp"

namespace {

using vx_core::log::Level;
using vx_core::log::LevelFilter;
using vx_core::log::TargetFilter;

TEST(TargetFilter, WalksPrefixesFromTheShortest) {
    // The level given here is the answer for a target that no added prefix matches, such as
    // "hyper::client" or the empty one.
    TargetFilter filter(LevelFilter::Off);
    filter.add("zorvane", LevelFilter::Debug);
    filter.add("vx_core", LevelFilter::Debug);
    filter.add("vx_core::client", LevelFilter::Warn);

    struct Case {
        std::string_view target;
        LevelFilter expected;
    };
    // A longer matching prefix overrides a shorter one: "vx_core::client::rest" matches both
    // vx_core entries and gets Warn. "vx_core::clientele" matches just "vx_core", because "client"
    // ends in the middle of its segment, and gets Debug.
    const Case cases[] = {
        {"zorvane", LevelFilter::Debug},
        {"zorvane::runtime", LevelFilter::Debug},
        {"zorvane_other", LevelFilter::Off}, // a prefix ends at "::", not mid-segment
        {"vx_core::client::rest", LevelFilter::Warn},
        {"vx_core::clientele", LevelFilter::Debug},
        {"hyper::client", LevelFilter::Off},
        {"", LevelFilter::Off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(filter.filter_for(c.target), c.expected);
    }
    // The most verbose of Off, Debug and Warn is Debug, though some targets get less.
    EXPECT_EQ(filter.most_verbose(), LevelFilter::Debug);
    EXPECT_FALSE(filter.enabled(Level::Trace, "zorvane::runtime"));
    // Under Warn, the more severe Error passes and the less severe Info below does not.
    EXPECT_TRUE(filter.enabled(Level::Error, "vx_core::client"));
    EXPECT_FALSE(filter.enabled(Level::Info, "vx_core::client"));
}

TEST(Log, DisabledLevelFormatsNothing) {
    vx_core::log::ScopedCapture capture(LevelFilter::Info);
    int formatted = 0;
    // The argument is evaluated only when the record is enabled.
    auto touch = [&] {
        ++formatted;
        return 1;
    };
    VX_DEBUG("vx_core::test", "value {}", touch());
    VX_TRACE("vx_core::test", "value {}", touch());
    // Counts evaluations of the argument, so the macros have to test the level before they touch
    // their arguments.
    EXPECT_EQ(formatted, 0);
    EXPECT_TRUE(capture->records().empty());

    VX_INFO("vx_core::test", "value {}", touch());
    EXPECT_EQ(formatted, 1);
    ASSERT_EQ(capture->records().size(), 1u);
    // Takes a copy, which stays valid whether records() returns a reference or a temporary.
    const auto record = capture->records().front();
    EXPECT_EQ(record.level, Level::Info);
    EXPECT_EQ(record.target, "vx_core::test");
    EXPECT_EQ(record.text, "value 1");
    // Checks just that a line was recorded; a fixed number would break whenever code above it
    // moved.
    EXPECT_GT(record.line, 0u);
}

TEST(Log, FieldRecordsRenderEscapedValues) {
    vx_core::log::ScopedCapture capture;
    VX_LOG_FIELD(Level::Warn, "vx_core::domain::exchanges::common", "log_msg", "said \"no\"\nback\\slash");
    ASSERT_EQ(capture->records().size(), 1u);
    // The quotes, the line break and the backslash are each escaped, so the record stays on one
    // line and the end of the value is clear.
    EXPECT_EQ(capture->records()[0].text, R"(log_msg="said \"no\"\nback\\slash")");
}

TEST(Log, UserTextIsNotAFormatString) {
    vx_core::log::ScopedCapture capture;
    // Braces and the width 99999 would matter if the finished text were formatted again. As an
    // argument they come out as they went in.
    const std::string hostile = "{} {:>99999} %s";
    VX_ERROR("vx_core::test", "exchange said: {}", hostile);
    ASSERT_EQ(capture->records().size(), 1u);
    EXPECT_EQ(capture->records()[0].text, "exchange said: {} {:>99999} %s");
}

TEST(Log, ManyThreadsLogConcurrently) {
    vx_core::log::ScopedCapture capture;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                VX_INFO("zorvane::test", "{}:{}", t, i);
        });
    // The threads are joined before counting, so the 8 times 500, that is 4000, records have been
    // logged. Their order is not checked.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(capture->records().size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(Log, InstallingASecondSinkFails) {
    // Refuses every record, so leaving it installed after the test prints nothing.
    class Null final : public vx_core::log::Sink {
        bool enabled(Level, std::string_view) const noexcept override { return false; }
        void write(const vx_core::log::Record&) noexcept override {}
    };
    // The first install in this process may succeed or may already have
    // happened; a second one must fail either way.
    vx_core::log::install_sink(std::make_shared<Null>());
    // After the call above a sink is installed whatever that call returned, so its result is
    // ignored and just this one is checked.
    EXPECT_FALSE(vx_core::log::install_sink(std::make_shared<Null>()));
}

} // namespace
