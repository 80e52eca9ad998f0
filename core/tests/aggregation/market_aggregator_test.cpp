#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include <boost/asio/steady_timer.hpp>

#include "vx_core/testing/fake_market_clients.hpp"
#include "vx_core/domain/exchanges/aggregation/market_aggregator.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

using namespace vx_core::testing::market_clients;
using namespace std::chrono_literals;
using namespace vx_core::domain::exchanges::market_aggregator;
using ent::market::Level;
using ent::market::LevelAction;
using ent::market::LocalLevel;
using ent::market::OrderBookDataType;
using ent::market::UnifiedLocalOrderBookUpdate;
using vx_core::testing::wait_until;

const CurrencyPair kPair{"BTC", "USDT"};

UnifiedOrderBook book(Exchange exchange, OrderBookDataType type, std::vector<Level> bids, std::vector<Level> asks) {
    UnifiedOrderBook b;
    b.symbol = kPair;
    b.data_type = type;
    b.bids = std::move(bids);
    b.asks = std::move(asks);
    b.exchange = exchange;
    return b;
}

constexpr auto kSnapshot = OrderBookDataType::Snapshot;
constexpr auto kDelta = OrderBookDataType::Delta;

// Receives with a deadline so a broken task fails the test instead of hanging it.
template <typename T>
std::optional<T> next(Loop& loop, md::StreamReceiver<T>& rx) {
    return loop.run([&]() -> asio::awaitable<std::optional<T>> {
        using namespace asio::experimental::awaitable_operators;
        asio::steady_timer timer(co_await asio::this_coro::executor, 5s);
        auto r = co_await (rx.recv(asio::as_tuple(asio::use_awaitable)) || timer.async_wait(asio::use_awaitable));
        if (r.index() == 1) {
            ADD_FAILURE() << "nothing arrived within 5 s";
            co_return std::nullopt;
        }
        co_return std::move(std::get<1>(std::get<0>(r)));
    }());
}

const UnifiedLocalOrderBookUpdate& of(const BookUpdates& list, Exchange exchange) {
    for (const auto& u : list)
        if (u.exchange == exchange)
            return u;
    static const UnifiedLocalOrderBookUpdate none;
    ADD_FAILURE() << "no update for " << exchange;
    return none;
}

struct TwoExchanges {
    Loop loop;
    FakeMarketData bybit{Exchange::BybitLinear};
    FakeRest bybit_rest{Exchange::BybitLinear, symbol_info("BTCUSDT", 1, 3, Exchange::BybitLinear)};
    FakeMarketData okx{Exchange::OkxLinear};
    FakeRest okx_rest{Exchange::OkxLinear, symbol_info("BTC-USDT-SWAP", 2, 2, Exchange::OkxLinear)};

    std::vector<AggregatedSource> sources(OrderBookSubscriptionParams params = {50, std::nullopt, std::nullopt}) {
        return {{&bybit, &bybit_rest, params}, {&okx, &okx_rest, params}};
    }
    auto subscribe(std::uint64_t depth, std::size_t capacity = kDefaultCapacity) {
        MarketAggregator aggregator(loop.executor(), capacity);
        return loop.run(aggregator.aggregated_order_book(sources(), kPair, depth));
    }
};

