#include "vx_core/sync/mpsc.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include "sync/sync_test_support.hpp"

namespace vx_core::sync {
namespace {

using namespace testing;
using namespace asio::experimental::awaitable_operators;
using boost::system::error_code;

using SendResult = std::expected<void, SendError<int>>;

// Records the completion of a callback-style operation.
template <typename R>
struct Completion {
    std::optional<std::pair<error_code, R>> result;

    auto handler(asio::io_context& ctx, asio::cancellation_signal& signal) {
        auto record = [this](error_code ec, R r) { result.emplace(ec, std::move(r)); };
        return asio::bind_cancellation_slot(signal.slot(), asio::bind_executor(ctx, record));
    }
};

TEST(Mpsc, BoundedKeepsOrderAndReportsFullWithValue) {
    auto [tx, rx] = mpsc::channel<int>(2);
    ASSERT_TRUE(tx.try_send(1).has_value());
    ASSERT_TRUE(tx.try_send(2).has_value());
    auto full = tx.try_send(3);
    ASSERT_FALSE(full.has_value());
    EXPECT_TRUE(full.error().is_full());
    EXPECT_EQ(full.error().value, 3);
    EXPECT_EQ(tx.size(), 2u) << "what the receiver has yet to take";
    EXPECT_EQ(rx.try_recv().value(), 1);
    EXPECT_EQ(tx.size(), 1u);
    ASSERT_TRUE(tx.try_send(3).has_value());
    EXPECT_EQ(rx.try_recv().value(), 2);
    EXPECT_EQ(rx.try_recv().value(), 3);
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::empty());
}

TEST(Mpsc, AFailingSenderEndsTheChannelAfterWhatWasQueuedAndSaysWhy) {
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    auto other = tx;
    ASSERT_TRUE(tx.send(1).has_value());
    EXPECT_FALSE(rx.failure().has_value());
    tx.fail("the venue kept refusing");
    other.fail("a later reason"); // the first one stays
    EXPECT_TRUE(other.is_closed());
    EXPECT_FALSE(other.send(2).has_value());
    // A waiting receive wakes: the queued item first, then the end.
    EXPECT_EQ(rx.blocking_recv(), std::optional<int>(1));
    EXPECT_EQ(rx.blocking_recv(), std::nullopt);
    EXPECT_EQ(rx.failure(), std::optional<std::string>("the venue kept refusing"));
}

TEST(Mpsc, SendWaitsForRoomAndResumesWhenReceiverReads) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::channel<int>(1);
    ASSERT_TRUE(tx.try_send(1).has_value());
    Completion<SendResult> send;
    asio::cancellation_signal unused;
    tx.send(2, send.handler(ctx, unused));
    drain(ctx);
    EXPECT_FALSE(send.result);
    // Earlier sends are still waiting, so a try_send may not jump the line.
    EXPECT_TRUE(tx.try_send(3).error().is_full());

    EXPECT_EQ(rx.try_recv().value(), 1);
    drain(ctx);
    ASSERT_TRUE(send.result);
    EXPECT_FALSE(send.result->first);
    EXPECT_TRUE(send.result->second.has_value());
    EXPECT_EQ(rx.try_recv().value(), 2);
}

TEST(Mpsc, ReceiverCloseFailsSendersAndLetsQueueDrain) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::channel<int>(1);
    ASSERT_TRUE(tx.try_send(1).has_value());
    Completion<SendResult> pending;
    asio::cancellation_signal unused;
    tx.send(2, pending.handler(ctx, unused));
    drain(ctx);
    ASSERT_FALSE(pending.result);

    rx.close();
    drain(ctx);
    ASSERT_TRUE(pending.result);
    EXPECT_FALSE(pending.result->first);
    ASSERT_FALSE(pending.result->second.has_value());
    EXPECT_EQ(pending.result->second.error().value, 2);

    EXPECT_TRUE(tx.is_closed());
    auto late = tx.try_send(3);
    ASSERT_FALSE(late.has_value());
    EXPECT_TRUE(late.error().is_closed());
    EXPECT_EQ(late.error().value, 3);

    EXPECT_EQ(rx.try_recv().value(), 1);
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::closed());
}

