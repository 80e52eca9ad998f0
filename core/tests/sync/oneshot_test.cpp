#include "vx_core/sync/oneshot.hpp"

#include <optional>
#include <string>
#include <thread>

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

TEST(Oneshot, ReceiveAlreadySentValue) {
    IoThreads io;
    auto [tx, rx] = oneshot<std::string>();
    ASSERT_TRUE(tx.send("filled").has_value());
    auto got = run(io.executor(), [&]() -> asio::awaitable<std::expected<std::string, RecvError>> {
        co_return co_await rx.recv();
    });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, "filled");
}

TEST(Oneshot, PendingReceiveWakesWhenPlainThreadSends) {
    IoThreads io;
    auto [tx, rx] = oneshot<int>();
    auto fut = spawn(io.executor(), [&]() -> asio::awaitable<std::expected<int, RecvError>> {
        co_return co_await rx.recv();
    });
    std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(tx.send(7).has_value());
    auto got = get_within(fut);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, 7);
}

TEST(Oneshot, DroppingSenderWithoutSendingClosesPendingReceive) {
    IoThreads io;
    auto [tx, rx] = oneshot<int>();
    auto fut = spawn(io.executor(), [&]() -> asio::awaitable<std::expected<int, RecvError>> {
        co_return co_await rx.recv();
    });
    std::this_thread::sleep_for(5ms);
    { auto gone = std::move(tx); }
    auto got = get_within(fut);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), RecvError::closed());
}

TEST(Oneshot, SendAfterReceiverDroppedHandsValueBack) {
    auto [tx, rx] = oneshot<std::string>();
    EXPECT_FALSE(tx.is_closed());
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    auto r = tx.send("reply");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().value, "reply");
}

TEST(Oneshot, SenderIsSpentAfterSend) {
    auto [tx, rx] = oneshot<int>();
    ASSERT_TRUE(tx.send(1).has_value());
    EXPECT_TRUE(tx.is_closed());
    auto again = tx.send(2);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().value, 2);
    EXPECT_EQ(rx.try_recv().value(), 1);
}

TEST(Oneshot, ClosedCompletesWhenReceiverGoesAway) {
    IoThreads io;
    auto [tx, rx] = oneshot<int>();
    auto fut = spawn(io.executor(), [&]() -> asio::awaitable<bool> {
        co_await tx.closed();
        co_return tx.is_closed();
    });
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(fut.wait_for(0s), std::future_status::timeout);
    { auto gone = std::move(rx); }
    EXPECT_TRUE(get_within(fut));
}

TEST(Oneshot, ReceiverCloseRejectsLaterSendButKeepsEarlierValue) {
    {
        auto [tx, rx] = oneshot<int>();
        rx.close();
        EXPECT_TRUE(tx.is_closed());
        auto r = tx.send(5);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().value, 5);
        EXPECT_EQ(rx.try_recv().error(), TryRecvError::closed());
    }
    {
        auto [tx, rx] = oneshot<int>();
        ASSERT_TRUE(tx.send(6).has_value());
        rx.close();
        EXPECT_EQ(rx.try_recv().value(), 6);
    }
}

TEST(Oneshot, TryRecvReportsEmptyThenValueThenClosed) {
    auto [tx, rx] = oneshot<int>();
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::empty());
    ASSERT_TRUE(tx.send(3).has_value());
    EXPECT_EQ(rx.try_recv().value(), 3);
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::closed());
}

TEST(Oneshot, BlockingRecvOnPlainThread) {
    auto [tx, rx] = oneshot<int>();
    std::thread sender([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(5ms);
        (void)tx.send(11);
    });
    auto got = rx.blocking_recv();
    sender.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, 11);
}

TEST(Oneshot, BlockingRecvSeesSenderDrop) {
    auto [tx, rx] = oneshot<int>();
    std::thread sender([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(5ms);
        auto gone = std::move(tx);
    });
    auto got = rx.blocking_recv();
    sender.join();
    EXPECT_EQ(got.error(), RecvError::closed());
}

TEST(Oneshot, ReceiveRacedWithTimerLeavesValueForNextReceive) {
    IoThreads io;
    auto [tx, rx] = oneshot<int>();
    auto got = run(asio::make_strand(io.context()), [&]() -> asio::awaitable<std::expected<int, RecvError>> {
        asio::steady_timer timer(co_await asio::this_coro::executor, 10ms);
        auto first = co_await (rx.recv() || timer.async_wait(asio::use_awaitable));
        EXPECT_EQ(first.index(), 1u);
        EXPECT_TRUE(tx.send(21).has_value());
        co_return co_await rx.recv();
    });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, 21);
}

TEST(Oneshot, CancelledClosedWaitCompletesAborted) {
    asio::io_context ctx;
    auto [tx, rx] = oneshot<int>();
    asio::cancellation_signal signal;
    std::optional<error_code> result;
    tx.closed(asio::bind_cancellation_slot(
        signal.slot(), asio::bind_executor(ctx, [&](error_code ec) { result = ec; })));
    drain(ctx);
    EXPECT_FALSE(result);
    signal.emit(asio::cancellation_type::terminal);
    drain(ctx);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, asio::error::operation_aborted);
    EXPECT_FALSE(tx.is_closed());
}

} // namespace
} // namespace vx_core::sync