TEST(AggregatedOrderBook, MergesSnapshotsAndDeltasOfTwoExchanges) {
    TwoExchanges t;
    auto rx = t.subscribe(2);
    ASSERT_TRUE(rx) << rx.error();
    ASSERT_EQ(t.bybit.books.size(), 1u);
    ASSERT_EQ(t.okx.books.size(), 1u);
    // The depth goes to the venue as a parameter.
    EXPECT_EQ(t.bybit.book_requests[0][0].params->at("depth"), "50");

    // Nothing from OKX yet: its share is empty and zero.
    t.bybit.books[0].send(book(Exchange::BybitLinear, kSnapshot,
                               {{100, 1}, {99.5, 2}, {99, 3}, {98, 4}, {97, 5}}, {{100.5, 1}, {101, 2}}));
    auto first = next(t.loop, *rx);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 2u);
    const auto& b = of(*first, Exchange::BybitLinear);
    EXPECT_EQ(b.bids, (std::vector<LocalLevel>{{100, 1}, {99.5, 2}})) << "cut to the depth, highest first";
    EXPECT_EQ(b.asks, (std::vector<LocalLevel>{{100.5, 1}, {101, 2}}));
    EXPECT_EQ(b.best_bid, 100);
    EXPECT_EQ(b.best_ask, 100.5);
    EXPECT_DOUBLE_EQ(b.spread, 0.5);
    EXPECT_EQ(b.depth, 2u);
    EXPECT_GT(b.timestamp, 1'600'000'000);
    const auto& o = of(*first, Exchange::OkxLinear);
    EXPECT_TRUE(o.bids.empty() && o.asks.empty());
    EXPECT_EQ(o.best_bid, 0.0);
    EXPECT_EQ(o.best_ask, 0.0);
    EXPECT_EQ(o.spread, 0.0);

    // OKX's delta lands on an empty book; Bybit's delta removes its best bid
    // (a zero quantity) and moves a level (Remove of everything deletes it).
    t.okx.books[0].send(book(Exchange::OkxLinear, kDelta, {{100.12, 1}}, {{100.2, 2}}));
    auto second = next(t.loop, *rx);
    ASSERT_TRUE(second);
    EXPECT_EQ(of(*second, Exchange::OkxLinear).bids, (std::vector<LocalLevel>{{100.12, 1}}));
    EXPECT_DOUBLE_EQ(of(*second, Exchange::OkxLinear).spread, 0.08);

    t.bybit.books[0].send(book(Exchange::BybitLinear, kDelta, {{100, 0}, {99.5, 2, LevelAction::Remove}}, {}));
    auto third = next(t.loop, *rx);
    ASSERT_TRUE(third);
    EXPECT_EQ(of(*third, Exchange::BybitLinear).bids, (std::vector<LocalLevel>{{99, 3}, {98, 4}}));
    EXPECT_EQ(of(*third, Exchange::BybitLinear).best_bid, 99);
    EXPECT_EQ(of(*third, Exchange::OkxLinear).bids, (std::vector<LocalLevel>{{100.12, 1}})) << "OKX's book stays";

    // Crossing levels are shown as the venue sent them: a negative spread.
    t.bybit.books[0].send(book(Exchange::BybitLinear, kDelta, {{101.5, 1}}, {}));
    auto crossed = next(t.loop, *rx);
    ASSERT_TRUE(crossed);
    EXPECT_DOUBLE_EQ(of(*crossed, Exchange::BybitLinear).spread, -1.0);

    // A snapshot replaces the whole book.
    t.bybit.books[0].send(book(Exchange::BybitLinear, kSnapshot, {{90, 1}}, {}));
    auto fourth = next(t.loop, *rx);
    ASSERT_TRUE(fourth);
    const auto& replaced = of(*fourth, Exchange::BybitLinear);
    EXPECT_EQ(replaced.bids, (std::vector<LocalLevel>{{90, 1}}));
    EXPECT_TRUE(replaced.asks.empty());
    EXPECT_EQ(replaced.best_ask, 0.0);
    EXPECT_EQ(replaced.spread, 0.0);
}

