#include "vx_core/sync/watch.hpp"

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

using Changed = std::expected<void, RecvError>;

struct PendingChange {
    std::optional<std::pair<error_code, Changed>> result;
    asio::cancellation_signal signal;

    void start(asio::io_context& ctx, watch::Receiver<int>& rx) {
        auto record = [this](error_code ec, Changed r) { result.emplace(ec, std::move(r)); };
        rx.changed(asio::bind_cancellation_slot(signal.slot(), asio::bind_executor(ctx, record)));
    }
};

TEST(Watch, BorrowSeesInitialAndLatestValue) {
    auto [tx, rx] = watch::channel<std::string>("initial");
    EXPECT_EQ(*rx.borrow(), "initial");
    EXPECT_FALSE(rx.borrow().has_changed());
    EXPECT_EQ(rx.has_changed(), false);
    ASSERT_TRUE(tx.send("next").has_value());
    EXPECT_EQ(rx.has_changed(), true);
    {
        auto seen = rx.borrow();
        EXPECT_EQ(*seen, "next");
        EXPECT_TRUE(seen.has_changed());
    }
    EXPECT_EQ(rx.has_changed(), true) << "borrow() does not mark the value seen";
    EXPECT_TRUE(rx.borrow_and_update().has_changed());
    EXPECT_EQ(rx.has_changed(), false);
    EXPECT_EQ(*tx.borrow(), "next");
}

TEST(Watch, ChangedWaitsForASendAndCoalescesUpdates) {
    asio::io_context ctx;
    auto [tx, rx] = watch::channel<int>(0);
    PendingChange change;
    change.start(ctx, rx);
    drain(ctx);
    EXPECT_FALSE(change.result);

    ASSERT_TRUE(tx.send(1).has_value());
    ASSERT_TRUE(tx.send(2).has_value());
    drain(ctx);
    ASSERT_TRUE(change.result);
    EXPECT_TRUE(change.result->second.has_value());
    EXPECT_EQ(*rx.borrow(), 2);

    PendingChange again;
    again.start(ctx, rx);
    drain(ctx);
    EXPECT_FALSE(again.result) << "both sends were reported by one change";
    tx.send_modify([](int& v) { v += 40; });
    drain(ctx);
    ASSERT_TRUE(again.result);
    EXPECT_EQ(*rx.borrow_and_update(), 42);
}

TEST(Watch, ChangedReportsUnseenValueBeforeClosed) {
    IoThreads io;
    auto [tx, rx] = watch::channel<int>(0);
    ASSERT_TRUE(tx.send(1).has_value());
    { auto gone = std::move(tx); }
    auto got = run(io.executor(), [&]() -> asio::awaitable<std::vector<Changed>> {
        std::vector<Changed> out;
        out.push_back(co_await rx.changed());
        out.push_back(co_await rx.changed());
        co_return out;
    });
    EXPECT_TRUE(got[0].has_value());
    EXPECT_EQ(got[1].error(), RecvError::closed());
    EXPECT_EQ(*rx.borrow(), 1);
    EXPECT_EQ(rx.has_changed().error(), RecvError::closed());
}

TEST(Watch, SenderDropWakesPendingChanged) {
    IoThreads io;
    auto [tx, rx] = watch::channel<int>(0);
    auto fut = spawn(io.executor(), [&]() -> asio::awaitable<Changed> { co_return co_await rx.changed(); });
    std::this_thread::sleep_for(5ms);
    { auto gone = std::move(tx); }
    EXPECT_EQ(get_within(fut).error(), RecvError::closed());
}

TEST(Watch, SendWithoutReceiversIsRejectedButSendReplaceStores) {
    auto [tx, rx] = watch::channel<int>(1);
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    auto r = tx.send(2);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().value, 2);
    EXPECT_EQ(*tx.borrow(), 1) << "a rejected value is not stored";

    EXPECT_EQ(tx.send_replace(3), 1);
    EXPECT_EQ(*tx.borrow(), 3);
    auto late = tx.subscribe();
    EXPECT_EQ(*late.borrow(), 3);
    EXPECT_EQ(late.has_changed(), false) << "a new receiver has seen the current value";
    EXPECT_EQ(tx.receiver_count(), 1u);
}

TEST(Watch, CopiedReceiverKeepsWhatTheOriginalHasSeen) {
    auto [tx, rx] = watch::channel<int>(0);
    ASSERT_TRUE(tx.send(1).has_value());
    auto unseen_copy = rx;
    (void)rx.borrow_and_update();
    auto seen_copy = rx;
    EXPECT_EQ(unseen_copy.has_changed(), true);
    EXPECT_EQ(seen_copy.has_changed(), false);
    EXPECT_EQ(tx.receiver_count(), 3u);
}

TEST(Watch, CancelledChangedMarksNothingSeen) {
    asio::io_context ctx;
    auto [tx, rx] = watch::channel<int>(0);
    PendingChange change;
    change.start(ctx, rx);
    drain(ctx);
    ASSERT_TRUE(tx.send(5).has_value()); // wakes it...
    change.signal.emit(asio::cancellation_type::terminal); // ...but the cancel comes first
    drain(ctx);
    ASSERT_TRUE(change.result);
    EXPECT_EQ(change.result->first, asio::error::operation_aborted);
    EXPECT_EQ(rx.has_changed(), true);
}

TEST(Watch, ChangedRacedWithTimer) {
    IoThreads io;
    auto [tx, rx] = watch::channel<int>(0);
    auto got = run(asio::make_strand(io.context()), [&]() -> asio::awaitable<int> {
        asio::steady_timer timer(co_await asio::this_coro::executor, 5ms);
        auto first = co_await (rx.changed() || timer.async_wait(asio::use_awaitable));
        EXPECT_EQ(first.index(), 1u);
        EXPECT_TRUE(tx.send(8).has_value());
        auto second = co_await rx.changed();
        EXPECT_TRUE(second.has_value());
        co_return *rx.borrow_and_update();
    });
    EXPECT_EQ(got, 8);
}

// Receivers on several threads always end on the last value.
TEST(Watch, ReceiversConvergeOnTheLastValue) {
    IoThreads io(4);
    auto [tx, rx] = watch::channel<int>(0);
    constexpr int last = 5000;
    std::vector<watch::Receiver<int>> rxs(3, rx);
    std::vector<std::future<int>> finals;
    for (auto& r : rxs) {
        finals.push_back(spawn(io.executor(), [&r]() -> asio::awaitable<int> {
            int value = 0;
            int previous = -1;
            while (co_await r.changed()) {
                value = *r.borrow_and_update();
                EXPECT_GT(value, previous);
                previous = value;
            }
            co_return value;
        }));
    }
    std::thread producer([tx = std::move(tx)]() mutable {
        for (int i = 1; i <= last; ++i) {
            ASSERT_TRUE(tx.send(i).has_value());
        }
    });
    producer.join();
    for (auto& f : finals) {
        EXPECT_EQ(get_within(f), last);
    }
}

} // namespace
} // namespace vx_core::sync
