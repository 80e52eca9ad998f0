/*
 * Exercises the pooled allocator both directly and through coroutine frames, posted functions,
 * channel waits and header fields. The usual pattern is a first pass that fills the calling
 * thread's free lists and an identical second pass that must be served from them, judged by the
 * change in the pool's counters. Tests running on the same thread share those lists, so they
 * compare counts before and after instead of expecting absolute values. Where an exact kept total
 * matters, the work runs on a new thread, whose lists start empty.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/fields.hpp>

#include "vx_core/runtime/frame_pool.hpp"
#include "vx_core/runtime/pool_allocator.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace asio = boost::asio;
namespace frame_pool = vx_core::runtime::frame_pool;

namespace {

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in a test body,
// ahead of any work. The caller supplies the closing semicolon.
#define SKIP_UNLESS_POOLING()                                                                                       \
    if (!frame_pool::pooling())                                                                                     \
    GTEST_SKIP() << "freed blocks are not kept in this build"

// A coroutine whose frame is larger than Asio would ever keep itself.
asio::awaitable<int> large_frame(int seed) {
    // The array is written before the suspension and read after it, so it has to live in the
    // coroutine frame and not on the stack.
    std::array<char, 2000> scratch{};
    scratch[seed % scratch.size()] = static_cast<char>(seed);
    co_await asio::post(asio::use_awaitable);
    co_return scratch[seed % scratch.size()] + static_cast<int>(scratch.size());
}

// chain(3) nests four frames of its own above large_frame(7). Each level but the last adds one,
// giving 3 + 7 + 2000 = 2010.
asio::awaitable<int> chain(int depth) {
    if (depth == 0)
        co_return co_await large_frame(depth + 7);
    co_return 1 + co_await chain(depth - 1);
}

int run_chain(asio::io_context& io) {
    int answer = 0;
    // The assertion returns from this handler only, so a failed coroutine leaves answer at 0 and
    // the caller's comparison reports it.
    asio::co_spawn(io, chain(3), [&](std::exception_ptr error, int value) {
        ASSERT_FALSE(error);
        answer = value;
    });
    // A context that has run out of work stays stopped, and without this a second run() on it
    // would return at once.
    io.restart();
    io.run();
    return answer;
}

TEST(FramePool, ALargeCoroutineFrameIsReusedOnItsThread) {
    SKIP_UNLESS_POOLING();
    asio::io_context io;
    ASSERT_EQ(run_chain(io), 3 + 7 + 2000);
    const auto before = frame_pool::counts();
    ASSERT_EQ(run_chain(io), 3 + 7 + 2000);
    const auto after = frame_pool::counts();
    // The warm-up run left blocks of all the needed sizes behind, so the same chain must not go to
    // the system allocator again.
    EXPECT_EQ(after.fresh, before.fresh);
    // Five frames, the spawn's own and the posts' functions at least.
    EXPECT_GE(after.reused - before.reused, 5u);
}

TEST(FramePool, AFunctionPostedThroughAnErasedExecutorIsReused) {
    SKIP_UNLESS_POOLING();
    asio::io_context io;
    // As the engine's executors are held.
    const asio::any_io_executor executor = io.get_executor();
    std::array<char, 1500> payload{};
    payload[3] = 'x';
    char seen = 0;
    for (int round = 0; round < 2; ++round) {
        const auto before = frame_pool::counts();
        // Capturing the payload by value makes the posted function itself over 1500 bytes, which
        // is the block being tracked.
        asio::post(executor, [payload, &seen] { seen = payload[3]; });
        io.restart();
        io.run();
        if (round == 1) {
            EXPECT_EQ(frame_pool::counts().fresh, before.fresh);
            EXPECT_GT(frame_pool::counts().reused, before.reused);
        }
    }
    EXPECT_EQ(seen, 'x');
}

TEST(FramePool, AChannelsWaitTakesItsBlockFromTheLists) {
    SKIP_UNLESS_POOLING();
    asio::io_context io;
    auto [tx, rx] = vx_core::sync::mpsc::channel<int>(4);
    // A handler this large makes the wait's block the only large one here.
    std::array<char, 1500> payload{};
    int got = 0;
    for (int round = 0; round < 2; ++round) {
        payload[7] = static_cast<char>(round);
        const auto before = frame_pool::counts();
        rx.recv(asio::bind_executor(io, [&got, payload](boost::system::error_code, std::optional<int> value) {
            // An empty value would give -1 or 0 over the two rounds, never the expected 10 or 11.
            got = value.value_or(-1) + payload[7];
        }));
        const auto waiting = frame_pool::counts();
        io.restart();
        // poll() runs only what is ready and returns, whereas run() could block on the pending
        // receive.
        io.poll(); // parked: nothing queued yet
        ASSERT_TRUE(tx.try_send(10).has_value());
        io.restart();
        io.run();
        EXPECT_EQ(got, 10 + round);
        if (round == 1) {
            // The first round's wait block, freed into the lists, served this one.
            ASSERT_LE(waiting.kept, before.kept);
            EXPECT_GE(before.kept - waiting.kept, payload.size());
            EXPECT_EQ(waiting.fresh, before.fresh);
        }
    }
}

TEST(FramePool, AMessagesHeaderFieldsAreReusedThroughTheAllocator) {
    SKIP_UNLESS_POOLING();
    using Fields = boost::beast::http::basic_fields<frame_pool::Allocator<char>>;
    const std::string signature(64, 'f');
    for (int round = 0; round < 2; ++round) {
        const auto before = frame_pool::counts();
        {
            // The inner scope destroys the fields before the second count, returning their blocks
            // in time for the next round.
            Fields fields;
            fields.set(boost::beast::http::field::host, "api.example.com");
            fields.insert("X-Signature", signature);
            fields.insert("X-Timestamp", "1700000000000");
            ASSERT_EQ(fields["X-Signature"], signature);
        }
        const auto after = frame_pool::counts();
        if (round == 1) {
            EXPECT_EQ(after.fresh, before.fresh);
            EXPECT_GE(after.reused - before.reused, 3u);
        } else {
            // Through the lists at all: fresh, or listed by an earlier test.
            EXPECT_GE(after.fresh + after.reused - before.fresh - before.reused, 3u);
        }
    }
}

TEST(FramePool, AnAllocatorRefusesACountWhoseBytesOverflow) {
    frame_pool::Allocator<std::uint64_t> allocator;
    // With a 64-bit size_t the count is 2^62 - 1, and eight bytes each exceeds the range. Plain
    // exhaustion throws the base class std::bad_alloc, which would not satisfy this check.
    EXPECT_THROW((void)allocator.allocate(std::numeric_limits<std::size_t>::max() / 4), std::bad_array_new_length);
}

TEST(FramePool, ABlockServesTheSizesOfItsClassOnly) {
    SKIP_UNLESS_POOLING();
    struct Case {
        std::size_t freed;
        std::size_t asked;
        bool same;
    };
    // Classes step by 64 bytes and sizes round up: 1020 and 1024 share the 1024 class, while 1021
    // and 1088 fall on either side of its edge.
    const Case cases[] = {
        {1, 64, true},     {64, 1, true},      {64, 65, false},      {65, 128, true},
        {1020, 1024, true}, {1021, 1088, false}, {1025, 1088, true}, {4096, 4033, true},
    };
    for (const auto& c : cases) {
        void* block = frame_pool::allocate(c.freed, alignof(std::max_align_t));
        std::memset(block, 0xab, c.freed);
        frame_pool::deallocate(block, c.freed);
        void* again = frame_pool::allocate(c.asked, alignof(std::max_align_t));
        // The whole class is usable whoever freed the block.
        std::memset(again, 0xcd, c.asked);
        // Earlier tests may have left other blocks in the same class, so equality also relies on
        // the latest freed block being handed out first.
        EXPECT_EQ(again == block, c.same) << c.freed << " then " << c.asked;
        frame_pool::deallocate(again, c.asked);
    }
}

TEST(FramePool, BlocksOverTheLargestClassGoBackToMalloc) {
    SKIP_UNLESS_POOLING();
    // Only kept is compared, since an oversized block must leave the lists as they were.
    const auto before = frame_pool::counts();
    void* block = frame_pool::allocate(frame_pool::kLargest + 1, alignof(std::max_align_t));
    std::memset(block, 1, frame_pool::kLargest + 1);
    frame_pool::deallocate(block, frame_pool::kLargest + 1);
    EXPECT_EQ(frame_pool::counts().kept, before.kept);
}

TEST(FramePool, AThreadKeepsABoundedNumberOfEachClass) {
    SKIP_UNLESS_POOLING();
    std::thread([] {
        constexpr std::size_t size = 700; // class of 704 bytes
        std::vector<void*> blocks;
        // All blocks are taken before any is freed; alternating the two would cycle one block and
        // never reach the limit.
        for (std::size_t i = 0; i < frame_pool::kKeptPerClass + 5; ++i)
            blocks.push_back(frame_pool::allocate(size, alignof(std::max_align_t)));
        for (void* block : blocks)
            frame_pool::deallocate(block, size);
        // The five surplus blocks must not be counted.
        EXPECT_EQ(frame_pool::counts().kept, frame_pool::kKeptPerClass * 704);
    }).join();
}

TEST(FramePool, AWiderAlignmentIsHonoured) {
    // Listed blocks are aligned as malloc aligns; a wider ask must not get one.
    std::vector<void*> listed;
    for (int i = 0; i < 8; ++i)
        listed.push_back(frame_pool::allocate(200, alignof(std::max_align_t)));
    for (void* block : listed)
        frame_pool::deallocate(block, 200);
    // There is no skip here because alignment has to hold whether or not blocks are kept. Several
    // listed blocks make it unlikely that a wrongly reused one is aligned by chance.
    for (const std::size_t align : {32u, 64u, 128u}) {
        void* block = frame_pool::allocate(200, align);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % align, 0u) << align;
        std::memset(block, 2, 200);
        // Freeing passes the size alone, so a widely aligned block must be releasable without its
        // alignment being known.
        frame_pool::deallocate(block, 200);
    }
}

TEST(FramePool, ABlockFreedOnAnotherThreadServesThatThread) {
    SKIP_UNLESS_POOLING();
    void* block = frame_pool::allocate(300, alignof(std::max_align_t));
    std::thread([block] {
        // The block joins the list of the thread that frees it, not of the one that allocated it,
        // so the next request here gets it back.
        frame_pool::deallocate(block, 300);
        void* again = frame_pool::allocate(300, alignof(std::max_align_t));
        EXPECT_EQ(again, block);
        frame_pool::deallocate(again, 300);
    }).join();
}

// A thread-local object that ends after the thread's lists were freed (it was
// made before them) and frees a block then.
std::atomic<std::size_t> kept_at_end{~std::size_t{0}};
struct LateFree {
    void* block = nullptr;
    ~LateFree() {
        frame_pool::deallocate(block, 500);
        kept_at_end = frame_pool::counts().kept;
    }
};

TEST(FramePool, ABlockFreedAfterItsThreadsListsEndedGoesBackToMalloc) {
    SKIP_UNLESS_POOLING();
    std::thread([] {
        // Thread-locals are destroyed in reverse order of construction, so being first here makes
        // this one outlive the lists.
        static thread_local LateFree late;
        late.block = frame_pool::allocate(500, alignof(std::max_align_t));
        // Something freed now makes the thread's lists, after `late`.
        frame_pool::deallocate(frame_pool::allocate(100, alignof(std::max_align_t)), 100);
        // The 100-byte block counts as its 128-byte class; the 500-byte one is still held by late.
        EXPECT_EQ(frame_pool::counts().kept, 128u);
    }).join();
    // join() returns after the thread's thread-local destructors have finished, so the stored
    // count is final. A block put back on a list would have shown as 512.
    EXPECT_EQ(kept_at_end.load(), 0u);
}

} // namespace
