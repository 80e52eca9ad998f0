#pragma once

// Turns the public streams of several exchanges' market-data clients into
// single receivers: order books, trades and candles merged unchanged, and an
// aggregated order book that keeps one LocalOrderBook per exchange for one
// symbol and, after every order-book message of any of them (and every lost
// connection of one), emits one update per exchange (best levels, sides cut
// to a depth, spread).
//
// Every output channel is bounded. The merged streams wait for room (the
// back-pressure reaches the venue stream); an aggregated book never waits:
// each update list is a whole picture, so while the reader is behind only
// the newest unsent list is kept and older ones are dropped (logged,
// rate-limited). Dropping a returned receiver ends every task behind it; a
// returned stream ends (the reader sees its end) once every source stream
// behind it has ended.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_local_order_book_update.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"
#include "vx_core/sync/watch.hpp"

namespace vx_core::domain::exchanges::market_aggregator {

namespace md = market_data;

inline constexpr std::string_view kTarget = "vx_core::domain::exchanges::market_aggregator";
// Records a merged stream holds for a reader that is behind.
inline constexpr std::size_t kDefaultCapacity = 4096;

// One exchange's order-book subscription, handed to its market-data client
// as the parameters "depth" and "speed" beside the extra ones.
struct OrderBookSubscriptionParams {
    std::optional<std::uint64_t> depth;
    std::optional<std::uint64_t> speed;
    std::optional<md::SubscriptionParams> extra_params;

    friend bool operator==(const OrderBookSubscriptionParams&, const OrderBookSubscriptionParams&) = default;
};

std::string debug_string(const OrderBookSubscriptionParams& params);
// The market-data client's parameters: the extra ones, then "depth" and
// "speed" when given (these two win over extra ones of the same name).
md::SubscriptionParams to_subscription_params(const OrderBookSubscriptionParams& params);

// The extra parameter naming the venue symbol an aggregated book looks up
// in the symbol information instead of the pair's own spelling.
inline constexpr std::string_view kStrategyNameParam = "strategy_name";

using BookUpdates = std::vector<entities::market::UnifiedLocalOrderBookUpdate>;

template <typename T>
using MergedResult = boost::asio::awaitable<std::expected<md::StreamReceiver<T>, md::MarketDataError>>;

// Clients are borrowed for the call only: the streams they open live on
// without them.
struct OrderBookSource {
    const md::UnifiedMarketData* client = nullptr;
    std::vector<std::pair<entities::CurrencyPair, OrderBookSubscriptionParams>> subscriptions;
};
struct TradeSource {
    const md::UnifiedMarketData* client = nullptr;
    std::vector<md::SymbolSubscription> subscriptions;
};
struct CandleSource {
    const md::UnifiedMarketData* client = nullptr;
    std::vector<md::CandleSubscription> subscriptions; // interval in the venue's own text
};
// How many times a market-data client's connection has been lost, counted
// by its owner from the client's disconnect callback; the aggregated books
// of that client learn of each loss at once.
class ConnectionLosses {
public:
    ConnectionLosses() : signal_(sync::watch::channel<std::uint64_t>(0).first) {}

    // From the disconnect callback (one thread at a time).
    void lost() { signal_.send_replace(count_.fetch_add(1) + 1); }

    std::uint64_t count() const { return count_.load(); }
    sync::watch::Receiver<std::uint64_t> watch() const { return signal_.subscribe(); }

private:
    std::atomic<std::uint64_t> count_{0};
    sync::watch::Sender<std::uint64_t> signal_;
};

using LostConnections = std::shared_ptr<ConnectionLosses>;

struct AggregatedSource {
    const md::UnifiedMarketData* client = nullptr;
    const rest_caller::UnifiedRestClient* rest = nullptr;
    OrderBookSubscriptionParams params;
    // When given, a lost connection empties the exchange's book, which then
    // takes no delta until the exchange's next snapshot: levels from before
    // an outage are never shown as current.
    LostConnections lost;
};

class MarketAggregator {
public:
    // Tasks run on strands of `executor` (the engine runtime by default).
    explicit MarketAggregator(std::size_t capacity = kDefaultCapacity);
    MarketAggregator(boost::asio::any_io_executor executor, std::size_t capacity = kDefaultCapacity);

    // Each fails with the first client's failure; streams already opened
    // for earlier clients then end.
    MergedResult<entities::market::UnifiedOrderBook> order_book(std::vector<OrderBookSource> sources) const;
    MergedResult<entities::market::UnifiedPublicTrade> trade(std::vector<TradeSource> sources) const;
    MergedResult<entities::market::UnifiedCandle> candle(std::vector<CandleSource> sources) const;

    // One book per exchange (an exchange listed twice shares its book), made
    // with the precisions of the symbol's information from the exchange's
    // REST client. The books start empty and fill from the streams: a
    // snapshot replaces a book, a delta applies on top. A book whose
    // exchange lost its connection is empty until its next snapshot.
    MergedResult<BookUpdates> aggregated_order_book(std::vector<AggregatedSource> sources,
                                                    entities::CurrencyPair symbol, std::uint64_t depth) const;

private:
    boost::asio::any_io_executor executor_;
    std::size_t capacity_;
};

} // namespace vx_core::domain::exchanges::market_aggregator
