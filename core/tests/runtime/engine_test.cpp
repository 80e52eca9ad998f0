#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "vx_core/log/capture.hpp"
#include "vx_core/runtime/continuation.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/rehearsal.hpp"
#include "vx_core/runtime/timer_floor.hpp"

namespace asio = boost::asio;

TEST(EngineRuntime, IsOneProcessWideContextWithSeveralWorkers) {
    EXPECT_EQ(&vx_core::runtime::io_context(), &vx_core::runtime::io_context());
    EXPECT_GE(vx_core::runtime::worker_count(), 2u);
    EXPECT_FALSE(vx_core::runtime::on_engine_thread());
}

TEST(EngineRuntime, RunsCoroutinesOnWorkerThreads) {
    auto task = []() -> asio::awaitable<bool> {
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
        co_await timer.async_wait(asio::use_awaitable);
        co_return vx_core::runtime::on_engine_thread();
    };
    auto result = asio::co_spawn(vx_core::runtime::executor(), task(), asio::use_future);
    EXPECT_TRUE(result.get());
}

TEST(EngineRuntime, WorkersSurviveATaskThatThrows) {
    asio::post(vx_core::runtime::executor(), [] { throw std::runtime_error("task failed"); });
    // Every worker must still serve work afterwards.
    const std::size_t workers = vx_core::runtime::worker_count();
    std::atomic<std::size_t> done{0};
    std::promise<void> all_done;
    for (std::size_t i = 0; i < workers * 4; ++i)
        asio::post(vx_core::runtime::executor(), [&] {
            if (++done == workers * 4)
                all_done.set_value();
        });
    EXPECT_EQ(all_done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

namespace {

// Work that keeps coming back, as a reconnecting stream does.
void tick_forever(const asio::any_io_executor& executor, std::atomic<int>& ticks) {
    asio::co_spawn(
        executor,
        [&ticks]() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor);
            for (;;) {
                ticks.fetch_add(1);
                timer.expires_after(std::chrono::milliseconds(1));
                co_await timer.async_wait(asio::use_awaitable);
            }
        },
        asio::detached);
}

// In a child process: the stop is for good.
[[noreturn]] void stop_and_report() {
    std::atomic<int> worker_ticks{0};
    std::atomic<int> lane_ticks{0};
    tick_forever(vx_core::runtime::executor(), worker_ticks);
    tick_forever(vx_core::runtime::lane_executor(), lane_ticks);
    while (worker_ticks.load() < 3 || lane_ticks.load() < 3)
        std::this_thread::yield();

    if (!vx_core::runtime::stop_for_exit(std::chrono::seconds(5))) {
        std::fputs("threads still running", stderr);
        std::_Exit(2);
    }
    const int workers_then = worker_ticks.load();
    const int lanes_then = lane_ticks.load();
    std::atomic<bool> posted_ran{false};
    asio::post(vx_core::runtime::executor(), [&] { posted_ran = true; });
    asio::post(vx_core::runtime::lane_executor(), [&] { posted_ran = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (worker_ticks.load() != workers_then || lane_ticks.load() != lanes_then || posted_ran.load()) {
        std::fputs("work ran after the stop", stderr);
        std::_Exit(3);
    }
    std::fputs("stopped cleanly", stderr);
    std::_Exit(0);
}

} // namespace

TEST(EngineRuntimeDeathTest, StopForExitEndsEveryThreadAndRunsNothingAfter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stop_and_report(), testing::ExitedWithCode(0), "stopped cleanly");
}

namespace {

// In a child process: the pools size themselves from the CPUs it may use.
[[noreturn]] void size_pools_on_three_cpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 3) {
        std::fputs("fewer than three CPUs", stderr);
        std::_Exit(0);
    }
    cpu_set_t three;
    CPU_ZERO(&three);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 3; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &three);
            ++taken;
        }
    }
    ::unsetenv("ZORVANE_WORKER_THREADS");
    ::unsetenv("ZORVANE_LANES");
    if (sched_setaffinity(0, sizeof three, &three) != 0)
        std::_Exit(2);
    std::fprintf(stderr, "cpus %zu workers %zu lanes %zu", vx_core::runtime::usable_cpus(),
                 vx_core::runtime::worker_count(), vx_core::runtime::lane_count());
    std::_Exit(0);
}

} // namespace