TEST(Mpsc, ReceiverDropFreesQueuedItemsAndWakesSenders) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::channel<std::shared_ptr<int>>(1);
    auto queued = std::make_shared<int>(1);
    std::weak_ptr<int> watch = queued;
    ASSERT_TRUE(tx.try_send(std::move(queued)).has_value());

    std::optional<std::pair<error_code, std::expected<void, SendError<std::shared_ptr<int>>>>> result;
    tx.send(std::make_shared<int>(2),
            asio::bind_executor(ctx, [&](error_code ec, auto r) { result.emplace(ec, std::move(r)); }));
    drain(ctx);
    ASSERT_FALSE(result);

    { auto gone = std::move(rx); }
    EXPECT_TRUE(watch.expired());
    drain(ctx);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->second.has_value());
    EXPECT_EQ(*result->second.error().value, 2);
}

TEST(Mpsc, ClosedCompletesWhenTheReceiverGoesAndNotBefore) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    int completions = 0;
    error_code seen = asio::error::would_block;
    tx.closed(asio::bind_executor(ctx, [&](error_code ec) {
        ++completions;
        seen = ec;
    }));
    ASSERT_TRUE(tx.send(1).has_value()); // items flowing do not complete it
    drain(ctx);
    EXPECT_EQ(completions, 0);

    { auto gone = std::move(rx); }
    drain(ctx);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(seen);

    // Asked again after the end: at once.
    tx.closed(asio::bind_executor(ctx, [&](error_code) { ++completions; }));
    drain(ctx);
    EXPECT_EQ(completions, 2);
}

TEST(Mpsc, ClosedCanBeCancelledWithoutTouchingTheChannel) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    asio::cancellation_signal signal;
    std::optional<error_code> seen;
    tx.closed(asio::bind_cancellation_slot(signal.slot(), asio::bind_executor(ctx, [&](error_code ec) { seen = ec; })));
    drain(ctx);
    signal.emit(asio::cancellation_type::terminal);
    drain(ctx);
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, asio::error::operation_aborted);
    ASSERT_TRUE(tx.send(7).has_value());
    EXPECT_EQ(rx.try_recv().value(), 7);
}

// A bounded sender's closed() waits beside parked sends without taking the
// slots that freed room hands to them.
TEST(Mpsc, BoundedClosedNeitherTakesSlotsNorMissesTheEnd) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::channel<int>(1);
    auto watcher = tx;
    int closed_seen = 0;
    watcher.closed(asio::bind_executor(ctx, [&](error_code) { ++closed_seen; }));
    ASSERT_TRUE(tx.try_send(1).has_value());
    bool sent = false;
    tx.send(2, asio::bind_executor(ctx, [&](error_code ec, auto result) { sent = !ec && result.has_value(); }));
    drain(ctx);
    EXPECT_FALSE(sent);
    EXPECT_EQ(rx.try_recv().value(), 1);
    drain(ctx);
    EXPECT_TRUE(sent) << "the freed slot went to the waiting send";
    EXPECT_EQ(rx.try_recv().value(), 2);
    EXPECT_EQ(closed_seen, 0);
    ASSERT_TRUE(tx.try_send(3).has_value()) << "no slot is held by the closed() waiter";

    { auto gone = std::move(rx); }
    drain(ctx);
    EXPECT_EQ(closed_seen, 1);
}

