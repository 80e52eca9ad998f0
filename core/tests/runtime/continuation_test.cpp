#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include "vx_core/runtime/continuation.hpp"
#include "vx_core/runtime/engine.hpp"

namespace {

namespace asio = boost::asio;
using vx_core::runtime::continuing_strand;

// Over the engine's executor and over any other one, the strand keeps every
// submission a continuation, even where a fork is asked for (asio::post).
TEST(ContinuingStrand, KeepsEverySubmissionAContinuation) {
    asio::io_context context;
    asio::thread_pool pool(1);
    const asio::any_io_executor bases[] = {vx_core::runtime::executor(), context.get_executor(),
                                           pool.get_executor(), vx_core::runtime::lane_executor()};
    for (const auto& base : bases) {
        const auto strand = continuing_strand(base);
        const auto forked = asio::prefer(strand, asio::execution::relationship.fork);
        EXPECT_EQ(asio::query(forked, asio::execution::relationship), asio::execution::relationship.continuation);
        EXPECT_EQ(asio::query(strand, asio::execution::relationship), asio::execution::relationship.continuation);
        EXPECT_EQ(&asio::query(strand, asio::execution::context), &asio::query(base, asio::execution::context));
    }
}

// A lane runs one thing at a time already: its executor serves as it is, and
// what is posted runs on the lane's thread.
TEST(ContinuingStrand, OverALaneIsTheLaneItself) {
    const auto lane = vx_core::runtime::lane_executor();
    const auto serial = continuing_strand(lane);
    EXPECT_TRUE(vx_core::runtime::is_lane(serial));
    EXPECT_FALSE(vx_core::runtime::is_lane(continuing_strand(vx_core::runtime::executor())));
    const bool on_lane = asio::post(serial, asio::use_future([] { return vx_core::runtime::on_lane_thread(); })).get();
    EXPECT_TRUE(on_lane);
}

// What is posted to it from several threads runs one at a time, in the
// order of each poster, on the engine's workers.
TEST(ContinuingStrand, RunsPostsOneAtATime) {
    const auto strand = continuing_strand(vx_core::runtime::executor());
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> order[2];
    constexpr int kEach = 2'000;
    std::vector<std::thread> posters;
    for (int poster = 0; poster < 2; ++poster)
        posters.emplace_back([&, poster] {
            for (int i = 0; i < kEach; ++i)
                asio::post(strand, [&, poster, i] {
                    if (inside.fetch_add(1) != 0)
                        overlapped = true;
                    if (!vx_core::runtime::on_engine_thread())
                        overlapped = true;
                    order[poster].push_back(i);
                    inside.fetch_sub(1);
                });
        });
    for (auto& poster : posters)
        poster.join();
    asio::post(strand, asio::use_future).get();
    EXPECT_FALSE(overlapped);
    for (const auto& seen : order) {
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
    }
}

} // namespace