TEST(EngineRuntimeDeathTest, SizesItsPoolsFromTheCpusTheProcessMayUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 3)
        GTEST_SKIP() << "needs three CPUs";
    EXPECT_EXIT(size_pools_on_three_cpus(), testing::ExitedWithCode(0), "^cpus 3 workers 3 lanes 1$");
}

TEST(EngineSettings, TakeWholeNumbersInTheirRangeOnly) {
    struct Case {
        std::string_view text;
        std::size_t min;
        std::size_t max;
        std::optional<std::size_t> value;
    };
    const Case cases[] = {
        {"0", 0, 60, 0},
        {"60", 0, 60, 60},
        {" \t7 ", 0, 60, 7},
        {"61", 0, 60, std::nullopt},
        {"0", 1, 256, std::nullopt},
        {"-1", 0, 60, std::nullopt},
        {"+5", 0, 60, std::nullopt},
        {"100ms", 0, 1000, std::nullopt},
        {"1 2", 0, 60, std::nullopt},
        {"", 0, 60, std::nullopt},
        {"  ", 0, 60, std::nullopt},
        {"0x10", 0, 60, std::nullopt},
        {"99999999999999999999999", 0, 60, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = vx_core::runtime::parse_setting("ZORVANE_X", c.text, c.min, c.max);
        if (c.value) {
            ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
            EXPECT_EQ(*parsed, *c.value) << c.text;
        } else {
            ASSERT_FALSE(parsed.has_value()) << c.text;
            EXPECT_EQ(parsed.error(), "ZORVANE_X=\"" + vx_core::log::escape_debug(c.text) +
                                          "\" ignored: not a whole number from " + std::to_string(c.min) + " to " +
                                          std::to_string(c.max));
        }
    }
    // A control character in the value is shown escaped.
    EXPECT_EQ(vx_core::runtime::parse_setting("ZORVANE_X", "1\n", 0, 9).error(),
              "ZORVANE_X=\"1\\n\" ignored: not a whole number from 0 to 9");
}

namespace {

// In a child process: settings that are not numbers in range are reported
// and their defaults kept, rather than read as far as they go.
[[noreturn]] void report_bad_settings() {
    ::setenv("ZORVANE_WORKER_THREADS", "3 workers", 1);
    ::setenv("ZORVANE_LANES", "0", 1);
    ::setenv("ZORVANE_BUSY_POLL_US", " 250 ", 1);
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Warn);
    const std::size_t defaults = std::max<std::size_t>(2, vx_core::runtime::usable_cpus());
    const std::size_t lanes = std::max<std::size_t>(1, vx_core::runtime::usable_cpus() / 2);
    // Read in this order, before the capture is looked at.
    const bool workers = vx_core::runtime::worker_count() == defaults;
    const bool lane_default = vx_core::runtime::lane_count() == lanes;
    const auto poll = vx_core::runtime::busy_poll().count();
    const bool workers_warned =
        capture->contains("ZORVANE_WORKER_THREADS=\"3 workers\" ignored: not a whole number from 1 to 256; the "
                          "default " + std::to_string(defaults) + " applies");
    const bool lanes_warned = capture->contains("ZORVANE_LANES=\"0\" ignored: not a whole number from 1 to 256; the "
                                                "default " + std::to_string(lanes) + " applies");
    std::fprintf(stderr, "workers %d lanes %d poll %lld warned %d %d %zu", workers, lane_default,
                 static_cast<long long>(poll), workers_warned, lanes_warned, capture->records().size());
    std::_Exit(0);
}

} // namespace

TEST(EngineSettingsDeathTest, ReportsASettingThatIsNotANumberInRangeAndKeepsItsDefault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(report_bad_settings(), testing::ExitedWithCode(0), "^workers 1 lanes 1 poll 250 warned 1 1 2$");
}

