#include "vx_core/sync/broadcast_wait.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// A callback send on a single-threaded context, optionally cancellable.
struct PendingSend {
    std::optional<std::pair<error_code, SendResult>> result;
    asio::cancellation_signal signal;

    void start(asio::io_context& ctx, broadcast_wait::Sender<int>& tx, int value) {
        auto record = [this](error_code ec, SendResult r) { result.emplace(ec, std::move(r)); };
        tx.send(value, asio::bind_cancellation_slot(signal.slot(), asio::bind_executor(ctx, record)));
    }
    bool sent() const { return result && !result->first && result->second.has_value(); }
};

TEST(BroadcastWait, EveryActiveReceiverGetsEveryItem) {
    auto [tx, a] = broadcast_wait::channel<int>(8);
    auto b = tx.new_receiver();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tx.try_send(i).has_value());
    }
    EXPECT_EQ(drain_ready(a), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(drain_ready(b), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(tx.size(), 0u);
}

TEST(BroadcastWait, SendWaitsWhileFullAndResumesWhenReceiverReads) {
    asio::io_context ctx;
    auto [tx, rx] = broadcast_wait::channel<int>(2);
    ASSERT_TRUE(tx.try_send(1).has_value());
    ASSERT_TRUE(tx.try_send(2).has_value());
    auto full = tx.try_send(3);
    ASSERT_FALSE(full.has_value());
    EXPECT_TRUE(full.error().is_full());
    EXPECT_EQ(full.error().value, 3);

    PendingSend send;
    send.start(ctx, tx, 3);
    drain(ctx);
    EXPECT_FALSE(send.result);
    EXPECT_EQ(rx.try_recv().value(), 1);
    drain(ctx);
    EXPECT_TRUE(send.sent());
    EXPECT_EQ(drain_ready(rx), (std::vector<int>{2, 3}));
}

TEST(BroadcastWait, SlowestActiveReceiverHoldsTheQueue) {
    auto [tx, fast] = broadcast_wait::channel<int>(2);
    auto slow = tx.new_receiver();
    ASSERT_TRUE(tx.try_send(1).has_value());
    ASSERT_TRUE(tx.try_send(2).has_value());
    EXPECT_EQ(drain_ready(fast), (std::vector<int>{1, 2}));
    EXPECT_TRUE(tx.try_send(3).error().is_full());
    EXPECT_EQ(slow.try_recv().value(), 1);
    EXPECT_TRUE(tx.try_send(3).has_value());
}

TEST(BroadcastWait, SendWaitsWhileOnlyInactiveReceiversExist) {
    asio::io_context ctx;
    auto [tx, rx] = broadcast_wait::channel<int>(4);
    auto inactive = std::move(rx).deactivate();
    EXPECT_FALSE(tx.has_active_receivers());
    auto r = tx.try_send(1);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is_inactive());
    EXPECT_EQ(r.error().value, 1);

    PendingSend send;
    send.start(ctx, tx, 2);
    drain(ctx);
    EXPECT_FALSE(send.result);

    auto active = std::move(inactive).activate();
    EXPECT_TRUE(tx.has_active_receivers());
    drain(ctx);
    EXPECT_TRUE(send.sent());
    EXPECT_EQ(drain_ready(active), std::vector<int>{2});
}

TEST(BroadcastWait, DeactivatingTheSlowReceiverReleasesItsHold) {
    asio::io_context ctx;
    auto [tx, fast] = broadcast_wait::channel<int>(1);
    auto slow = tx.new_receiver();
    ASSERT_TRUE(tx.try_send(1).has_value());
    EXPECT_EQ(fast.try_recv().value(), 1);

    PendingSend send;
    send.start(ctx, tx, 2);
    drain(ctx);
    EXPECT_FALSE(send.result);

    auto parked = std::move(slow).deactivate();
    drain(ctx);
    EXPECT_TRUE(send.sent());
    EXPECT_EQ(fast.try_recv().value(), 2);
    // Reactivated, it starts at the end and does not see older items.
    auto back = parked.activate_cloned();
    EXPECT_EQ(back.try_recv().error(), TryRecvError::empty());
}