TEST(Mpsc, StreamEndsWhenLastSenderCopyIsDropped) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    std::optional<mpsc::UnboundedSender<int>> copy(tx);
    ASSERT_TRUE(tx.send(1).has_value());
    { auto gone = std::move(tx); }

    std::vector<std::optional<int>> got;
    auto receive = [&] {
        rx.recv(asio::bind_executor(ctx, [&](error_code ec, std::optional<int> v) {
            EXPECT_FALSE(ec);
            got.push_back(v);
        }));
    };
    receive();
    drain(ctx);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], 1);

    receive();
    drain(ctx);
    EXPECT_EQ(got.size(), 1u) << "one sender copy is still alive";
    copy.reset();
    drain(ctx);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], std::nullopt);
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::closed());
}

TEST(Mpsc, BlockingFormsBetweenPlainThreads) {
    auto [tx, rx] = mpsc::channel<int>(1);
    constexpr int count = 500;
    std::thread producer([tx = std::move(tx)]() mutable {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(tx.blocking_send(i).has_value());
        }
    });
    std::vector<int> got;
    while (auto v = rx.blocking_recv()) {
        got.push_back(*v);
    }
    producer.join();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(got[i], i);
    }
}

TEST(Mpsc, BlockingSendFailsWhenReceiverGoesAway) {
    auto [tx, rx] = mpsc::channel<int>(1);
    ASSERT_TRUE(tx.try_send(0).has_value());
    std::thread dropper([rx = std::move(rx)]() mutable {
        std::this_thread::sleep_for(5ms);
        auto gone = std::move(rx);
    });
    auto r = tx.blocking_send(1);
    dropper.join();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().value, 1);
}

// Many producers, one consumer: every item arrives exactly once and in each
// producer's order.
struct StressCase {
    const char* name;
    std::size_t capacity; // 0 = unbounded
    int producers;
    int per_producer;
    bool thread_producers;
    bool thread_consumer;
};

class MpscStress : public ::testing::TestWithParam<StressCase> {};

std::uint64_t encode(int producer, int seq) {
    return (static_cast<std::uint64_t>(producer) << 32) | static_cast<std::uint32_t>(seq);
}

template <typename Tx>
asio::awaitable<void> produce(Tx tx, int producer, int count) {
    for (int seq = 0; seq < count; ++seq) {
        if constexpr (std::is_same_v<Tx, mpsc::Sender<std::uint64_t>>) {
            auto r = co_await tx.send(encode(producer, seq));
            EXPECT_TRUE(r.has_value());
        } else {
            EXPECT_TRUE(tx.send(encode(producer, seq)).has_value());
            if (seq % 64 == 0) {
                co_await sleep_for(0ms); // let the consumer interleave
            }
        }
    }
}

template <typename Tx>
void produce_blocking(Tx tx, int producer, int count) {
    for (int seq = 0; seq < count; ++seq) {
        if constexpr (std::is_same_v<Tx, mpsc::Sender<std::uint64_t>>) {
            EXPECT_TRUE(tx.blocking_send(encode(producer, seq)).has_value());
        } else {
            EXPECT_TRUE(tx.send(encode(producer, seq)).has_value());
        }
    }
}