namespace {

// The time a thread was awake (running, or runnable and waiting for a CPU)
// from the kernel's scheduler statistics: a lane that yields its CPU
// between looks is awake all the time, even when other processes keep the
// CPUs so busy that it runs little; a sleeping lane is neither. A wait for
// a CPU still under way is not counted yet.
std::chrono::nanoseconds awake_time(pid_t thread) {
    std::FILE* file = std::fopen(("/proc/self/task/" + std::to_string(thread) + "/schedstat").c_str(), "r");
    if (file == nullptr)
        throw std::runtime_error("no scheduler statistics for the lane's thread");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    if (read != 2)
        throw std::runtime_error("unreadable scheduler statistics for the lane's thread");
    return std::chrono::nanoseconds(running + waiting);
}

// How long a lane's thread is awake while the caller sleeps for a span.
class LaneClock {
public:
    explicit LaneClock(const asio::any_io_executor& lane) {
        std::promise<pid_t> thread_of_lane;
        asio::post(lane, [&] { thread_of_lane.set_value(static_cast<pid_t>(::gettid())); });
        thread_ = thread_of_lane.get_future().get();
    }

    std::chrono::nanoseconds awake_in(std::chrono::milliseconds span) const {
        const auto before = awake_time(thread_);
        std::this_thread::sleep_for(span);
        return awake_time(thread_) - before;
    }

private:
    pid_t thread_ = 0;
};

} // namespace

// A lane that handed work to another thread stays awake for the answer until
// it is due, then sleeps again: its thread uses CPU only in that window.
TEST(EngineLane, WaitsAwakeForAReplyOnlyUntilItIsDue) {
    using namespace std::chrono_literals;
    const auto lane = vx_core::runtime::lane_executor();
    const LaneClock clock(lane);
    std::this_thread::sleep_for(10ms);

    const auto asleep = clock.awake_in(80ms);
    asio::post(lane, [] { vx_core::runtime::await_reply(80ms); });
    const auto waiting = clock.awake_in(80ms);
    std::this_thread::sleep_for(20ms);
    const auto after = clock.awake_in(80ms);

    EXPECT_LT(asleep, 4ms);
    EXPECT_GT(waiting, 16ms) << "the lane slept while a reply was due";
    EXPECT_LT(after, 4ms) << "the lane kept looking after the reply was due";
}

namespace {

// In a child process, with busy polling set before the first lane: the lane
// polls through the window after its last work, then sleeps.
[[noreturn]] void busy_poll_then_sleep() {
    using namespace std::chrono_literals;
    ::setenv("ZORVANE_BUSY_POLL_US", "200000", 1);
    const LaneClock clock(vx_core::runtime::lane_executor());
    const auto inside = clock.awake_in(80ms);
    std::this_thread::sleep_for(150ms); // the window ends 200 ms after the work
    const auto after = clock.awake_in(80ms);
    // A sleeping lane is awake well under a millisecond here; a polling one
    // is awake all the span, if not always on a CPU (a fifth of it is
    // enough: the kernel counts a wait for a CPU only once it ends).
    std::fprintf(stderr, "window %lld polled %d slept %d", static_cast<long long>(vx_core::runtime::busy_poll().count()),
                 inside > 16ms, after < 8ms);
    std::_Exit(0);
}

} // namespace

TEST(EngineLaneDeathTest, BusyPollingKeepsTheLaneAwakeThroughItsWindowOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(busy_poll_then_sleep(), testing::ExitedWithCode(0), "^window 200000 polled 1 slept 1$");
}

namespace {

// In a child process with busy polling: a lane past its window sleeps through
// its timer floor's renewal; polling its window again for it would keep it
// awake the whole window every period.
[[noreturn]] void sleep_through_the_timer_floor() {
    using namespace std::chrono_literals;
    ::setenv("ZORVANE_BUSY_POLL_US", "300000", 1);
    const LaneClock clock(vx_core::runtime::lane_executor()); // the lane, its floor armed now
    std::this_thread::sleep_for(400ms); // past the window after that first work
    // Spans the floor's first renewal, five seconds after the lane was made.
    const auto through = clock.awake_in(std::chrono::duration_cast<std::chrono::milliseconds>(
        vx_core::runtime::TimerFloor::kPeriod + 600ms));
    std::fprintf(stderr, "slept through %d", through < 20ms);
    std::_Exit(0);
}

} // namespace

