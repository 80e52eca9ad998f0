#include "vx_core/sync/broadcast.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include "sync/sync_test_support.hpp"

namespace vx_core::sync {
namespace {

using namespace testing;
using namespace asio::experimental::awaitable_operators;
using boost::system::error_code;

TEST(Broadcast, EveryReceiverGetsEveryItem) {
    auto [tx, rx1] = broadcast::channel<int>(8);
    auto rx2 = tx.subscribe();
    auto sent = tx.send(1);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(*sent, 2u);
    ASSERT_TRUE(tx.send(2).has_value());
    EXPECT_EQ(drain_ready(rx1), (std::vector<int>{1, 2}));
    EXPECT_EQ(drain_ready(rx2), (std::vector<int>{1, 2}));
    EXPECT_EQ(rx1.try_recv().error(), TryRecvError::empty());
}

TEST(Broadcast, AFailingSenderEndsTheChannelForEveryReceiverAfterWhatWasSent) {
    auto [tx, rx1] = broadcast::channel<int>(8);
    auto rx2 = tx.subscribe();
    auto kept = tx; // another sender does not keep it open
    ASSERT_TRUE(tx.send(1).has_value());
    tx.fail("stream ended");
    kept.fail("later");
    EXPECT_FALSE(kept.send(2).has_value());
    for (auto* rx : {&rx1, &rx2}) {
        EXPECT_EQ(rx->blocking_recv().value(), 1);
        auto end = rx->blocking_recv();
        ASSERT_FALSE(end.has_value());
        EXPECT_TRUE(end.error().is_closed());
        EXPECT_EQ(rx->failure(), std::optional<std::string>("stream ended"));
    }
    // A receiver made afterwards sees the end at once.
    auto late = tx.subscribe();
    EXPECT_TRUE(late.blocking_recv().error().is_closed());
    EXPECT_EQ(late.failure(), std::optional<std::string>("stream ended"));
}

TEST(Broadcast, SendWithoutReceiversHandsValueBack) {
    auto [tx, rx] = broadcast::channel<std::string>(4);
    { auto gone = std::move(rx); }
    EXPECT_EQ(tx.receiver_count(), 0u);
    auto r = tx.send("tick");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().value, "tick");
    // A later subscriber does not see it.
    auto late = tx.subscribe();
    EXPECT_EQ(late.try_recv().error(), TryRecvError::empty());
}

TEST(Broadcast, NewReceiversStartAtTheEnd) {
    auto [tx, rx] = broadcast::channel<int>(8);
    ASSERT_TRUE(tx.send(1).has_value());
    auto subscribed = tx.subscribe();
    auto resubscribed = rx.resubscribe();
    ASSERT_TRUE(tx.send(2).has_value());
    EXPECT_EQ(drain_ready(subscribed), std::vector<int>{2});
    EXPECT_EQ(drain_ready(resubscribed), std::vector<int>{2});
    EXPECT_EQ(drain_ready(rx), (std::vector<int>{1, 2}));
}

TEST(Broadcast, CopiedReceiverStartsWhereTheOriginalStands) {
    auto [tx, rx] = broadcast::channel<int>(8);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tx.send(i).has_value());
    }
    EXPECT_EQ(rx.try_recv().value(), 0);
    auto copy = rx;
    EXPECT_EQ(drain_ready(copy), (std::vector<int>{1, 2}));
    EXPECT_EQ(drain_ready(rx), (std::vector<int>{1, 2}));
}

// A receiver that falls more than `capacity` behind learns how many items it
// missed, once, then continues from the oldest item still held.
struct LagCase {
    const char* name;
    std::size_t capacity;
    int sent;
    int read_before; // items read before falling behind
    std::uint64_t missed;
    std::vector<int> rest;
};

class BroadcastLag : public ::testing::TestWithParam<LagCase> {};