template <typename Tx>
void run_stress(const StressCase& c, Tx tx, mpsc::Receiver<std::uint64_t> rx) {
    IoThreads io(4);
    std::vector<std::uint64_t> got;
    got.reserve(static_cast<std::size_t>(c.producers * c.per_producer));

    std::future<void> consumer;
    std::thread consumer_thread;
    if (c.thread_consumer) {
        consumer_thread = std::thread([&] {
            while (auto v = rx.blocking_recv()) {
                got.push_back(*v);
            }
        });
    } else {
        consumer = spawn(io.executor(), [&]() -> asio::awaitable<void> {
            while (auto v = co_await rx.recv()) {
                got.push_back(*v);
            }
        });
    }

    std::vector<std::thread> threads;
    std::vector<std::future<void>> coroutines;
    for (int p = 0; p < c.producers; ++p) {
        if (c.thread_producers) {
            threads.emplace_back([copy = tx, p, n = c.per_producer]() mutable {
                produce_blocking(std::move(copy), p, n);
            });
        } else {
            coroutines.push_back(spawn(io.executor(), [copy = tx, p, n = c.per_producer]() mutable {
                return produce(std::move(copy), p, n);
            }));
        }
    }
    { auto gone = std::move(tx); }
    for (auto& t : threads) {
        t.join();
    }
    for (auto& f : coroutines) {
        get_within(f);
    }
    if (c.thread_consumer) {
        consumer_thread.join();
    } else {
        get_within(consumer);
    }

    ASSERT_EQ(got.size(), static_cast<std::size_t>(c.producers * c.per_producer));
    std::vector<std::int64_t> last(static_cast<std::size_t>(c.producers), -1);
    for (std::uint64_t item : got) {
        const auto p = static_cast<std::size_t>(item >> 32);
        const auto seq = static_cast<std::int64_t>(item & 0xffffffffu);
        ASSERT_LT(p, last.size());
        ASSERT_EQ(seq, last[p] + 1) << "producer " << p;
        last[p] = seq;
    }
}

TEST_P(MpscStress, EveryItemOnceInProducerOrder) {
    const StressCase& c = GetParam();
    if (c.capacity == 0) {
        auto [tx, rx] = mpsc::unbounded_channel<std::uint64_t>();
        run_stress(c, std::move(tx), std::move(rx));
    } else {
        auto [tx, rx] = mpsc::channel<std::uint64_t>(c.capacity);
        run_stress(c, std::move(tx), std::move(rx));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mpsc, MpscStress,
    ::testing::Values(StressCase{"bounded_coroutines", 4, 6, 2000, false, false},
                      StressCase{"bounded_threads_to_thread", 2, 4, 1000, true, true},
                      StressCase{"bounded_threads_to_coroutine", 3, 4, 1000, true, false},
                      StressCase{"unbounded_coroutines", 0, 6, 2000, false, false},
                      StressCase{"unbounded_threads_to_thread", 0, 4, 2000, true, true}),
    [](const ::testing::TestParamInfo<StressCase>& p) { return std::string(p.param.name); });

// --- cancellation, step by step on a single-threaded context ---

TEST(MpscCancel, ParkedReceiveCancelledBySignal) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    asio::cancellation_signal signal;
    Completion<std::optional<int>> recv;
    rx.recv(recv.handler(ctx, signal));
    drain(ctx);
    ASSERT_FALSE(recv.result);
    signal.emit(asio::cancellation_type::terminal);
    drain(ctx);
    ASSERT_TRUE(recv.result);
    EXPECT_EQ(recv.result->first, asio::error::operation_aborted);
    ASSERT_TRUE(tx.send(4).has_value());
    EXPECT_EQ(rx.try_recv().value(), 4);
}

TEST(MpscCancel, ReceiveCancelledAfterWakeUpLeavesItem) {
    // The item arrives and wakes the receive, but the cancellation is seen
    // before the receive runs: the item must stay queued.
    asio::io_context ctx;
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    asio::cancellation_signal signal;
    Completion<std::optional<int>> recv;
    rx.recv(recv.handler(ctx, signal));
    drain(ctx);
    ASSERT_TRUE(tx.send(5).has_value());
    signal.emit(asio::cancellation_type::terminal);
    drain(ctx);
    ASSERT_TRUE(recv.result);
    EXPECT_EQ(recv.result->first, asio::error::operation_aborted);
    EXPECT_EQ(rx.try_recv().value(), 5);
}

TEST(MpscCancel, ReceiveCancelledBeforeItRanLeavesItem) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    ASSERT_TRUE(tx.send(6).has_value());
    asio::cancellation_signal signal;
    Completion<std::optional<int>> recv;
    rx.recv(recv.handler(ctx, signal));
    signal.emit(asio::cancellation_type::partial);
    drain(ctx);
    ASSERT_TRUE(recv.result);
    EXPECT_EQ(recv.result->first, asio::error::operation_aborted);
    EXPECT_EQ(rx.try_recv().value(), 6);
}