TEST(BroadcastWait, DroppingTheSlowReceiverMidStreamReleasesItsHold) {
    auto [tx, fast] = broadcast_wait::channel<int>(2);
    std::optional<broadcast_wait::Receiver<int>> slow(tx.new_receiver());
    ASSERT_TRUE(tx.try_send(1).has_value());
    ASSERT_TRUE(tx.try_send(2).has_value());
    EXPECT_EQ(slow->try_recv().value(), 1);
    EXPECT_EQ(drain_ready(fast), (std::vector<int>{1, 2}));
    EXPECT_EQ(tx.size(), 1u);
    slow.reset();
    EXPECT_EQ(tx.size(), 0u);
    EXPECT_TRUE(tx.try_send(3).has_value());
    EXPECT_TRUE(tx.try_send(4).has_value());
}

TEST(BroadcastWait, InactiveReceiverKeepsChannelOpenUntilEveryReceiverIsGone) {
    asio::io_context ctx;
    auto [tx, rx] = broadcast_wait::channel<int>(4);
    std::optional<broadcast_wait::InactiveReceiver<int>> inactive(std::move(rx).deactivate());
    EXPECT_FALSE(tx.is_closed());

    PendingSend send;
    send.start(ctx, tx, 5);
    drain(ctx);
    EXPECT_FALSE(send.result);

    inactive.reset();
    EXPECT_TRUE(tx.is_closed());
    drain(ctx);
    ASSERT_TRUE(send.result);
    EXPECT_FALSE(send.result->first);
    ASSERT_FALSE(send.result->second.has_value());
    EXPECT_EQ(send.result->second.error().value, 5);
    EXPECT_TRUE(tx.try_send(6).error().is_closed());
}

TEST(BroadcastWait, ReceiversDrainThenSeeClosedAfterLastSender) {
    IoThreads io;
    auto [tx, rx] = broadcast_wait::channel<int>(4);
    auto copy = tx;
    ASSERT_TRUE(tx.try_send(1).has_value());
    { auto gone = std::move(tx); }
    ASSERT_TRUE(copy.try_send(2).has_value());
    auto got = spawn(io.executor(), [&]() -> asio::awaitable<std::vector<std::expected<int, RecvError>>> {
        std::vector<std::expected<int, RecvError>> out;
        for (int i = 0; i < 3; ++i) {
            out.push_back(co_await rx.recv()); // the third waits for the last sender to go
        }
        co_return out;
    });
    std::this_thread::sleep_for(5ms);
    { auto gone = std::move(copy); }
    auto out = get_within(got);
    EXPECT_EQ(out[0].value(), 1);
    EXPECT_EQ(out[1].value(), 2);
    EXPECT_EQ(out[2].error(), RecvError::closed());
}

TEST(BroadcastWait, CloseFromEitherSide) {
    struct Case {
        const char* name;
        bool from_receiver;
    };
    for (const Case c : {Case{"sender", false}, Case{"receiver", true}}) {
        SCOPED_TRACE(c.name);
        auto [tx, rx] = broadcast_wait::channel<int>(4);
        ASSERT_TRUE(tx.try_send(1).has_value());
        EXPECT_TRUE(c.from_receiver ? rx.close() : tx.close());
        EXPECT_FALSE(tx.close()) << "already closed";
        EXPECT_TRUE(tx.is_closed());
        EXPECT_TRUE(rx.is_closed());
        EXPECT_TRUE(tx.try_send(2).error().is_closed());
        EXPECT_EQ(rx.try_recv().value(), 1);
        EXPECT_EQ(rx.try_recv().error(), TryRecvError::closed());
    }
}