TEST_P(BroadcastLag, ReportsExactMissedCountOnceThenResumes) {
    const LagCase& c = GetParam();
    auto [tx, rx] = broadcast::channel<int>(c.capacity);
    int next = 0;
    for (; next < c.read_before; ++next) {
        ASSERT_TRUE(tx.send(next).has_value());
        ASSERT_EQ(rx.try_recv().value(), next);
    }
    for (; next < c.sent; ++next) {
        ASSERT_TRUE(tx.send(next).has_value());
    }
    if (c.missed > 0) {
        auto lag = rx.try_recv();
        ASSERT_FALSE(lag.has_value());
        EXPECT_EQ(lag.error(), TryRecvError::lagged(c.missed));
    }
    EXPECT_EQ(drain_ready(rx), c.rest);
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::empty());
}

INSTANTIATE_TEST_SUITE_P(
    Broadcast, BroadcastLag,
    ::testing::Values(LagCase{"exactly_full_no_lag", 4, 4, 0, 0, {0, 1, 2, 3}},
                      LagCase{"one_over", 4, 5, 0, 1, {1, 2, 3, 4}},
                      LagCase{"far_behind", 4, 10, 0, 6, {6, 7, 8, 9}},
                      LagCase{"after_reading_some", 3, 9, 2, 4, {6, 7, 8}},
                      LagCase{"capacity_one", 1, 5, 1, 3, {4}},
                      // The ring grows while items wait, then laps at the capacity.
                      LagCase{"grows_then_laps", 20, 50, 3, 27,
                              {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49}}),
    [](const ::testing::TestParamInfo<LagCase>& p) { return std::string(p.param.name); });

// Items wait for the slowest receiver while the ring grows under them, in
// order, however the reads interleave with the sends.
TEST(Broadcast, GrowingKeepsEveryWaitingItemInOrder) {
    auto [tx, fast] = broadcast::channel<int>(1000);
    auto slow = tx.subscribe();
    std::vector<int> fast_got;
    std::vector<int> slow_got;
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(tx.send(i).has_value());
        fast_got.push_back(fast.try_recv().value());
        if (i % 7 == 0) // the slow one reads less often than items come
            slow_got.push_back(slow.try_recv().value());
    }
    auto rest = drain_ready(slow);
    slow_got.insert(slow_got.end(), rest.begin(), rest.end());
    std::vector<int> all(300);
    for (int i = 0; i < 300; ++i)
        all[i] = i;
    EXPECT_EQ(fast_got, all);
    EXPECT_EQ(slow_got, all);
}

TEST(Broadcast, CatchingUpPassesOverWhatWasNotReadYet) {
    auto [tx, keeper] = broadcast::channel<int>(4);
    auto reader = tx.subscribe();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(tx.send(i).has_value());
    keeper.catch_up();
    EXPECT_EQ(keeper.try_recv().error(), TryRecvError::empty());
    // Caught up, it holds nothing back: more than a capacity's worth later it
    // has not lagged, and the other receiver still gets its items.
    EXPECT_EQ(drain_ready(reader), (std::vector<int>{0, 1, 2}));
    for (int i = 3; i < 10; ++i) {
        ASSERT_TRUE(tx.send(i).has_value());
        keeper.catch_up();
        ASSERT_EQ(reader.try_recv().value(), i);
    }
    ASSERT_TRUE(tx.send(10).has_value());
    EXPECT_EQ(keeper.try_recv().value(), 10);
}

// Counts the copies made of it (moves are not copies).
struct Counted {
    int value = 0;
    std::shared_ptr<int> copies = std::make_shared<int>(0);
    Counted() = default;
    explicit Counted(int v) : value(v) {}
    Counted(const Counted& other) : value(other.value), copies(other.copies) { ++*copies; }
    Counted& operator=(const Counted& other) {
        value = other.value;
        copies = other.copies;
        ++*copies;
        return *this;
    }
    Counted(Counted&&) noexcept = default;
    Counted& operator=(Counted&&) noexcept = default;
};