TEST(MpscCancel, ParkedSendCancelledHandsValueBackAndQueuesNothing) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::channel<int>(1);
    ASSERT_TRUE(tx.try_send(1).has_value());
    asio::cancellation_signal signal;
    Completion<SendResult> send;
    tx.send(2, send.handler(ctx, signal));
    drain(ctx);
    signal.emit(asio::cancellation_type::terminal);
    drain(ctx);
    ASSERT_TRUE(send.result);
    EXPECT_EQ(send.result->first, asio::error::operation_aborted);
    ASSERT_FALSE(send.result->second.has_value());
    EXPECT_EQ(send.result->second.error().value, 2);
    EXPECT_EQ(rx.try_recv().value(), 1);
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::empty());
}

TEST(MpscCancel, SendCancelledAfterItsSlotWasReservedGivesTheSlotOn) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::channel<int>(1);
    ASSERT_TRUE(tx.try_send(1).has_value());
    asio::cancellation_signal first_signal;
    asio::cancellation_signal second_signal;
    Completion<SendResult> first;
    Completion<SendResult> second;
    tx.send(2, first.handler(ctx, first_signal));
    tx.send(3, second.handler(ctx, second_signal));
    drain(ctx);

    EXPECT_EQ(rx.try_recv().value(), 1); // reserves the slot for the first send
    first_signal.emit(asio::cancellation_type::terminal);
    drain(ctx);

    ASSERT_TRUE(first.result);
    EXPECT_EQ(first.result->first, asio::error::operation_aborted);
    EXPECT_EQ(first.result->second.error().value, 2);
    ASSERT_TRUE(second.result);
    EXPECT_FALSE(second.result->first);
    EXPECT_TRUE(second.result->second.has_value());
    EXPECT_EQ(rx.try_recv().value(), 3);
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::empty());
}

TEST(MpscCancel, CancellationAfterCompletionIsIgnored) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    ASSERT_TRUE(tx.send(7).has_value());
    asio::cancellation_signal signal;
    Completion<std::optional<int>> recv;
    rx.recv(recv.handler(ctx, signal));
    drain(ctx);
    ASSERT_TRUE(recv.result);
    signal.emit(asio::cancellation_type::terminal); // the slot still holds our handler
    drain(ctx);
    EXPECT_FALSE(recv.result->first);
    EXPECT_EQ(recv.result->second, 7);
}

// --- completion context ---

TEST(MpscCompletion, NeverInvokedInsideTheInitiatingCall) {
    asio::io_context ctx;
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    ASSERT_TRUE(tx.send(1).has_value());
    bool called = false;
    rx.recv(asio::bind_executor(ctx, [&](error_code, std::optional<int>) { called = true; }));
    EXPECT_FALSE(called);
    drain(ctx);
    EXPECT_TRUE(called);
}

TEST(MpscCompletion, RunsOnTheReceiversExecutorNotTheSendersThread) {
    IoThreads io(1);
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    std::promise<std::thread::id> where;
    rx.recv(asio::bind_executor(io.executor(), [&](error_code, std::optional<int>) {
        where.set_value(std::this_thread::get_id());
    }));
    std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(tx.send(1).has_value());
    auto fut = where.get_future();
    EXPECT_NE(get_within(fut), std::this_thread::get_id());
}

// --- cancellation through `||` under load ---

// Timers from "already expired" (races the operation's first attempt) to a
// little longer than a wake-up.
constexpr std::array<std::chrono::microseconds, 4> race_timeouts{0us, 5us, 20us, 50us};

