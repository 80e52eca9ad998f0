#include "kit/recent_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// What a stream remembers per order stays bounded: past the capacity the
// oldest key goes, whatever was read meanwhile.

namespace {

using vx_exchanges::kit::RecentMap;

TEST(RecentMap, KeepsTheKeysInsertedLast) {
    RecentMap<int, std::string, 2> map;
    map[1] = "one";
    map[2] = "two";
    map[1] += "!"; // read and changed, not inserted again
    map[3] = "three";
    EXPECT_FALSE(map.contains(1)) << "the oldest insertion goes first";
    ASSERT_NE(map.find(2), nullptr);
    EXPECT_EQ(*map.find(2), "two");
    EXPECT_EQ(*map.find(3), "three");

    map.erase(2);
    EXPECT_EQ(map.find(2), nullptr);
    map[4] = "four"; // room freed by the erase: 3 stays
    EXPECT_TRUE(map.contains(3));
    EXPECT_TRUE(map.contains(4));
    map.erase(7); // not there: nothing changes
    map[5] = "five";
    EXPECT_FALSE(map.contains(3));
    EXPECT_TRUE(map.contains(4) && map.contains(5));
}

TEST(RecentMap, HandsOverWhatItDrops) {
    RecentMap<int, std::string, 2> map;
    std::vector<std::pair<int, std::string>> dropped;
    const auto keep = [&](int key, std::string&& value) { dropped.emplace_back(key, std::move(value)); };
    map.make(1, keep) = "one";
    map.make(2, keep) = "two";
    map.make(2, keep) += "!"; // there already: nothing goes
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(map.keys(), (std::vector<int>{1, 2}));
    map.make(3, keep) = "three";
    EXPECT_EQ(dropped, (std::vector<std::pair<int, std::string>>{{1, "one"}}));
    EXPECT_EQ(map.keys(), (std::vector<int>{2, 3}));
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(*map.find(2), "two!");
}

} // namespace