TEST(Broadcast, AKeeperKeepsSendsFromFailingAndHoldsNothing) {
    auto [tx, rx] = broadcast::channel<int>(4);
    auto unread = tx.subscribe();
    ASSERT_TRUE(tx.send(1).has_value());
    // A receiver with an item unread, turned into a keeper, lets it go.
    broadcast::Keeper<int> keeper(std::move(unread));
    EXPECT_EQ(tx.receiver_count(), 2u) << "the keeper counts";
    { auto gone = std::move(rx); }
    EXPECT_EQ(tx.held(), 0u);
    // Alone, it keeps sends succeeding, for nobody: nothing is held and a
    // later subscriber starts at the end as ever.
    for (int i = 0; i < 10; ++i) {
        auto sent = tx.send(i);
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(*sent, 0u);
    }
    EXPECT_EQ(tx.held(), 0u);
    auto late = tx.subscribe();
    EXPECT_EQ(late.try_recv().error(), TryRecvError::empty());
    ASSERT_TRUE(tx.send(10).has_value());
    EXPECT_EQ(late.try_recv().value(), 10);
    { auto gone = std::move(late); }
    // Without it the channel has nobody again.
    { auto gone = std::move(keeper); }
    EXPECT_EQ(tx.receiver_count(), 0u);
    auto refused = tx.send(11);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().value, 11);
}

TEST(Broadcast, BesideAKeeperTheLastReaderTakesTheItemWithoutACopy) {
    struct Case {
        const char* name;
        bool keeper; // false: the other receiver is a plain one that never reads
        int copies;
    };
    for (const Case c : {Case{"keeper", true, 0}, Case{"idle receiver", false, 1}}) {
        SCOPED_TRACE(c.name);
        auto [tx, other] = broadcast::channel<Counted>(4);
        std::optional<broadcast::Keeper<Counted>> keeper;
        if (c.keeper)
            keeper.emplace(std::move(other));
        auto reader = tx.subscribe();
        Counted item(7);
        const auto copies = item.copies;
        ASSERT_TRUE(tx.send(std::move(item)).has_value());
        auto got = reader.try_recv();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->value, 7);
        EXPECT_EQ(*copies, c.copies);
    }
}

// What a channel holds is what some receiver has yet to read.
TEST(Broadcast, HoldsWhatSomeReceiverHasYetToRead) {
    auto [tx, keeper] = broadcast::channel<int>(8);
    auto reader = tx.subscribe();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(tx.send(i).has_value());
    EXPECT_EQ(tx.held(), 3u);
    (void)drain_ready(reader);
    EXPECT_EQ(tx.held(), 3u) << "the keeper has not read them";
    keeper.catch_up();
    EXPECT_EQ(tx.held(), 0u);
    ASSERT_TRUE(tx.send(3).has_value());
    { const auto gone = std::move(keeper); }
    EXPECT_EQ(tx.held(), 1u) << "the reader has yet to read it";
    ASSERT_EQ(reader.try_recv().value(), 3);
    EXPECT_EQ(tx.held(), 0u);
}

TEST(Broadcast, AsyncReceiveReportsLag) {
    IoThreads io;
    auto [tx, rx] = broadcast::channel<int>(2);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(tx.send(i).has_value());
    }
    auto got = run(io.executor(), [&]() -> asio::awaitable<std::vector<std::expected<int, RecvError>>> {
        std::vector<std::expected<int, RecvError>> out;
        for (int i = 0; i < 3; ++i) {
            out.push_back(co_await rx.recv());
        }
        co_return out;
    });
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].error(), RecvError::lagged(3));
    EXPECT_EQ(got[1].value(), 3);
    EXPECT_EQ(got[2].value(), 4);
}

TEST(Broadcast, DroppingReceiverMidStreamReleasesItsItems) {
    auto [tx, fast] = broadcast::channel<std::shared_ptr<int>>(8);
    auto slow = tx.subscribe();
    std::vector<std::weak_ptr<int>> sent;
    for (int i = 0; i < 4; ++i) {
        auto item = std::make_shared<int>(i);
        sent.push_back(item);
        ASSERT_TRUE(tx.send(std::move(item)).has_value());
    }
    ASSERT_EQ(*slow.try_recv().value(), 0);
    ASSERT_EQ(drain_ready(fast).size(), 4u);
    EXPECT_TRUE(sent[0].expired());
    EXPECT_FALSE(sent[1].expired()) << "the slow receiver still needs it";

    { auto gone = std::move(slow); }
    for (const auto& w : sent) {
        EXPECT_TRUE(w.expired());
    }
    EXPECT_EQ(tx.receiver_count(), 1u);
}