TEST(AggregatedOrderBook, ALostConnectionEmptiesThatExchangesBookUntilItsNextSnapshot) {
    vx_core::log::ScopedCapture capture;
    TwoExchanges t;
    auto lost = std::make_shared<ConnectionLosses>();
    auto sources = t.sources();
    sources[0].lost = lost;
    MarketAggregator aggregator(t.loop.executor());
    auto rx = t.loop.run(aggregator.aggregated_order_book(std::move(sources), kPair, 5));
    ASSERT_TRUE(rx) << rx.error();
    t.bybit.books[0].send(book(Exchange::BybitLinear, kSnapshot, {{100, 1}}, {{101, 1}}));
    ASSERT_TRUE(next(t.loop, *rx));
    t.okx.books[0].send(book(Exchange::OkxLinear, kSnapshot, {{99.5, 2}}, {{100.5, 2}}));
    ASSERT_TRUE(next(t.loop, *rx));

    // Bybit's connection goes: a picture comes at once, without Bybit's
    // levels and with OKX's as they are.
    lost->lost();
    auto during = next(t.loop, *rx);
    ASSERT_TRUE(during);
    const auto& gone = of(*during, Exchange::BybitLinear);
    EXPECT_TRUE(gone.bids.empty() && gone.asks.empty());
    EXPECT_EQ(gone.best_bid, 0.0);
    EXPECT_EQ(of(*during, Exchange::OkxLinear).bids, (std::vector<LocalLevel>{{99.5, 2}}));
    t.okx.books[0].send(book(Exchange::OkxLinear, kDelta, {{99.6, 1}}, {}));
    auto okx_message = next(t.loop, *rx);
    ASSERT_TRUE(okx_message);
    EXPECT_TRUE(of(*okx_message, Exchange::BybitLinear).bids.empty());
    EXPECT_EQ(of(*okx_message, Exchange::OkxLinear).bids, (std::vector<LocalLevel>{{99.6, 1}, {99.5, 2}}));

    // Back again: a delta has no book to apply to; the snapshot starts one.
    t.bybit.books[0].send(book(Exchange::BybitLinear, kDelta, {{100.1, 3}}, {}));
    auto delta = next(t.loop, *rx);
    ASSERT_TRUE(delta);
    EXPECT_TRUE(of(*delta, Exchange::BybitLinear).bids.empty());
    t.bybit.books[0].send(book(Exchange::BybitLinear, kSnapshot, {{100.2, 1}}, {{100.8, 1}}));
    auto snapshot = next(t.loop, *rx);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(of(*snapshot, Exchange::BybitLinear).bids, (std::vector<LocalLevel>{{100.2, 1}}));
    t.bybit.books[0].send(book(Exchange::BybitLinear, kDelta, {{100.1, 3}}, {}));
    auto after = next(t.loop, *rx);
    ASSERT_TRUE(after);
    EXPECT_EQ(of(*after, Exchange::BybitLinear).bids, (std::vector<LocalLevel>{{100.2, 1}, {100.1, 3}}));
    EXPECT_EQ(capture->find("bybit_linear lost its connection: its levels are left out").size(), 1u);
}

TEST(AggregatedOrderBook, DepthZeroKeepsTheBestLevels) {
    TwoExchanges t;
    auto rx = t.subscribe(0);
    ASSERT_TRUE(rx);
    t.okx.books[0].send(book(Exchange::OkxLinear, kSnapshot, {{10, 1}}, {{11, 1}}));
    auto list = next(t.loop, *rx);
    ASSERT_TRUE(list);
    const auto& o = of(*list, Exchange::OkxLinear);
    EXPECT_TRUE(o.bids.empty() && o.asks.empty());
    EXPECT_EQ(o.best_bid, 10);
    EXPECT_EQ(o.best_ask, 11);
    EXPECT_EQ(o.spread, 1);
}

TEST(AggregatedOrderBook, SameExchangeTwiceSharesOneBook) {
    Loop loop;
    FakeMarketData md{Exchange::BybitLinear};
    FakeRest rest{Exchange::BybitLinear, symbol_info("BTCUSDT", 1, 1, Exchange::BybitLinear)};
    MarketAggregator aggregator(loop.executor());
    auto rx = loop.run(aggregator.aggregated_order_book({{&md, &rest, {}}, {&md, &rest, {}}}, kPair, 5));
    ASSERT_TRUE(rx);
    ASSERT_EQ(md.books.size(), 2u);
    md.books[0].send(book(Exchange::BybitLinear, kDelta, {{1, 1}}, {}));
    ASSERT_TRUE(next(loop, *rx));
    md.books[1].send(book(Exchange::BybitLinear, kDelta, {{2, 1}}, {}));
    auto list = next(loop, *rx);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().bids, (std::vector<LocalLevel>{{2, 1}, {1, 1}}));
}

