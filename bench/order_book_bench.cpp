// The local order book's cost per level update (the aggregated book applies
// every level of every venue message), and the aggregator end to end: book
// messages of two in-process sources to update lists on the reader's side.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vx_core/domain/exchanges/aggregation/local_order_book.hpp"
#include "vx_core/domain/exchanges/aggregation/market_aggregator.hpp"
#include "vx_core/testing/fake_market_clients.hpp"

namespace {

using vx_core::domain::exchanges::entities::market::Level;
using vx_core::domain::exchanges::entities::market::LevelAction;
using vx_core::domain::exchanges::local_order_book::LocalOrderBook;
namespace agg = vx_core::domain::exchanges::market_aggregator;
namespace fakes = vx_core::testing::market_clients;

// Updates around the top of a book of `state.range(0)` levels a side, as a
// venue's deltas mostly are: quantity changes, removals and re-insertions.
void BM_LocalBookLevelUpdate(benchmark::State& state) {
    const auto levels = static_cast<int>(state.range(0));
    LocalOrderBook book(1, 3);
    for (int i = 0; i < levels; ++i) {
        book.update(Level{65'000.0 - 0.1 * i, 1.0, LevelAction::Update}, false);
        book.update(Level{65'000.1 + 0.1 * i, 1.0, LevelAction::Update}, true);
    }
    std::mt19937 random(7);
    std::vector<Level> updates;
    for (int i = 0; i < 4096; ++i) {
        const int offset = static_cast<int>(random() % 50);
        const double quantity = (random() % 5 == 0) ? 0.0 : 0.001 * static_cast<double>(random() % 5000 + 1);
        updates.push_back(Level{65'000.0 - 0.1 * offset, quantity, LevelAction::Update});
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const Level& level = updates[i++ & 4095];
        book.update(level, (i & 1) != 0);
        benchmark::DoNotOptimize(book);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocalBookLevelUpdate)->Arg(50)->Arg(500);

// Venue messages of 10 levels applied, each followed by a list of two
// updates cut to depth 20 for the reader.
void BM_AggregatedBookThroughput(benchmark::State& state) {
    fakes::Loop loop;
    fakes::FakeMarketData a(fakes::Exchange::BybitLinear);
    fakes::FakeMarketData b(fakes::Exchange::OkxLinear);
    fakes::FakeRest a_rest(fakes::Exchange::BybitLinear, fakes::symbol_info("BTCUSDT", 1, 3, fakes::Exchange::BybitLinear));
    fakes::FakeRest b_rest(fakes::Exchange::OkxLinear, fakes::symbol_info("BTC-USDT-SWAP", 1, 3, fakes::Exchange::OkxLinear));
    agg::MarketAggregator aggregator(loop.executor());
    auto rx = loop.run(aggregator.aggregated_order_book({{&a, &a_rest, {}}, {&b, &b_rest, {}}},
                                                         fakes::CurrencyPair{"BTC", "USDT"}, 20));
    if (!rx) {
        state.SkipWithError("set-up failed");
        return;
    }
    fakes::UnifiedOrderBook message;
    message.exchange = fakes::Exchange::BybitLinear;
    message.data_type = vx_core::domain::exchanges::entities::market::OrderBookDataType::Delta;
    for (int i = 0; i < 5; ++i) {
        message.bids.push_back(Level{65'000.0 - 0.1 * i, 1.0, LevelAction::Update});
        message.asks.push_back(Level{65'000.1 + 0.1 * i, 1.0, LevelAction::Update});
    }
    auto sender = a.book_stream(0);
    // Round trip (state.range(0) == 1): one message, then its list. Burst:
    // a batch of messages, then lists until the one showing the last of them
    // (a reader that is behind skips the pictures in between).
    const int batch = static_cast<int>(state.range(0));
    double price = 70'000.0; // above the other levels: each message has the best bid
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            price += 1.0;
            message.bids[0].price = price;
            message.asks[0].price = price + 0.5;
            sender.send(message);
        }
        for (;;) {
            auto list = rx->blocking_recv();
            if (!list || list->empty() || list->front().best_bid == price)
                break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_AggregatedBookThroughput)->Arg(1)->Arg(1000)->UseRealTime();

} // namespace
