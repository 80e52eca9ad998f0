// Subscriptions to the simulated trader's channels and their relays.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "support/trader_fixture.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/runtime/engine.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;

UnifiedOrderUpdate numbered(double n) {
    UnifiedOrderUpdate u;
    u.size = n;
    return u;
}

statistics::ValueWithTime<double> point(double v) { return {v, minute(0)}; }

class Relay : public ::testing::Test {
protected:
    Runner run;
    std::optional<LocalTrader> trader{std::in_place, backtest_params(), btc_usdt_info()};

    void publish(double n) {
        trader::OrderUpdateSender tx = trader->order_update_tx();
        ASSERT_TRUE(tx.send(numbered(n)));
    }
};

TEST_F(Relay, DeliversOnlyWhatIsPublishedAfterSubscribing) {
    publish(1);
    auto rx = run(trader->subscribe_order_update());
    ASSERT_TRUE(rx);
    publish(2);
    publish(3);
    run.drain();
    EXPECT_EQ(rx->try_recv()->size, 2.0);
    EXPECT_EQ(rx->try_recv()->size, 3.0);
    EXPECT_TRUE(rx->try_recv().error().is_empty());
}

TEST_F(Relay, EverySubscriptionGetsEveryItem) {
    auto first = run(trader->subscribe_opened_trades());
    auto second = run(trader->subscribe_opened_trades());
    ASSERT_TRUE(first && second);
    trader::OpenedTradeSender tx = trader->opened_trade_tx();
    ASSERT_TRUE(tx.send(trader::trade::OpenedTrade{"a", 1, 100, minute(1), OrderSide::Buy}));
    run.drain();
    EXPECT_EQ(first->try_recv()->id, "a");
    EXPECT_EQ(second->try_recv()->id, "a");
}

TEST_F(Relay, DroppedSubscriberEndsItsRelayOnly) {
    auto kept = run(trader->subscribe_order_update());
    auto dropped = run(trader->subscribe_order_update());
    ASSERT_TRUE(kept && dropped);
    { auto gone = std::move(*dropped); }
    vx_core::log::ScopedCapture capture;
    publish(1);
    run.drain();
    EXPECT_TRUE(capture->contains("Failed to forward order update to client's order update channel: channel closed"));
    EXPECT_EQ(capture->find("Failed to forward").size(), 1u);
    publish(2);
    run.drain();
    EXPECT_EQ(kept->try_recv()->size, 1.0);
    EXPECT_EQ(kept->try_recv()->size, 2.0);
}

TEST_F(Relay, RelayThatFallsTooFarBehindEnds) {
    auto rx = run(trader->subscribe_market_update());
    ASSERT_TRUE(rx);
    trader::MarketUpdateSender tx = trader->market_update_tx();
    // The trader keeps its own receiver, so every send is held for it too.
    for (std::size_t i = 0; i < trader::kChannelCapacity + 5; ++i)
        ASSERT_TRUE(tx.send({point(static_cast<double>(i)), point(0)}));
    vx_core::log::ScopedCapture capture;
    run.drain();
    EXPECT_TRUE(capture->contains("Failed to receive market updates from LocalTrader: receiver lagged by 5 messages"));
    EXPECT_TRUE(rx->try_recv().error().is_closed());
}

TEST_F(Relay, DroppedTraderClosesEverySubscription) {
    auto orders = run(trader->subscribe_order_update());
    auto closed = run(trader->subscribe_closed_trades());
    ASSERT_TRUE(orders && closed);
    publish(7);
    vx_core::log::ScopedCapture capture;
    trader.reset();
    run.drain();
    EXPECT_EQ(orders->try_recv()->size, 7.0); // what was delivered is still read
    EXPECT_TRUE(orders->try_recv().error().is_closed());
    EXPECT_TRUE(closed->try_recv().error().is_closed());
    EXPECT_TRUE(capture->contains("Failed to receive order update from LocalTrader: channel closed"));
    EXPECT_TRUE(capture->contains("Failed to receive closed trade from LocalTrader: channel closed"));
}

// On the relay's own lane an item reaches the subscriber within the
// publisher's send; one published from another thread comes through a turn
// of the lane, in order with the rest.
TEST_F(Relay, OnItsLaneAnItemIsRelayedWithinThePublishersSend) {
    const auto lane = vx_core::runtime::lane_executor();
    std::promise<trader::OrderUpdateReceiver> subscribed;
    boost::asio::co_spawn(
        lane,
        [&]() -> Task<void> {
            auto rx = co_await trader->subscribe_order_update();
            subscribed.set_value(std::move(*rx));
        },
        boost::asio::detached);
    auto rx = subscribed.get_future().get();
    auto on_lane = [&](auto work) {
        std::promise<std::vector<double>> done;
        boost::asio::post(lane, [&] { done.set_value(work()); });
        return done.get_future().get();
    };
    auto take = [&](std::vector<double>& out) {
        while (auto update = rx.try_recv())
            out.push_back(update->size);
    };
    const auto sent_on_lane = on_lane([&] {
        std::vector<double> seen;
        publish(1);
        take(seen); // no turn of the lane in between
        publish(2);
        take(seen);
        return seen;
    });
    EXPECT_EQ(sent_on_lane, (std::vector<double>{1, 2}));

    publish(3); // from the test's thread
    const auto mixed = on_lane([&] {
        publish(4);
        std::vector<double> seen;
        take(seen);
        return seen;
    });
    EXPECT_EQ(mixed, (std::vector<double>{3, 4}));
}

} // namespace
