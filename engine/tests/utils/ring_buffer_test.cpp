#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zorvane/utils/ring_buffer.hpp"

namespace zorvane::utils::ring_buffer {
namespace {

TEST(RingBuffer, KeepsTheMostRecentValuesOldestFirst) {
    struct Case {
        const char* name;
        std::size_t capacity;
        std::vector<int> pushed;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {"empty", 3, {}, {}},
        {"not yet full drops nothing", 3, {1, 2}, {1, 2}},
        {"exactly full", 3, {1, 2, 3}, {1, 2, 3}},
        {"overfull drops the oldest", 3, {1, 2, 3, 4, 5}, {3, 4, 5}},
        {"wraps more than once", 3, {1, 2, 3, 4, 5, 6, 7, 8}, {6, 7, 8}},
        {"capacity one keeps the last", 1, {1, 2, 3}, {3}},
        {"capacity zero keeps everything", 0, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RingBuffer<int> ring(c.capacity);
        for (const int v : c.pushed)
            ring.push(v);
        EXPECT_EQ(ring.size(), c.kept.size());
        EXPECT_EQ(ring.capacity(), c.capacity);
        EXPECT_EQ(std::vector<int>(ring.begin(), ring.end()), c.kept);
        EXPECT_EQ(ring.to_vector(), c.kept);
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(ring[i], c.kept[i]);
        if (!c.kept.empty()) {
            EXPECT_EQ(ring.front(), c.kept.front());
            EXPECT_EQ(ring.back(), c.kept.back());
        }
        EXPECT_EQ(ring.take(), c.kept);
        EXPECT_TRUE(ring.empty());
    }
}

TEST(RingBuffer, IteratorsStepBothWays) {
    RingBuffer<int> ring(4);
    for (int v = 1; v <= 6; ++v)
        ring.push(v);
    auto it = ring.end();
    --it;
    EXPECT_EQ(*it, 6);
    it -= 2;
    EXPECT_EQ(*it, 4);
    EXPECT_EQ(ring.begin()[1], 4);
    EXPECT_EQ(ring.end() - ring.begin(), 4);
    EXPECT_LT(ring.begin(), ring.end());
}

TEST(RingBuffer, OwnsMoveOnlyValues) {
    RingBuffer<std::unique_ptr<int>> ring(2);
    for (int v = 1; v <= 3; ++v)
        ring.push(std::make_unique<int>(v));
    auto values = ring.take();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(*values[0], 2);
    EXPECT_EQ(*values[1], 3);
}

TEST(RingBuffer, PushingAfterTakeStartsOver) {
    RingBuffer<std::string> ring(2);
    ring.push("a");
    ring.push("b");
    ring.push("c");
    ring.take();
    ring.push("d");
    ring.push("e");
    ring.push("f");
    EXPECT_EQ(ring.to_vector(), (std::vector<std::string>{"e", "f"}));
}

// A reader that remembers (serial, pushed) knows exactly which values are new.
TEST(RingBuffer, SerialAndPushCountTellAReaderWhatIsNew) {
    RingBuffer<int> ring(3);
    const auto serial = ring.serial();
    for (int v : {1, 2, 3, 4})
        ring.push(v);
    EXPECT_EQ(ring.pushed(), 4u);
    EXPECT_EQ(ring.serial(), serial);

    RingBuffer<int> copy(ring);
    EXPECT_NE(copy.serial(), ring.serial()); // another ring, whose pushes are its own
    EXPECT_EQ(copy.pushed(), 4u);
    RingBuffer<int> assigned(1);
    assigned = ring;
    EXPECT_NE(assigned.serial(), ring.serial());

    RingBuffer<int> moved(std::move(copy));
    EXPECT_EQ(moved.to_vector(), (std::vector<int>{2, 3, 4}));

    ring.take(); // not a push: readers must start over
    EXPECT_NE(ring.serial(), serial);
}

TEST(RingBuffer, DebugText) {
    RingBuffer<std::string> ring(2);
    ring.push("a");
    ring.push("b");
    ring.push("c");
    EXPECT_EQ(debug_string(ring), "RingBuffer { buffer: [\"b\", \"c\"], capacity: 2 }");
    EXPECT_EQ(debug_string(RingBuffer<int>(5)), "RingBuffer { buffer: [], capacity: 5 }");
}

} // namespace
} // namespace zorvane::utils::ring_buffer