TEST(EngineLaneDeathTest, BusyPollingSleepsThroughTheTimerFloorsRenewal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sleep_through_the_timer_floor(), testing::ExitedWithCode(0), "^slept through 1$");
}

namespace {

// In a child process with busy polling: a rehearsal registered on a lane runs
// while the lane is idle, but not while it awaits a handler's answer, as a
// rehearsal and on the lane's thread, and never inside the lane's own work;
// it does not keep the lane polling past its window; and it stops with its
// owner.
[[noreturn]] void rehearse_while_idle() {
    using namespace std::chrono_literals;
    ::setenv("ZORVANE_BUSY_POLL_US", "100000", 1);
    const auto lane = vx_core::runtime::lane_executor();
    const LaneClock clock(lane);
    struct Seen {
        std::atomic<int> runs{0};
        std::atomic<int> unflagged{0};
        std::atomic<int> off_lane{0};
        std::atomic<int> flagged_work{0};
        std::atomic<int> resumable{0};
        std::atomic<std::chrono::steady_clock::rep> first_run{0};
    };
    auto seen = std::make_shared<Seen>();
    std::chrono::steady_clock::time_point registered_at;
    auto owner = std::make_shared<int>(0);
    std::promise<void> registered;
    asio::post(lane, [&] {
        vx_core::runtime::rehearse_while_idle(owner, [seen, lane]() -> asio::awaitable<void> {
            seen->off_lane += vx_core::runtime::on_lane_thread() ? 0 : 1;
            seen->unflagged += vx_core::runtime::rehearsing() ? 0 : 1;
            // Nothing waiting on the lane, or on the stage, is resumed inside a rehearsal.
            seen->resumable += vx_core::runtime::resumes_here(lane) ? 1 : 0;
            seen->resumable += vx_core::runtime::resumes_here(co_await asio::this_coro::executor) ? 1 : 0;
            // Resumed on the stage after a step: still a rehearsal.
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
            seen->unflagged += vx_core::runtime::rehearsing() ? 0 : 1;
            std::chrono::steady_clock::rep none = 0;
            seen->first_run.compare_exchange_strong(none, std::chrono::steady_clock::now().time_since_epoch().count());
            ++seen->runs;
        });
        vx_core::runtime::await_reply(60ms);
        registered_at = std::chrono::steady_clock::now();
        registered.set_value();
    });
    registered.get_future().wait();
    std::this_thread::sleep_for(80ms); // the answer was due 60 ms after the registration
    for (int i = 0; i < 30; ++i) { // the lane's own work, a millisecond apart
        asio::post(lane, [seen] { seen->flagged_work += vx_core::runtime::rehearsing() ? 1 : 0; });
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(20ms);
    const int ran = seen->runs.load();

    std::this_thread::sleep_for(150ms); // the window ends 100 ms after the last work
    const int before_sleep = seen->runs.load();
    const auto asleep = clock.awake_in(80ms);
    const bool slept = asleep < 8ms && seen->runs.load() == before_sleep;

    owner.reset();
    asio::post(lane, [] {}); // polling again, with nothing left to rehearse
    std::this_thread::sleep_for(30ms);
    const bool quiet = seen->runs.load() == before_sleep;
    // Timed on the lane, so that a late wake-up of this thread cannot blur it.
    const auto first_run = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(seen->first_run.load()));
    const bool held_off = seen->first_run.load() != 0 && first_run - registered_at >= 59ms;
    std::fprintf(stderr,
                 "held off %d ran %d unflagged %d off-lane %d flagged-work %d resumable %d slept %d quiet-after-owner %d",
                 held_off, ran >= 5, seen->unflagged.load(), seen->off_lane.load(), seen->flagged_work.load(),
                 seen->resumable.load(), slept, quiet);
    std::_Exit(0);
}

} // namespace

TEST(EngineLaneDeathTest, RehearsesWhileIdleAsARehearsalOnlyAndOnlyWhileItsOwnerLives) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(rehearse_while_idle(), testing::ExitedWithCode(0),
                "^held off 1 ran 1 unflagged 0 off-lane 0 flagged-work 0 resumable 0 slept 1 quiet-after-owner 1$");
}

