#include <gtest/gtest.h>

#include <chrono>

#include <boost/asio/steady_timer.hpp>

#include "market_collector/market_collector.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/fake_market_clients.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

using namespace vx_core::testing::market_clients;
using namespace std::chrono_literals;
using market_collector::interactor::AggregatedOrderBookSubscription;
using market_collector::interactor::CandleSubscription;
using market_collector::interactor::MarketCollectorInteractor;
using market_collector::market_collector::Clients;
using market_collector::market_collector::MarketCollector;
using ent::market::Interval;
using vx_core::testing::wait_until;

const CurrencyPair kBtc{"BTC", "USDT"};
const CurrencyPair kEth{"ETH", "USDT"};

UnifiedCandle candle(const CurrencyPair& pair, double close) {
    UnifiedCandle c;
    c.symbol = pair;
    c.close = close;
    c.exchange = Exchange::BybitLinear;
    return c;
}

CandleSubscription candles_of(std::vector<std::pair<Exchange, CurrencyPair>> elements,
                              Interval interval = Interval::OneMinute) {
    CandleSubscription record;
    for (auto& [exchange, pair] : elements)
        record.exchanges.emplace_back(exchange, pair, interval, std::nullopt);
    return record;
}

// A started collector over in-process clients of Bybit linear and OKX linear.
struct Collector {
    Loop loop;
    FakeMarketData* bybit = nullptr;
    FakeMarketData* okx = nullptr;
    std::shared_ptr<MarketCollectorInteractor> handle;

    Collector() {
        Clients clients;
        auto bybit_md = std::make_unique<FakeMarketData>(Exchange::BybitLinear);
        auto okx_md = std::make_unique<FakeMarketData>(Exchange::OkxLinear);
        bybit = bybit_md.get();
        okx = okx_md.get();
        clients.emplace_back(std::move(bybit_md), std::make_unique<FakeRest>(Exchange::BybitLinear,
                                                                            symbol_info("BTCUSDT", 1, 3, Exchange::BybitLinear)));
        clients.emplace_back(std::move(okx_md), std::make_unique<FakeRest>(Exchange::OkxLinear,
                                                                          symbol_info("BTC-USDT-SWAP", 1, 3, Exchange::OkxLinear)));
        handle = MarketCollector(std::move(clients)).start();
    }

    void subscribe(CandleSubscription record) {
        ASSERT_TRUE(loop.run(handle->subscribe_candle(std::move(record))));
    }
    void unsubscribe(CandleSubscription record) {
        ASSERT_TRUE(loop.run(handle->unsubscribe_candle(std::move(record))));
    }
    std::optional<UnifiedCandle> listen() {
        auto got = loop.run([](auto shared) -> asio::awaitable<std::optional<UnifiedCandle>> {
            using namespace asio::experimental::awaitable_operators;
            asio::steady_timer timer(co_await asio::this_coro::executor, 5s);
            auto r = co_await (shared->listen_candle() || timer.async_wait(asio::use_awaitable));
            if (r.index() == 1 || !std::get<0>(r))
                co_return std::nullopt;
            co_return std::move(*std::get<0>(r));
        }(handle));
        return got;
    }
};

TEST(MarketCollector, ForwardsCandlesAndRefusesARepeatWhileTheFirstGoesOn) {
    vx_core::log::ScopedCapture capture;
    Collector c;
    c.subscribe(candles_of({{Exchange::BybitLinear, kBtc}}));
    ASSERT_TRUE(wait_until([&] { return c.bybit->opened_candles() == 1; }));
    EXPECT_EQ(c.bybit->candle_requests[0][0].params, std::nullopt);

    c.subscribe(candles_of({{Exchange::BybitLinear, kEth}, {Exchange::BybitLinear, kBtc}}));
    ASSERT_TRUE(wait_until([&] { return capture->contains("Already subscribed to candle for (BybitLinear"); }));
    EXPECT_EQ(c.bybit->opened_candles(), 1u) << "a record with one repeated element is refused whole";

    // Another interval of the same pair is another subscription.
    c.subscribe(candles_of({{Exchange::BybitLinear, kBtc}}, Interval::FiveMinute));
    ASSERT_TRUE(wait_until([&] { return c.bybit->opened_candles() == 2; }));

    c.bybit->candle_stream(0).send(candle(kBtc, 101));
    auto got = c.listen();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->close, 101);
}

TEST(MarketCollector, AnExchangeWithoutAClientIsRefusedAndRecordedNowhere) {
    vx_core::log::ScopedCapture capture;
    Collector c;
    c.subscribe(candles_of({{Exchange::GateIoLinear, kBtc}, {Exchange::BybitLinear, kBtc}}));
    ASSERT_TRUE(wait_until([&] { return c.bybit->opened_candles() == 1; }));
    const auto refused = capture->find("No client for GateIoLinear");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].level, vx_core::log::Level::Warn);
    EXPECT_NE(refused[0].text.find("not subscribed"), std::string::npos);

    // Nothing holds the refused key: unsubscribing it finds nothing, and the
    // served element goes on.
    c.unsubscribe(candles_of({{Exchange::GateIoLinear, kBtc}}));
    ASSERT_TRUE(wait_until([&] { return capture->contains("Not subscribed to candle for (GateIoLinear"); }));
    c.bybit->candle_stream(0).send(candle(kBtc, 7));
    auto got = c.listen();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->close, 7);

    // A record of refused elements only subscribes nothing.
    c.subscribe(candles_of({{Exchange::KucoinSpot, kEth}}));
    ASSERT_TRUE(wait_until([&] { return capture->contains("No client for KucoinSpot"); }));
    EXPECT_EQ(c.bybit->opened_candles() + c.okx->opened_candles(), 1u);
}