TEST(Broadcast, ClosedAfterSendersGoneAndEverythingRead) {
    auto [tx, rx] = broadcast::channel<int>(4);
    auto copy = tx;
    ASSERT_TRUE(tx.send(1).has_value());
    { auto gone = std::move(tx); }
    ASSERT_TRUE(copy.send(2).has_value());
    { auto gone = std::move(copy); }
    EXPECT_EQ(drain_ready(rx), (std::vector<int>{1, 2}));
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::closed());
}

TEST(Broadcast, LastSenderDropWakesPendingReceivers) {
    IoThreads io;
    auto [tx, rx] = broadcast::channel<int>(4);
    auto other = tx.subscribe();
    auto a = spawn(io.executor(), [&]() -> asio::awaitable<std::expected<int, RecvError>> {
        co_return co_await rx.recv();
    });
    auto b = spawn(io.executor(), [&]() -> asio::awaitable<std::expected<int, RecvError>> {
        co_return co_await other.recv();
    });
    std::this_thread::sleep_for(5ms);
    { auto gone = std::move(tx); }
    EXPECT_EQ(get_within(a).error(), RecvError::closed());
    EXPECT_EQ(get_within(b).error(), RecvError::closed());
}

TEST(Broadcast, CancelledReceiveTakesNothing) {
    asio::io_context ctx;
    auto [tx, rx] = broadcast::channel<int>(4);
    asio::cancellation_signal signal;
    std::optional<error_code> result;
    rx.recv(asio::bind_cancellation_slot(
        signal.slot(),
        asio::bind_executor(ctx, [&](error_code ec, std::expected<int, RecvError>) { result = ec; })));
    drain(ctx);
    ASSERT_TRUE(tx.send(9).has_value()); // wakes the receive...
    signal.emit(asio::cancellation_type::terminal); // ...which is cancelled before it runs
    drain(ctx);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, asio::error::operation_aborted);
    EXPECT_EQ(rx.try_recv().value(), 9);
}

TEST(Broadcast, ReceiveRacedWithTimerKeepsItemForNextReceive) {
    IoThreads io;
    auto [tx, rx] = broadcast::channel<int>(4);
    auto got = run(asio::make_strand(io.context()), [&]() -> asio::awaitable<std::expected<int, RecvError>> {
        asio::steady_timer timer(co_await asio::this_coro::executor, 5ms);
        auto first = co_await (rx.recv() || timer.async_wait(asio::use_awaitable));
        EXPECT_EQ(first.index(), 1u);
        EXPECT_TRUE(tx.send(12).has_value());
        co_return co_await rx.recv();
    });
    EXPECT_EQ(got.value(), 12);
}

// Under load every receiver sees an increasing sequence, and what it received
// plus what it was told it missed adds up to everything sent.
TEST(Broadcast, ManyReceiversAccountForEveryItem) {
    IoThreads io(4);
    constexpr int count = 20000;
    constexpr int receivers = 4;
    auto [tx, first] = broadcast::channel<int>(16);
    std::vector<broadcast::Receiver<int>> rxs;
    rxs.push_back(std::move(first));
    for (int i = 1; i < receivers; ++i) {
        rxs.push_back(tx.subscribe());
    }

    struct Tally {
        std::uint64_t received = 0;
        std::uint64_t missed = 0;
        bool increasing = true;
    };
    std::vector<std::future<Tally>> tallies;
    for (auto& rx : rxs) {
        tallies.push_back(spawn(io.executor(), [&rx]() -> asio::awaitable<Tally> {
            Tally t;
            int last = -1;
            for (;;) {
                auto r = co_await rx.recv();
                if (r) {
                    t.increasing = t.increasing && *r > last;
                    last = *r;
                    ++t.received;
                } else if (r.error().is_lagged()) {
                    t.missed += r.error().missed;
                } else {
                    break;
                }
            }
            co_return t;
        }));
    }
    std::thread producer([tx = std::move(tx)]() mutable {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(tx.send(i).has_value());
        }
    });
    producer.join();
    for (auto& f : tallies) {
        Tally t = get_within(f);
        EXPECT_TRUE(t.increasing);
        EXPECT_EQ(t.received + t.missed, static_cast<std::uint64_t>(count));
    }
}