TEST(BroadcastWait, ReceiverCountsFollowActivation) {
    auto [tx, rx] = broadcast_wait::channel<int>(4);
    EXPECT_EQ(tx.receiver_count(), 1u);
    auto inactive = tx.new_inactive_receiver();
    EXPECT_EQ(tx.inactive_receiver_count(), 1u);
    auto cloned = inactive.activate_cloned();
    EXPECT_EQ(tx.receiver_count(), 2u);
    EXPECT_EQ(tx.inactive_receiver_count(), 1u);
    auto also_inactive = std::move(cloned).deactivate();
    EXPECT_EQ(tx.receiver_count(), 1u);
    EXPECT_EQ(tx.inactive_receiver_count(), 2u);
    { auto gone = std::move(rx); }
    EXPECT_EQ(tx.receiver_count(), 0u);
    EXPECT_FALSE(tx.has_active_receivers());
    EXPECT_FALSE(tx.is_closed());
}

TEST(BroadcastWait, CopyStartsAtSamePositionNewReceiverAtEnd) {
    auto [tx, rx] = broadcast_wait::channel<int>(8);
    ASSERT_TRUE(tx.try_send(1).has_value());
    ASSERT_TRUE(tx.try_send(2).has_value());
    EXPECT_EQ(rx.try_recv().value(), 1);
    auto copy = rx;
    auto fresh = rx.new_receiver();
    ASSERT_TRUE(tx.try_send(3).has_value());
    EXPECT_EQ(drain_ready(copy), (std::vector<int>{2, 3}));
    EXPECT_EQ(drain_ready(fresh), std::vector<int>{3});
    EXPECT_EQ(drain_ready(rx), (std::vector<int>{2, 3}));
    EXPECT_EQ(tx.size(), 0u);
}

TEST(BroadcastWait, CancelledSendQueuesNothingAndGivesItsTurnOn) {
    asio::io_context ctx;
    auto [tx, rx] = broadcast_wait::channel<int>(1);
    ASSERT_TRUE(tx.try_send(1).has_value());
    PendingSend first;
    PendingSend second;
    first.start(ctx, tx, 2);
    second.start(ctx, tx, 3);
    drain(ctx);

    EXPECT_EQ(rx.try_recv().value(), 1); // the freed slot goes to the first send
    first.signal.emit(asio::cancellation_type::terminal);
    drain(ctx);
    ASSERT_TRUE(first.result);
    EXPECT_EQ(first.result->first, asio::error::operation_aborted);
    EXPECT_EQ(first.result->second.error().value, 2);
    EXPECT_TRUE(second.sent());
    EXPECT_EQ(drain_ready(rx), std::vector<int>{3});
}

TEST(BroadcastWait, CancelledReceiveTakesNothing) {
    asio::io_context ctx;
    auto [tx, rx] = broadcast_wait::channel<int>(2);
    asio::cancellation_signal signal;
    std::optional<error_code> result;
    rx.recv(asio::bind_cancellation_slot(
        signal.slot(),
        asio::bind_executor(ctx, [&](error_code ec, std::expected<int, RecvError>) { result = ec; })));
    drain(ctx);
    ASSERT_TRUE(tx.try_send(4).has_value());
    signal.emit(asio::cancellation_type::total);
    drain(ctx);
    EXPECT_EQ(result, asio::error::operation_aborted);
    EXPECT_EQ(rx.try_recv().value(), 4);
}

TEST(BroadcastWait, SendRacedWithTimerIsNotQueued) {
    IoThreads io;
    auto [tx, rx] = broadcast_wait::channel<int>(1);
    ASSERT_TRUE(tx.try_send(1).has_value());
    auto timed_out = run(asio::make_strand(io.context()), [&]() -> asio::awaitable<bool> {
        asio::steady_timer timer(co_await asio::this_coro::executor, 5ms);
        auto r = co_await (tx.send(2) || timer.async_wait(asio::use_awaitable));
        co_return r.index() == 1;
    });
    EXPECT_TRUE(timed_out);
    EXPECT_EQ(drain_ready(rx), std::vector<int>{1});
    EXPECT_EQ(tx.size(), 0u);
}

