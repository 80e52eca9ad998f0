#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vx_core/testing/wait_until.hpp"

namespace {

using namespace std::chrono_literals;
using vx_core::testing::wait_until;

TEST(WaitUntil, ReturnsOnceAnotherThreadMakesThePredicateTrue) {
    std::atomic<bool> ready{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(10ms);
        ready = true;
    });
    EXPECT_TRUE(wait_until([&] { return ready.load(); }, 5s));
    setter.join();
}

TEST(WaitUntil, GivesUpAfterTheTimeout) {
    int polls = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait_until([&] { return ++polls < 0; }, 20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_GT(polls, 1); // polled, not checked once and slept
}

} // namespace