TEST(MarketCollector, UnsubscribingOneOfTwoStopsOnlyThatOne) {
    Collector c;
    c.subscribe(candles_of({{Exchange::BybitLinear, kBtc}}));
    c.subscribe(candles_of({{Exchange::OkxLinear, kEth}}));
    ASSERT_TRUE(wait_until([&] { return c.bybit->opened_candles() == 1 && c.okx->opened_candles() == 1; }));

    c.unsubscribe(candles_of({{Exchange::BybitLinear, kBtc}}));
    auto bybit_stream = c.bybit->candle_stream(0);
    ASSERT_TRUE(wait_until([&] { return bybit_stream.is_closed(); })) << "its stream was let go";
    auto okx_stream = c.okx->candle_stream(0);
    EXPECT_FALSE(okx_stream.is_closed());
    okx_stream.send(candle(kEth, 42));
    auto got = c.listen();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->close, 42);

    // Its keys are free again.
    c.subscribe(candles_of({{Exchange::BybitLinear, kBtc}}));
    ASSERT_TRUE(wait_until([&] { return c.bybit->opened_candles() == 2; }));
}

TEST(MarketCollector, AnEndedStreamReleasesItsKeys) {
    vx_core::log::ScopedCapture capture;
    Collector c;
    c.subscribe(candles_of({{Exchange::BybitLinear, kBtc}}));
    ASSERT_TRUE(wait_until([&] { return c.bybit->opened_candles() == 1; }));
    c.bybit->end_candle_stream(0);
    ASSERT_TRUE(wait_until([&] { return capture->contains("Candle stream closed in market_collector"); }));
    c.subscribe(candles_of({{Exchange::BybitLinear, kBtc}}));
    ASSERT_TRUE(wait_until([&] { return c.bybit->opened_candles() == 2; }));
    EXPECT_FALSE(capture->contains("Already subscribed"));
}

TEST(MarketCollector, AFailedSubscriptionRecordsNothing) {
    vx_core::log::ScopedCapture capture;
    Collector c;
    c.bybit->fail_next("topic refused");
    c.subscribe(candles_of({{Exchange::BybitLinear, kBtc}}));
    ASSERT_TRUE(wait_until([&] { return capture->contains("Failed to subscribe to candle: Failed to acquire stream reader: topic refused"); }));
    c.subscribe(candles_of({{Exchange::BybitLinear, kBtc}}));
    ASSERT_TRUE(wait_until([&] { return c.bybit->opened_candles() == 1; }));
}

TEST(MarketCollector, AggregatesTheBooksOfTwoExchanges) {
    Collector c;
    AggregatedOrderBookSubscription record;
    record.exchanges = {{Exchange::BybitLinear, {50, std::nullopt, std::nullopt}},
                        {Exchange::OkxLinear, {50, std::nullopt, std::nullopt}}};
    record.symbol = kBtc;
    record.depth = 1;
    ASSERT_TRUE(c.loop.run(c.handle->subscribe_aggregated_order_book(record)));
    ASSERT_TRUE(wait_until([&] { return c.bybit->opened_books() == 1 && c.okx->opened_books() == 1; }));
    UnifiedOrderBook book;
    book.exchange = Exchange::OkxLinear;
    book.bids = {{10, 1}, {9, 1}};
    c.okx->book_stream(0).send(book);
    auto list = c.loop.run(c.handle->listen_aggregated_order_book());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    for (const auto& update : *list) {
        if (update.exchange == Exchange::OkxLinear)
            EXPECT_EQ(update.bids, (std::vector<ent::market::LocalLevel>{{10, 1}}));
        else
            EXPECT_TRUE(update.bids.empty());
    }
    // The same symbol at another depth is another subscription.
    record.depth = 2;
    ASSERT_TRUE(c.loop.run(c.handle->subscribe_aggregated_order_book(record)));
    EXPECT_TRUE(wait_until([&] { return c.bybit->opened_books() == 2; }));
}

TEST(MarketCollector, DroppingTheHandleWindsEverythingDown) {
    vx_core::log::ScopedCapture capture;
    Collector c;
    c.subscribe(candles_of({{Exchange::BybitLinear, kBtc}}));
    ASSERT_TRUE(wait_until([&] { return c.bybit->opened_candles() == 1; }));
    auto stream = c.bybit->candle_stream(0);
    // The clients go with the collector; keep them alive through a copy of
    // the stream only.
    c.handle.reset();
    ASSERT_TRUE(wait_until([&] { return stream.is_closed(); }));
    // One line per collector (the Python test counts them in a process of
    // its own; here collectors of earlier tests may still be winding down).
    // A stop the owner asked for is no failure.
    ASSERT_TRUE(wait_until([&] { return capture->contains("Market collector stopped: its handle was dropped"); }));
    const auto stopped = capture->find("Market collector stopped");
    EXPECT_EQ(stopped[0].level, vx_core::log::Level::Info);
    EXPECT_FALSE(capture->contains("Failed to process"));
}

TEST(MarketCollector, WithoutClientsEveryElementIsRefused) {
    vx_core::log::ScopedCapture capture;
    auto handle = MarketCollector(Clients{}).start();
    Loop loop;
    ASSERT_TRUE(loop.run(handle->subscribe_candle(candles_of({{Exchange::BybitLinear, kBtc}}))));
    EXPECT_TRUE(wait_until([&] { return capture->contains("No client for BybitLinear"); }));
    EXPECT_EQ(handle->queued_candles(), 0u);
}

} // namespace
