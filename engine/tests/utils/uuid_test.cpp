#include <set>
#include <string>

#include <gtest/gtest.h>

#include "vx_core/testing/forked.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::utils {
namespace {

TEST(Uuid, VersionFourTextAndNoRepeats) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = uuid_text(new_uuid_v4());
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        EXPECT_TRUE(seen.insert(text).second) << text;
    }
}

TEST(Uuid, AForkedChildDoesNotRepeatItsParentsIds) {
    // The generator is seeded before the fork: a child that kept its state
    // would make the parent's next id.
    (void)new_uuid_v4();
    const std::string in_child = vx_core::testing::made_in_forked_child([] { return uuid_text(new_uuid_v4()); });
    const std::string in_parent = uuid_text(new_uuid_v4());
    ASSERT_EQ(in_child.size(), 36u) << in_child;
    EXPECT_NE(in_child, in_parent);
}

} // namespace
} // namespace zorvane::utils