TEST(MpscCancel, TimedReceiveLoopOnStrandLosesNothing) {
    IoThreads io(4);
    auto strand = asio::make_strand(io.context());
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    constexpr int count = 300;

    std::atomic<int> timeouts{0};
    auto consumer = spawn(strand, [&]() -> asio::awaitable<std::vector<int>> {
        std::vector<int> got;
        asio::steady_timer timer(co_await asio::this_coro::executor);
        for (unsigned round = 0;; ++round) {
            timer.expires_after(race_timeouts[round % race_timeouts.size()]);
            auto r = co_await (rx.recv() || timer.async_wait(asio::use_awaitable));
            if (r.index() == 1) {
                ++timeouts;
                continue;
            }
            auto item = std::get<0>(r);
            if (!item) {
                break;
            }
            got.push_back(*item);
        }
        co_return got;
    });

    std::thread producer([tx = std::move(tx)]() mutable {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(tx.send(i).has_value());
            if (i % 5 == 0) {
                // A `||` round costs tens of microseconds; pause long enough for the
                // consumer to catch up and time out a few times.
                std::this_thread::sleep_for(400us);
            }
        }
    });
    producer.join();
    auto got = get_within(consumer);
    RecordProperty("timeouts", timeouts.load());
    ASSERT_EQ(got.size(), static_cast<std::size_t>(count)) << timeouts << " timeouts";
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(got[i], i);
    }
}

TEST(MpscCancel, TimedSendLoopOnStrandNeitherLosesNorDuplicates) {
    IoThreads io(4);
    auto strand = asio::make_strand(io.context());
    auto [tx, rx] = mpsc::channel<int>(2);
    constexpr int count = 500;

    std::atomic<int> timeouts{0};
    auto producer = spawn(strand, [&, tx = std::move(tx)]() mutable -> asio::awaitable<void> {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        for (int i = 0, round = 0; i < count; ++round) {
            timer.expires_after(race_timeouts[static_cast<std::size_t>(round) % race_timeouts.size()]);
            auto r = co_await (tx.send(i) || timer.async_wait(asio::use_awaitable));
            if (r.index() == 0) {
                EXPECT_TRUE(std::get<0>(r).has_value());
                ++i;
            } else {
                ++timeouts; // not sent: try the same item again
            }
        }
    });

    std::vector<int> got;
    std::thread consumer([&] {
        while (auto v = rx.blocking_recv()) {
            got.push_back(*v);
            if (got.size() % 10 == 0) {
                std::this_thread::sleep_for(300us); // the producer's sends time out meanwhile
            }
        }
    });
    get_within(producer);
    consumer.join();
    RecordProperty("timeouts", timeouts.load());
    ASSERT_EQ(got.size(), static_cast<std::size_t>(count)) << timeouts << " timeouts";
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(got[i], i);
    }
}

// What a sender ties to the channel is found by the receiver under its key
// only, and only while its owner keeps it: the channel never keeps it alive.
TEST(MpscAttachment, FoundUnderItsKeyWhileItsOwnerKeepsIt) {
    static const char key = 0;
    static const char other_key = 0;
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    EXPECT_EQ(rx.attachment(&key), nullptr);
    auto owned = std::make_shared<int>(7);
    tx.attach(&key, owned);
    ASSERT_NE(rx.attachment(&key), nullptr);
    EXPECT_EQ(*std::static_pointer_cast<int>(rx.attachment(&key)), 7);
    EXPECT_EQ(rx.attachment(&other_key), nullptr);
    std::weak_ptr<int> watch = owned;
    owned.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(rx.attachment(&key), nullptr);
}

#ifndef NDEBUG
void blocking_recv_on_io_thread() {
    asio::io_context ctx;
    auto channel = mpsc::unbounded_channel<int>();
    asio::post(ctx, [&channel] { (void)channel.second.blocking_recv(); });
    ctx.run();
}

TEST(MpscDeathTest, BlockingCallFromIoContextThreadAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(blocking_recv_on_io_thread(), "blocking channel call from an io_context thread");
}
#endif

} // namespace
} // namespace vx_core::sync