namespace {

// In a child process with busy polling: a read rehearsal registered on a
// lane reads the latest text it was given, as a rehearsal, while the lane
// idles, and stops with its owner; made off the lanes it never reads.
[[noreturn]] void rehearse_the_last_read() {
    using namespace std::chrono_literals;
    ::setenv("ZORVANE_BUSY_POLL_US", "100000", 1);
    const auto lane = vx_core::runtime::lane_executor();
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> texts;
        int unflagged = 0;
    };
    auto seen = std::make_shared<Seen>();
    auto reader = [seen](std::string_view text) {
        std::lock_guard lock(seen->mutex);
        seen->texts.emplace_back(text);
        seen->unflagged += vx_core::runtime::rehearsing() ? 0 : 1;
    };
    auto on_lane = std::make_unique<vx_core::runtime::ReadRehearsal>(reader);
    vx_core::runtime::ReadRehearsal off_lane(reader);
    off_lane.remember("off the lane");
    std::promise<void> remembered;
    asio::post(lane, [&] {
        on_lane->remember("first");
        on_lane->remember("the latest");
        remembered.set_value();
    });
    remembered.get_future().wait();
    std::this_thread::sleep_for(20ms); // rehearsed every 200 us while idle
    std::promise<void> dropped;
    asio::post(lane, [&] {
        on_lane.reset();
        dropped.set_value();
    });
    dropped.get_future().wait();
    auto reads_now = [&] {
        std::lock_guard lock(seen->mutex);
        return seen->texts.size();
    };
    const auto reads = reads_now();
    std::this_thread::sleep_for(20ms);
    const auto after_owner = reads_now() - reads;
    std::lock_guard lock(seen->mutex);
    const bool latest = std::all_of(seen->texts.begin(), seen->texts.end(),
                                    [](const std::string& text) { return text == "the latest"; });
    std::fprintf(stderr, "read %d latest %d unflagged %d after-owner %d", reads >= 5, latest, seen->unflagged,
                 static_cast<int>(after_owner));
    std::_Exit(0);
}

} // namespace

TEST(EngineLaneDeathTest, ARehearsedReadReadsTheLatestTextWhileItsOwnerLives) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(rehearse_the_last_read(), testing::ExitedWithCode(0), "^read 1 latest 1 unflagged 0 after-owner 0$");
}

// Without busy polling a lane never rehearses: it sleeps between its work.
TEST(EngineLane, RehearsesNothingWithoutBusyPolling) {
    using namespace std::chrono_literals;
    ASSERT_EQ(vx_core::runtime::busy_poll().count(), 0);
    const auto owner = std::make_shared<int>(0);
    const auto before = vx_core::runtime::rehearsals_started();
    std::promise<void> registered;
    asio::post(vx_core::runtime::lane_executor(), [&] {
        vx_core::runtime::rehearse_while_idle(owner, []() -> asio::awaitable<void> { co_return; });
        registered.set_value();
    });
    registered.get_future().wait();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(vx_core::runtime::rehearsals_started(), before);
}

