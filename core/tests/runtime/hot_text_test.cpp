#include "vx_core/runtime/hot_text.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "vx_core/runtime/engine.hpp"

namespace asio = boost::asio;

namespace {

// Where a profiled build puts its hot functions; this binary has this one.
__attribute__((noinline, section(".text.hot.hot_text_test"))) int hot_in_this_binary(int x) { return x * 3 + 1; }

// Three pages, the outer two unreadable: a read outside the middle one ends
// the test with a fault.
struct Guarded {
    std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::byte* base = static_cast<std::byte*>(::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE,
                                                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    Guarded() {
        ::mprotect(base, page, PROT_NONE);
        ::mprotect(base + 2 * page, page, PROT_NONE);
    }
    ~Guarded() { ::munmap(base, 3 * page); }
    std::byte* middle() const { return base + page; }
};

} // namespace

TEST(HotText, TheLinkMarksWhereThisBinarysHotCodeLies) {
    const auto text = vx_core::runtime::hot_text();
    ASSERT_FALSE(text.empty());
    const auto* at = reinterpret_cast<const std::byte*>(&hot_in_this_binary);
    EXPECT_GE(at, text.data());
    EXPECT_LT(at, text.data() + text.size());
    EXPECT_EQ(hot_in_this_binary(2), 7);
}

TEST(TextSweep, APassReadsEachLineOfItsSpanOnceAndNothingOutside) {
    const Guarded memory;
    ASSERT_NE(memory.base, MAP_FAILED);
    const std::size_t page = memory.page;
    const std::size_t lines = page / vx_core::runtime::TextSweep::kLine;
    const struct {
        const char* name;
        std::size_t offset;
        std::size_t size;
        std::size_t lines;
    } cases[] = {
        {"the whole page", 0, page, lines},
        {"from inside the first line", 5, page - 5, lines},
        {"up to inside the last line", 0, page - 3, lines},
        {"within one line", 100, 1, 1},
        {"across two lines", 60, 8, 2},
        {"the last byte", page - 1, 1, 1},
        {"nothing", 0, 0, 0},
    };
    for (const auto& each : cases) {
        vx_core::runtime::TextSweep sweep({memory.middle() + each.offset, each.size});
        EXPECT_TRUE(sweep.done()) << each.name << ": no pass before the first start";
        EXPECT_EQ(sweep.step(7), 0U) << each.name;
        for (int pass = 0; pass < 2; ++pass) {
            sweep.start();
            std::size_t read = 0;
            for (std::size_t looks = 0; !sweep.done() && looks <= lines; ++looks) {
                const auto now = sweep.step(7);
                EXPECT_GE(now, 1U) << each.name;
                EXPECT_LE(now, 7U) << each.name;
                read += now;
            }
            EXPECT_TRUE(sweep.done()) << each.name;
            EXPECT_EQ(read, each.lines) << each.name << ", pass " << pass;
            EXPECT_EQ(sweep.step(7), 0U) << each.name << ": the pass is over";
        }
    }
}

namespace {

// In a child process with busy polling: an idle lane reads the hot code
// through again and again, not while a handler's answer is due, and not
// once its polling window is over.
[[noreturn]] void keep_hot_text_warm() {
    using namespace std::chrono_literals;
    ::setenv("ZORVANE_BUSY_POLL_US", "400000", 1);
    const auto lane = vx_core::runtime::lane_executor();
    std::promise<void> waiting;
    asio::post(lane, [&] {
        vx_core::runtime::await_reply(200ms);
        waiting.set_value();
    });
    waiting.get_future().wait();
    const auto passes = [] { return vx_core::runtime::hot_text_passes(); };
    const auto at_start = passes();
    std::this_thread::sleep_for(60ms); // the answer is due meanwhile
    const auto while_due = passes() - at_start;
    std::this_thread::sleep_for(170ms);
    const auto idle_from = passes();
    std::this_thread::sleep_for(30ms);
    const auto idle = passes() - idle_from;
    std::this_thread::sleep_for(240ms); // the window ends 400 ms after the last work
    const auto asleep_from = passes();
    std::this_thread::sleep_for(30ms);
    const auto asleep = passes() - asleep_from;
    std::fprintf(stderr, "while due %d idle %d asleep %d", static_cast<int>(while_due), idle >= 5,
                 static_cast<int>(asleep));
    std::_Exit(0);
}

} // namespace

TEST(HotTextDeathTest, AnIdlePollingLaneReadsTheHotCodeThroughWhileNoAnswerIsDue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(keep_hot_text_warm(), testing::ExitedWithCode(0), "^while due 0 idle 1 asleep 0$");
}

// Without busy polling a lane sleeps between its work and reads nothing.
TEST(HotText, ALaneThatDoesNotPollReadsNothing) {
    using namespace std::chrono_literals;
    ASSERT_EQ(vx_core::runtime::busy_poll().count(), 0);
    const auto before = vx_core::runtime::hot_text_passes();
    std::promise<void> ran;
    asio::post(vx_core::runtime::lane_executor(), [&] { ran.set_value(); });
    ran.get_future().wait();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(vx_core::runtime::hot_text_passes(), before);
}