// A watching reader reads from its callback: under the channel's lock that
// would deadlock, and a send from there would too.
TEST(Broadcast, AWatchIsCalledAfterEachSendAndOnceAtTheEndOutsideTheLock) {
    auto [tx, rx] = broadcast::channel<int>(8);
    auto echo = tx.subscribe();
    std::optional<broadcast::Sender<int>> sender(std::move(tx));
    std::vector<int> read;
    int ends = 0;
    auto watch = rx.watch([&] {
        for (;;) {
            auto item = rx.try_recv();
            if (item) {
                read.push_back(*item);
                if (*item == 1) {
                    ASSERT_TRUE(sender->send(10).has_value()); // from within a send's call
                }
                continue;
            }
            ends += item.error() == TryRecvError::closed() ? 1 : 0;
            return;
        }
    });
    ASSERT_TRUE(sender->send(1).has_value());
    ASSERT_TRUE(sender->send(2).has_value());
    EXPECT_EQ(read, (std::vector<int>{1, 10, 2}));
    EXPECT_EQ(drain_ready(echo), (std::vector<int>{1, 10, 2})) << "other receivers as before";
    sender.reset();
    EXPECT_EQ(ends, 1);
    { auto more = echo; } // nothing left to call
    EXPECT_EQ(ends, 1);
}