TEST(EngineRuntime, SerialExecutorKeepsWhatRunsOneThingAtATime) {
    const auto lane = vx_core::runtime::lane_executor();
    const asio::any_io_executor pool_strand = asio::make_strand(vx_core::runtime::executor());
    const asio::any_io_executor lane_strand = asio::make_strand(lane);
    const struct {
        const char* name;
        asio::any_io_executor given;
        bool kept;
    } cases[] = {
        {"a lane", lane, true},
        {"a strand of a lane", lane_strand, true},
        {"a strand of the pool", pool_strand, true},
        {"the pool", vx_core::runtime::executor(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto serial = vx_core::runtime::serial_executor(c.given);
        EXPECT_EQ(serial == c.given, c.kept);
        if (!c.kept) {
            // Over the pool's own executor type: held in place, no allocation per copy.
            EXPECT_NE(serial.target<asio::strand<asio::io_context::executor_type>>(), nullptr);
        }
    }
}

// Whether work dispatched now to a serial executor would run at once, and
// whether two executors are forms of one lane's.
TEST(EngineRuntime, TellsWhereTheCallingThreadRunsAndWhichExecutorsShareALane) {
    const auto lane = vx_core::runtime::lane_executor();
    const asio::any_io_executor pool_strand = asio::make_strand(vx_core::runtime::executor());
    const asio::any_io_executor continuing = vx_core::runtime::continuing(lane);
    auto on = [](const asio::any_io_executor& executor, auto probe) {
        std::promise<decltype(probe())> answer;
        asio::post(executor, [&] { answer.set_value(probe()); });
        return answer.get_future().get();
    };
    const struct {
        const char* name;
        asio::any_io_executor runs;   // where the probe runs
        asio::any_io_executor asked;  // what it asks about
        bool here;
    } cases[] = {
        {"a lane, on it", lane, lane, true},
        {"a lane's continuing form, on the lane", lane, continuing, true},
        {"a lane, from its continuing form", continuing, lane, true},
        {"a lane's connections' form, on the lane", lane, vx_core::runtime::continuing_strand(lane), true},
        {"a strand of the pool, in it", pool_strand, pool_strand, true},
        {"a strand of the pool, from the pool", vx_core::runtime::executor(), pool_strand, false},
        {"the pool itself, on it", vx_core::runtime::executor(), vx_core::runtime::executor(), false},
        {"a lane, from a strand of the pool", pool_strand, lane, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(on(c.runs, [&] { return vx_core::runtime::runs_here(c.asked); }), c.here);
        EXPECT_EQ(on(c.runs, [&] { return vx_core::runtime::resumes_here(c.asked); }), c.here);
    }
    EXPECT_FALSE(vx_core::runtime::runs_here(lane)) << "from the test's own thread";
    EXPECT_FALSE(vx_core::runtime::resumes_here(lane)) << "from the test's own thread";
    EXPECT_FALSE(vx_core::runtime::runs_here(asio::any_io_executor())) << "no executor";

    EXPECT_TRUE(vx_core::runtime::same_lane(lane, continuing));
    EXPECT_TRUE(vx_core::runtime::same_lane(continuing, lane));
    EXPECT_FALSE(vx_core::runtime::same_lane(pool_strand, pool_strand)) << "not a lane";
    if (vx_core::runtime::lane_count() > 1) {
        const auto other = vx_core::runtime::lane_executor();
        EXPECT_EQ(vx_core::runtime::same_lane(lane, other), other == lane);
    }
}

// Work handed to a lane for when it is idle runs after everything that was
// ready then and everything that work set off in turn, and only on the lane
// that runs the executor asked about.
TEST(EngineLane, IdleWorkRunsAfterWhatIsReadyAndWhatThatSetsOff) {
    const auto lane = vx_core::runtime::lane_executor();
    std::mutex mutex;
    std::vector<std::string> order;
    std::promise<void> done;
    const auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(what));
    };
    asio::post(lane, [&] {
        ASSERT_TRUE(vx_core::runtime::idles_here(lane));
        vx_core::runtime::post_when_idle([&] {
            asio::post(lane, [&] {
                note("idle");
                done.set_value();
            });
        });
        // A chain of three, each posted by the one before.
        asio::post(lane, [&] {
            note("first");
            asio::post(lane, [&] {
                note("second");
                asio::post(lane, [&] { note("third"); });
            });
        });
        note("posting");
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<std::string>{"posting", "first", "second", "third", "idle"}));

    const asio::any_io_executor pool_strand = asio::make_strand(vx_core::runtime::executor());
    const auto ask_on = [](const asio::any_io_executor& runs, const asio::any_io_executor& asked) {
        std::promise<bool> answer;
        asio::post(runs, [&] { answer.set_value(vx_core::runtime::idles_here(asked)); });
        return answer.get_future().get();
    };
    EXPECT_TRUE(ask_on(lane, vx_core::runtime::continuing(lane))) << "another form of the lane's executor";
    EXPECT_FALSE(ask_on(pool_strand, pool_strand)) << "a strand of the pool";
    EXPECT_FALSE(ask_on(pool_strand, lane)) << "a lane, asked from the pool";
    EXPECT_FALSE(vx_core::runtime::idles_here(lane)) << "from the test's own thread";
    if (vx_core::runtime::lane_count() > 1) {
        const auto other = vx_core::runtime::lane_executor();
        EXPECT_EQ(ask_on(lane, other), other == lane) << "another lane";
    }
}
