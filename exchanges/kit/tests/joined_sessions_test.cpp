// The sessions of several connections as one count: the first session of
// any of them makes 1, every reconnection of any of them one more, and a
// connection joined later adds nothing by its first session.

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/stream/joined_sessions.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/sync/watch.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

using vx_exchanges::kit::stream::JoinedSessions;
using vx_exchanges::kit::testing::task_strand;
namespace watch = vx_core::sync::watch;

TEST(JoinedSessions, CountsTheFirstSessionOnceAndEveryReconnection) {
    struct Counted {
        std::vector<std::uint64_t> sessions;
        std::uint64_t count;
    };
    for (const Counted& row : std::vector<Counted>{{{}, 0},
                                           {{0}, 0},
                                           {{0, 0}, 0},
                                           {{1}, 1},
                                           {{1, 0}, 1},
                                           {{1, 1}, 1},
                                           {{0, 1}, 1},
                                           {{2, 1}, 2},
                                           {{1, 2}, 2},
                                           {{3, 2}, 4},
                                           {{0, 3}, 3}}) {
        SCOPED_TRACE(::testing::PrintToString(row.sessions));
        EXPECT_EQ(JoinedSessions::count_of(row.sessions), row.count);
    }
}

TEST(JoinedSessions, FollowsEveryConnectionJoinedUntilAllHaveEnded) {
    std::optional<JoinedSessions> joined(std::in_place);
    auto count = joined->receiver();
    const auto now = [&] { return *count.borrow(); };
    auto first = watch::channel<std::uint64_t>(0);
    joined->join(task_strand(), std::move(first.second));
    EXPECT_EQ(now(), 0u);
    first.first.send_replace(1);
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return now() == 1; }));
    (void)count.borrow_and_update();

    // Joined once its first session is through: no reconnection, no change.
    auto second = watch::channel<std::uint64_t>(1);
    joined->join(task_strand(), std::move(second.second));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(count.has_changed().value_or(true));
    EXPECT_EQ(now(), 1u);

    second.first.send_replace(2);
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return now() == 2; }));
    first.first.send_replace(2);
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return now() == 3; }));
    second.first.send_replace(3);
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return now() == 4; }));

    // Open while a connection lives; closed once every one and the joiner are gone.
    joined.reset();
    { auto ended = std::move(first.first); }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(count.has_changed().has_value());
    { auto ended = std::move(second.first); }
    EXPECT_TRUE(vx_core::testing::wait_until([&] { return !count.has_changed().has_value(); }));
}

} // namespace
