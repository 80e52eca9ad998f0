#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "zorvane/trader/trader_state.hpp"
#include "zorvane/utils/insertion_ordered_map.hpp"

namespace {

using vx_core::domain::exchanges::entities::order::ClientOrderId;
using vx_core::domain::exchanges::entities::order::ExchangeOrderId;
using zorvane::utils::InsertionOrderedMap;

template <typename Map>
std::vector<std::string> keys_of(const Map& map) {
    std::vector<std::string> out;
    for (const auto& [key, _] : map)
        out.push_back(key);
    return out;
}

TEST(InsertionOrderedMap, IteratesInInsertionOrderThroughAssignsAndErases) {
    InsertionOrderedMap<std::string, int> map;
    map.insert_or_assign("c", 1);
    map.insert_or_assign("a", 2);
    map.insert_or_assign("b", 3);
    map.insert_or_assign("c", 4); // keeps its place
    EXPECT_EQ(keys_of(map), (std::vector<std::string>{"c", "a", "b"}));
    ASSERT_NE(map.find("c"), nullptr);
    EXPECT_EQ(*map.find("c"), 4);

    EXPECT_TRUE(map.erase("c"));
    EXPECT_FALSE(map.erase("c"));
    // The index follows the entries that moved up.
    ASSERT_NE(map.find("b"), nullptr);
    EXPECT_EQ(*map.find("b"), 3);
    EXPECT_EQ(map.erase_if([](const std::string&, int value) { return value == 2; }), 1u);
    EXPECT_EQ(keys_of(map), (std::vector<std::string>{"b"}));
    EXPECT_EQ(*map.find("b"), 3);
}

TEST(InsertionOrderedMap, OrderMetadataIsFoundByAnIdsTextAsByTheId) {
    zorvane::trader::OrderMetadata metadata;
    const std::string first = "1a2b3c4d1700000000000Ab3dE5f";
    const std::string second = "1a2b3c4d1700000000001Zz9yX8w";
    metadata.insert_or_assign(ClientOrderId(first), {"entry", ExchangeOrderId{"x-1"}});
    metadata.insert_or_assign(ClientOrderId(second), {"exit", ExchangeOrderId{"x-2"}});

    for (const auto& [text, id] : {std::pair{first, "entry"}, std::pair{second, "exit"}}) {
        SCOPED_TRACE(text);
        const auto* by_text = metadata.find(std::string_view(text));
        const auto* by_id = metadata.find(ClientOrderId(text));
        ASSERT_NE(by_text, nullptr);
        EXPECT_EQ(by_text, by_id);
        EXPECT_EQ(by_text->first, id);
        EXPECT_TRUE(metadata.contains(std::string_view(text)));
    }
    // A prefix, a longer text and the empty text are other ids.
    const std::string longer = first + "x";
    for (const std::string_view other : {std::string_view(first).substr(0, 10), std::string_view(longer),
                                         std::string_view()}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(metadata.find(other), nullptr);
        EXPECT_FALSE(metadata.contains(other));
    }
    const auto& constant = metadata;
    ASSERT_NE(constant.find(std::string_view(second)), nullptr);
    EXPECT_EQ(constant.find(std::string_view(second))->second.value, "x-2");
}

} // namespace