TEST(AggregatedOrderBook, SetUpFailures) {
    struct Case {
        std::string name;
        std::function<void(TwoExchanges&)> arrange;
        std::string strategy_name;
        std::string error;
        bool okx_subscribed;
    };
    const std::vector<Case> cases = {
        {"symbol information refused", [](TwoExchanges& t) { t.okx_rest.refuse("rate limited"); }, "",
         "Failed to interact with rest client: An error occurred while calling the exchange's rest API: rate limited",
         false},
        {"strategy_name looked up instead of the pair", [](TwoExchanges&) {}, "BTC-PERP",
         "Unknown error: Failed to find symbol info for BTC-PERP", false},
        {"second subscription fails", [](TwoExchanges& t) { t.okx.fail_next("refused"); }, "",
         "Failed to acquire stream reader: refused", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoExchanges t;
        c.arrange(t);
        MarketAggregator aggregator(t.loop.executor());
        OrderBookSubscriptionParams params;
        if (!c.strategy_name.empty())
            params.extra_params = md::SubscriptionParams{{"strategy_name", c.strategy_name}};
        auto rx = t.loop.run(aggregator.aggregated_order_book(t.sources(params), kPair, 5));
        ASSERT_FALSE(rx);
        EXPECT_EQ(md::to_string(rx.error()), c.error);
        EXPECT_EQ(t.okx.books.size(), c.okx_subscribed ? 1u : 0u);
        // A stream opened before the failure is let go.
        for (auto& sender : t.bybit.books)
            EXPECT_TRUE(wait_until([&] { return sender.is_closed(); }));
    }

    // A pair of clients of different exchanges fails before any REST call.
    TwoExchanges t;
    MarketAggregator aggregator(t.loop.executor());
    auto rx = t.loop.run(aggregator.aggregated_order_book({{&t.bybit, &t.okx_rest, {}}, {&t.okx, &t.okx_rest, {}}},
                                                          kPair, 5));
    ASSERT_FALSE(rx);
    EXPECT_EQ(md::to_string(rx.error()), "Unknown error: Exchange mismatch between websocket client and rest client");
    EXPECT_EQ(t.okx_rest.symbol_calls, 0);
}

TEST(AggregatedOrderBook, ASlowReaderGetsTheNewestPictureAndMemoryStaysBounded) {
    vx_core::log::ScopedCapture capture;
    TwoExchanges t;
    auto rx = t.subscribe(10, 2);
    ASSERT_TRUE(rx);
    constexpr int kMessages = 200;
    for (int i = 1; i <= kMessages; ++i)
        t.bybit.books[0].send(book(Exchange::BybitLinear, kDelta, {{static_cast<double>(i), 1}}, {}));
    // Wait until the task took everything (the first drop comes long before
    // that on a slow machine); then at most the channel and one pending list
    // remain.
    ASSERT_TRUE(wait_until([&] { return t.bybit.books[0].size() == 0; }));
    ASSERT_TRUE(wait_until([&] { return capture->contains("dropped older updates"); }));
    ASSERT_TRUE(wait_until([&] { return rx->size() == 2; }));
    std::this_thread::sleep_for(20ms);
    int received = 0;
    std::optional<BookUpdates> last;
    while (auto list = rx->try_recv()) {
        ++received;
        last = std::move(*list);
        if (received == 2)
            std::this_thread::sleep_for(20ms); // lets the pending list in
    }
    EXPECT_LE(received, 3);
    ASSERT_TRUE(last);
    EXPECT_EQ(of(*last, Exchange::BybitLinear).best_bid, kMessages) << "the newest picture is never dropped";
    EXPECT_EQ(of(*last, Exchange::BybitLinear).bids.size(), 10u);
}

TEST(AggregatedOrderBook, DroppingTheReceiverEndsEveryTask) {
    TwoExchanges t;
    auto rx = t.subscribe(5);
    ASSERT_TRUE(rx);
    { auto gone = std::move(*rx); }
    EXPECT_TRUE(wait_until([&] { return t.bybit.books[0].is_closed() && t.okx.books[0].is_closed(); }));
}

TEST(AggregatedOrderBook, AnEndedStreamIsLoggedOnceAndTheOthersGoOn) {
    vx_core::log::ScopedCapture capture;
    TwoExchanges t;
    auto rx = t.subscribe(5);
    ASSERT_TRUE(rx);
    t.bybit.books.clear();
    ASSERT_TRUE(wait_until([&] { return capture->contains("Order book channel closed in aggregated order book"); }));
    t.okx.books[0].send(book(Exchange::OkxLinear, kDelta, {{1, 1}}, {}));
    auto list = next(t.loop, *rx);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(capture->find("Order book channel closed in aggregated order book").size(), 1u);
}

TEST(MergedStreams, TwoClientsInterleavedNothingLostUnderBackPressure) {
    Loop loop;
    FakeMarketData bybit{Exchange::BybitLinear};
    FakeMarketData okx{Exchange::OkxLinear};
    MarketAggregator aggregator(loop.executor(), 1);
    OrderBookSubscriptionParams params{20, 100, md::SubscriptionParams{{"depth", "1"}, {"x", "y"}}};
    auto rx = loop.run(aggregator.order_book({{&bybit, {{kPair, params}}}, {&okx, {{kPair, params}}}}));
    ASSERT_TRUE(rx);
    EXPECT_EQ(*bybit.book_requests[0][0].params,
              (md::SubscriptionParams{{"depth", "20"}, {"speed", "100"}, {"x", "y"}}));
    for (int i = 0; i < 20; ++i) {
        bybit.books[0].send(book(Exchange::BybitLinear, kDelta, {{static_cast<double>(i), 1}}, {}));
        okx.books[0].send(book(Exchange::OkxLinear, kDelta, {{static_cast<double>(i), 1}}, {}));
    }
    std::map<Exchange, std::vector<double>> seen;
    for (int i = 0; i < 40; ++i) {
        auto b = next(loop, *rx);
        ASSERT_TRUE(b);
        EXPECT_LE(rx->size(), 1u) << "bounded";
        seen[b->exchange].push_back(b->bids[0].price);
    }
    for (auto exchange : {Exchange::BybitLinear, Exchange::OkxLinear}) {
        ASSERT_EQ(seen[exchange].size(), 20u);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(seen[exchange][static_cast<std::size_t>(i)], i) << "in each client's order";
    }
}

TEST(MergedStreams, TradesAndCandlesEndWhenTheirClientsEnd) {
    vx_core::log::ScopedCapture capture;
    Loop loop;
    FakeMarketData bybit{Exchange::BybitLinear};
    MarketAggregator aggregator(loop.executor());
    auto trades = loop.run(aggregator.trade({{&bybit, {{kPair, std::nullopt}}}}));
    auto candles = loop.run(aggregator.candle({{&bybit, {{kPair, "1", std::nullopt}}}}));
    ASSERT_TRUE(trades && candles);
    UnifiedPublicTrade trade;
    trade.id = "t-1";
    bybit.trades[0].send(trade);
    auto got = next(loop, *trades);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, "t-1");
    bybit.trades.clear();
    bybit.candles.clear();
    EXPECT_TRUE(wait_until([&] {
        return capture->contains("Trade channel closed in aggregated trade") &&
               capture->contains("Candle channel closed in aggregated candle");
    }));
    // The reader learns that nothing more comes.
    EXPECT_FALSE(next(loop, *trades));
    EXPECT_FALSE(next(loop, *candles));
}

TEST(MergedStreams, NoClientsEndsAtOnceAndAFailureIsReturned) {
    Loop loop;
    MarketAggregator aggregator(loop.executor());
    auto empty = loop.run(aggregator.candle({}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->try_recv().error(), vx_core::sync::TryRecvError::closed());

    FakeMarketData first{Exchange::BybitLinear};
    FakeMarketData second{Exchange::OkxLinear};
    second.fail_next("no such topic");
    auto failed = loop.run(aggregator.trade({{&first, {{kPair, std::nullopt}}}, {&second, {{kPair, std::nullopt}}}}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(md::to_string(failed.error()), "Failed to acquire stream reader: no such topic");
    EXPECT_TRUE(wait_until([&] { return first.trades[0].is_closed(); }));
}

} // namespace