// Producers on several threads; every receiver sees the same sequence, with
// every item exactly once and each producer's items in order.
TEST(BroadcastWait, ManyProducersAndReceiversSeeTheSameSequence) {
    IoThreads io(4);
    constexpr int producers = 3;
    constexpr int per_producer = 1500;
    constexpr int coroutine_receivers = 3;
    auto [tx, first] = broadcast_wait::channel<std::uint32_t>(8);
    std::vector<broadcast_wait::Receiver<std::uint32_t>> rxs;
    rxs.push_back(std::move(first));
    for (int i = 1; i < coroutine_receivers; ++i) {
        rxs.push_back(tx.new_receiver());
    }
    auto thread_rx = tx.new_receiver();

    std::vector<std::future<std::vector<std::uint32_t>>> seen;
    for (auto& rx : rxs) {
        seen.push_back(spawn(io.executor(), [&rx]() -> asio::awaitable<std::vector<std::uint32_t>> {
            std::vector<std::uint32_t> out;
            while (auto v = co_await rx.recv()) {
                out.push_back(*v);
            }
            co_return out;
        }));
    }
    std::vector<std::uint32_t> thread_seen;
    std::thread blocking_reader([&] {
        while (auto v = thread_rx.blocking_recv()) {
            thread_seen.push_back(*v);
        }
    });

    std::vector<std::future<void>> sending;
    for (std::uint32_t p = 0; p < producers; ++p) {
        sending.push_back(spawn(io.executor(), [copy = tx, p]() mutable -> asio::awaitable<void> {
            for (std::uint32_t seq = 0; seq < per_producer; ++seq) {
                auto r = co_await copy.send(p << 16 | seq);
                EXPECT_TRUE(r.has_value());
            }
        }));
    }
    { auto gone = std::move(tx); }
    for (auto& f : sending) {
        get_within(f);
    }
    blocking_reader.join();

    std::vector<std::vector<std::uint32_t>> sequences;
    for (auto& f : seen) {
        sequences.push_back(get_within(f));
    }
    sequences.push_back(std::move(thread_seen));

    const auto& reference = sequences.front();
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(producers * per_producer));
    std::vector<std::int64_t> last(producers, -1);
    for (std::uint32_t item : reference) {
        const auto p = item >> 16;
        const auto seq = static_cast<std::int64_t>(item & 0xffff);
        ASSERT_EQ(seq, last[p] + 1) << "producer " << p;
        last[p] = seq;
    }
    for (std::size_t i = 1; i < sequences.size(); ++i) {
        EXPECT_EQ(sequences[i], reference) << "receiver " << i;
    }
}

// As with broadcast: an item sent where the waiter runs resumes it inside the
// send; one sent from elsewhere, and the channel's end, come from the queue.
TEST(BroadcastWaitInSender, AnItemSentWhereTheWaiterRunsResumesItInsideTheSend) {
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there ? "sent where the waiter runs" : "sent where its executor is not running");
        asio::io_context ctx;
        auto [tx, rx] = broadcast_wait::channel<int>(4);
        std::vector<std::string> order;
        const auto receive = [&] {
            rx.recv_in_sender(&running_now, asio::bind_executor(ctx, [&](error_code, std::expected<int, RecvError> item) {
                                  order.push_back(item ? "got " + std::to_string(*item) : "closed");
                              }));
        };
        receive();
        drain(ctx);
        const auto send = [&, &tx = tx] {
            order.push_back("before");
            EXPECT_TRUE(tx.try_send(1).has_value());
            order.push_back("after");
        };
        if (there) {
            asio::post(ctx, send);
        } else {
            send();
        }
        drain(ctx);
        const std::vector<std::string> inside{"before", "got 1", "after"};
        const std::vector<std::string> queued{"before", "after", "got 1"};
        EXPECT_EQ(order, there ? inside : queued);

        order.clear();
        receive();
        drain(ctx);
        asio::post(ctx, [&, &tx = tx] {
            EXPECT_TRUE(tx.close());
            order.push_back("closed it");
        });
        drain(ctx);
        EXPECT_EQ(order, (std::vector<std::string>{"closed it", "closed"}));
    }
}

} // namespace
} // namespace vx_core::sync
