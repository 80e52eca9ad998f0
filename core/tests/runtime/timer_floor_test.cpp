#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/timer_floor.hpp"

namespace asio = boost::asio;
using namespace std::chrono_literals;
using vx_core::runtime::TimerFloor;

namespace {

// Seconds until each of the process's system timers (timerfds) next fires,
// by descriptor, as the kernel reports it (0 when disarmed).
std::map<int, double> system_timers() {
    std::map<int, double> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target.string() != "anon_inode:[timerfd]")
            continue;
        const int fd = std::stoi(entry.path().filename().string());
        std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
        for (std::string line; std::getline(info, line);) {
            // "it_value: (9, 999998000)"
            long long seconds = 0;
            long long nanoseconds = 0;
            if (std::sscanf(line.c_str(), "it_value: (%lld, %lld)", &seconds, &nanoseconds) == 2)
                out[fd] = static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
        }
    }
    return out;
}

// The system timer a context's reactor made: the one that is new since `before`.
std::optional<int> new_timer(const std::map<int, double>& before) {
    for (const auto& [fd, value] : system_timers())
        if (!before.contains(fd))
            return fd;
    return std::nullopt;
}

} // namespace

TEST(TimerFloor, KeepsALongTimeLimitFromSettingTheSystemTimer) {
    // Without a floor, a thirty-second timer on an otherwise idle context is
    // its earliest and sets the reactor's system timer to thirty seconds;
    // with one, the system timer stays at the floor's period.
    struct Case {
        const char* name;
        bool floor;
        double low;
        double high;
    };
    for (const Case& c : {Case{"no floor", false, 25.0, 30.5}, Case{"floor", true, 0.0, 2.5}}) {
        SCOPED_TRACE(c.name);
        const auto before = system_timers();
        asio::io_context context;
        std::optional<TimerFloor> floor;
        if (c.floor)
            floor.emplace(context, 2s);
        asio::steady_timer limit(context, 30s);
        limit.async_wait([](const boost::system::error_code&) {});
        context.poll();
        const auto fd = new_timer(before);
        ASSERT_TRUE(fd.has_value()) << "the context's reactor made no system timer";
        const double armed = system_timers().at(*fd);
        EXPECT_GE(armed, c.low);
        EXPECT_LE(armed, c.high);
        limit.cancel();
        context.poll();
    }
}

TEST(TimerFloor, FallsDueAndIsArmedAgainEachPeriodAndEndsWithItsOwner) {
    asio::io_context context;
    auto floor = std::make_unique<TimerFloor>(context, 10ms);
    const auto began = std::chrono::steady_clock::now();
    while (floor->renewals() < 3 && std::chrono::steady_clock::now() - began < 5s)
        context.run_for(5ms);
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_GE(floor->renewals(), 3u) << "the floor was not armed again";
    // Each renewal waits a whole period: never sooner.
    EXPECT_GE(took, 30ms);
    EXPECT_LE(floor->renewals(), static_cast<std::size_t>(took / 10ms) + 1);
    // Gone with its owner: nothing is left to run, so the context stops.
    floor.reset();
    context.restart();
    const auto started = std::chrono::steady_clock::now();
    context.run_for(1s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms) << "the floor's wait outlived the floor";
}

TEST(TimerFloor, EveryEngineContextKeepsALongTimeLimitFromTheSystemTimer) {
    // A lane and the engine's pool each arm a time limit a minute away; no
    // system timer of the process is set that far.
    auto arm_on = [](const asio::any_io_executor& executor) {
        auto limit = std::make_shared<asio::steady_timer>(executor, 60s);
        std::promise<void> armed;
        asio::post(executor, [&armed, limit] {
            limit->async_wait([limit](const boost::system::error_code&) {});
            armed.set_value();
        });
        armed.get_future().wait();
        return limit;
    };
    auto on_lane = arm_on(vx_core::runtime::lane_executor());
    auto on_pool = arm_on(vx_core::runtime::executor());
    std::this_thread::sleep_for(20ms); // both reactors have run since
    for (const auto& [fd, seconds] : system_timers())
        EXPECT_LE(seconds, static_cast<double>(TimerFloor::kPeriod.count()) + 0.5) << "timerfd " << fd;
    asio::post(on_lane->get_executor(), [on_lane] { on_lane->cancel(); });
    asio::post(on_pool->get_executor(), [on_pool] { on_pool->cancel(); });
}