TEST(Broadcast, AFailureEndsAWatchAndAWatchOfAnEndedChannelIsCalledAtOnce) {
    auto [tx, rx] = broadcast::channel<int>(8);
    int calls = 0;
    auto watch = rx.watch([&] { ++calls; });
    tx.fail("gone");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(tx.send(1).has_value());
    EXPECT_EQ(calls, 1);
    int late = 0;
    auto after = rx.watch([&] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(Broadcast, AnUnwatchedReceiverIsNoLongerCalledAndOthersStillAre) {
    auto [tx, rx] = broadcast::channel<int>(8);
    auto other = tx.subscribe();
    int first = 0;
    int second = 0;
    auto one = rx.watch([&] { ++first; });
    auto two = other.watch([&] { ++second; });
    ASSERT_TRUE(tx.send(1).has_value());
    rx.unwatch(one);
    ASSERT_TRUE(tx.send(2).has_value());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(one.use_count(), 1) << "the channel let go of it";
    EXPECT_EQ(drain_ready(rx), (std::vector<int>{1, 2}));
}

bool never_here(const asio::any_io_executor&) noexcept { return false; }

std::string said(const std::expected<int, RecvError>& item) {
    return item ? "got " + std::to_string(*item) : "failed " + to_string(item.error());
}

// A receive parked on a context of its own, writing down what it got.
struct Parked {
    explicit Parked(sync::detail::resume_test here) {
        rx.recv_in_sender(here, asio::bind_executor(ctx, [this](error_code ec, std::expected<int, RecvError> item) {
                              order.push_back(ec ? ec.message() : said(item));
                          }));
        drain(ctx);
    }
    // From a handler of the context.
    template <typename F>
    void run_there(F f) {
        asio::post(ctx, std::move(f));
        drain(ctx);
    }

    asio::io_context ctx; // outlives the channel
    std::pair<broadcast::Sender<int>, broadcast::Receiver<int>> channel = broadcast::channel<int>(4);
    broadcast::Sender<int>& tx = channel.first;
    broadcast::Receiver<int>& rx = channel.second;
    std::vector<std::string> order;
};

// A waiter resumes inside a send made where its executor runs, and only
// there; a send from elsewhere, or a plain recv, completes from the queue.
TEST(BroadcastInSender, AnItemSentWhereTheWaiterRunsResumesItInsideTheSend) {
    const struct {
        const char* name;
        sync::detail::resume_test here;
        std::vector<std::string> order;
    } cases[] = {
        {"where it runs", &running_now, {"before", "got 1", "after"}},
        {"a test that does not hold", &never_here, {"before", "after", "got 1"}},
        {"no test: as recv", nullptr, {"before", "after", "got 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parked parked(c.here);
        parked.run_there([&] {
            parked.order.push_back("before");
            EXPECT_EQ(parked.tx.send(1).value(), 1u);
            parked.order.push_back("after");
        });
        EXPECT_EQ(parked.order, c.order);
    }

    Parked parked(&running_now);
    ASSERT_TRUE(parked.tx.send(2).has_value()) << "from a thread not running the waiter's executor";
    EXPECT_TRUE(parked.order.empty());
    drain(parked.ctx);
    EXPECT_EQ(parked.order, (std::vector<std::string>{"got 2"}));
}

// The end of the channel and a cancellation complete from the queue, even
// when they come from where the waiter runs; the cancelled receive took
// nothing.
TEST(BroadcastInSender, TheEndAndACancellationAreNotResumedInsideTheCall) {
    {
        Parked parked(&running_now);
        parked.run_there([&] {
            parked.tx.fail("venue gone");
            parked.order.push_back("failed it");
        });
        EXPECT_EQ(parked.order, (std::vector<std::string>{"failed it", "failed " + to_string(RecvError::closed())}));
        EXPECT_EQ(parked.rx.failure(), std::optional<std::string>("venue gone"));
    }
    asio::io_context ctx;
    auto [tx, rx] = broadcast::channel<int>(4);
    asio::cancellation_signal signal;
    std::vector<std::string> order;
    rx.recv_in_sender(&running_now,
                      asio::bind_cancellation_slot(
                          signal.slot(), asio::bind_executor(ctx, [&](error_code ec, std::expected<int, RecvError>) {
                              order.push_back(ec == asio::error::operation_aborted ? "aborted" : ec.message());
                          })));
    drain(ctx);
    asio::post(ctx, [&] {
        signal.emit(asio::cancellation_type::terminal);
        order.push_back("cancelled it");
    });
    drain(ctx);
    EXPECT_EQ(order, (std::vector<std::string>{"cancelled it", "aborted"}));
    ASSERT_TRUE(tx.send(3).has_value());
    EXPECT_EQ(rx.try_recv().value(), 3);
}

// A task looping on the receive gets every item in order when one call
// sends several: the first inside the send, the rest from the queue (its
// next receive starts from there). Resumptions nest only so deep: a waiter
// woken at that depth is posted, so no chain of them grows the stack.
TEST(BroadcastInSender, ALoopGetsEveryItemInOrderAndResumptionsNestOnlySoDeep) {
    asio::io_context ctx;
    constexpr int kLoops = sync::detail::kResumeDepth + 1;
    std::vector<std::pair<broadcast::Sender<int>, broadcast::Receiver<int>>> channels;
    for (int i = 0; i < kLoops; ++i)
        channels.push_back(broadcast::channel<int>(8));
    std::vector<std::string> order;
    // Loop i hands each item on, times ten, to loop i + 1.
    auto loop = [&](int i) -> asio::awaitable<void> {
        for (;;) {
            auto item = co_await channels[i].second.recv_in_sender(&running_now);
            if (!item)
                co_return;
            order.push_back(std::to_string(i) + " " + said(item));
            if (i + 1 < kLoops) {
                EXPECT_TRUE(channels[i + 1].first.send(*item * 10).has_value());
            }
        }
    };
    for (int i = 0; i < kLoops; ++i)
        asio::co_spawn(ctx, loop(i), asio::detached);
    drain(ctx);
    asio::post(ctx, [&] {
        for (int item = 1; item <= 3; ++item)
            EXPECT_TRUE(channels[0].first.send(item).has_value());
        order.push_back("sent");
    });
    drain(ctx);
    ASSERT_EQ(order.size(), 3u * kLoops + 1);
    // The first item down the chain as deep as resumptions go, within the send.
    std::vector<std::string> within;
    for (int i = 0, item = 1; i < sync::detail::kResumeDepth; ++i, item *= 10)
        within.push_back(std::to_string(i) + " got " + std::to_string(item));
    within.push_back("sent");
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(within.size())),
              within);
    for (int i = 0, scale = 1; i < kLoops; ++i, scale *= 10) {
        SCOPED_TRACE(i);
        std::vector<std::string> own;
        for (const auto& line : order)
            if (line.starts_with(std::to_string(i) + " "))
                own.push_back(line);
        std::vector<std::string> expected;
        for (int item = 1; item <= 3; ++item)
            expected.push_back(std::to_string(i) + " got " + std::to_string(item * scale));
        EXPECT_EQ(own, expected);
    }
}
} // namespace
} // namespace vx_core::sync
