// The server's connection table: past its limit the longest idle connection
// makes room, connections in a request never do, and a full table of busy
// connections turns the newcomer away.

#include <gtest/gtest.h>

#include "server/connections.hpp"

namespace zorvane::server::detail {
namespace {

TEST(Connections, TheLongestIdleMakesRoomAndBusyOnesNever) {
    Connections table(3);
    int shed_a = 0, shed_b = 0, shed_c = 0, shed_d = 0;
    auto a = table.admit([&] { ++shed_a; });
    auto b = table.admit([&] { ++shed_b; });
    auto c = table.admit([&] { ++shed_c; });
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(table.open(), 3u);

    // a is in a request; b waited longer than c.
    ASSERT_TRUE(table.set_idle(a, false));
    auto d = table.admit([&] { ++shed_d; });
    ASSERT_TRUE(d);
    EXPECT_EQ((std::vector{shed_a, shed_b, shed_c}), (std::vector{0, 1, 0}));
    EXPECT_FALSE(table.set_idle(b, true)) << "a shed connection closes";
    EXPECT_EQ(table.open(), 3u);

    // c went idle again after a request: d, idle since it came, is older.
    ASSERT_TRUE(table.set_idle(c, false));
    ASSERT_TRUE(table.set_idle(c, true));
    auto e = table.admit({});
    ASSERT_TRUE(e);
    EXPECT_EQ((std::vector{shed_c, shed_d}), (std::vector{0, 1}));

    // Everyone busy: the newcomer is turned away and nobody is shed.
    ASSERT_TRUE(table.set_idle(c, false));
    ASSERT_TRUE(table.set_idle(e, false));
    EXPECT_FALSE(table.admit([] { ADD_FAILURE() << "turned away, never admitted"; }));
    EXPECT_EQ((std::vector{shed_a, shed_c}), (std::vector{0, 0}));

    // A connection that closes frees its place; leaving twice counts once.
    table.leave(a);
    table.leave(a);
    table.leave(b); // shed earlier: already not counted
    EXPECT_EQ(table.open(), 2u);
    EXPECT_TRUE(table.admit({}));
    EXPECT_EQ(table.open(), 3u);
}

} // namespace
} // namespace zorvane::server::detail
