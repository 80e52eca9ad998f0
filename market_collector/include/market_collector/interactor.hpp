#pragma once

// The caller's handle on a started market collector: subscription and
// unsubscription records go in, collected records come out, one bounded
// channel of each per kind. Shared by reference counting; every operation
// may be called from any task at once. Dropping the last handle winds the
// collector down.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "market_collector/subscriptions.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_local_order_book_update.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_public_trade.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/utils/error.hpp"

namespace market_collector::market_collector {
class MarketCollector;
} // namespace market_collector::market_collector

namespace market_collector::interactor {

inline constexpr std::string_view kSendClosed = "sending on a closed channel";
inline constexpr std::string_view kReceiveClosed = "receiving on a closed channel";

// Records each channel holds before its sender waits.
inline constexpr std::size_t kChannelCapacity = 65535;

using BookUpdates = std::vector<ent::market::UnifiedLocalOrderBookUpdate>;

template <typename T>
using Sent = boost::asio::awaitable<std::expected<void, vx_core::utils::Error>>;
template <typename T>
using Received = boost::asio::awaitable<std::expected<T, vx_core::utils::Error>>;

class MarketCollectorInteractor {
public:
    // A send completes once the record is queued (waiting while the channel
    // is full); whether the collector takes it shows only in its log and in
    // what arrives. Fails with kSendClosed once the collector is gone.
    Sent<AggregatedOrderBookSubscription> subscribe_aggregated_order_book(AggregatedOrderBookSubscription record) const;
    Sent<AggregatedOrderBookSubscription> unsubscribe_aggregated_order_book(AggregatedOrderBookSubscription record) const;
    Sent<OrderBookSubscription> subscribe_order_book(OrderBookSubscription record) const;
    Sent<OrderBookSubscription> unsubscribe_order_book(OrderBookSubscription record) const;
    Sent<CandleSubscription> subscribe_candle(CandleSubscription record) const;
    Sent<CandleSubscription> unsubscribe_candle(CandleSubscription record) const;
    Sent<TradeSubscription> subscribe_trade(TradeSubscription record) const;
    Sent<TradeSubscription> unsubscribe_trade(TradeSubscription record) const;

    // The next record of the kind, from whichever subscription; each record
    // goes to one listener. Waits without a limit; fails with kReceiveClosed
    // once the collector is gone and the channel is drained.
    Received<BookUpdates> listen_aggregated_order_book() const;
    Received<ent::market::UnifiedOrderBook> listen_order_book() const;
    Received<ent::market::UnifiedCandle> listen_candle() const;
    Received<ent::market::UnifiedPublicTrade> listen_trade() const;

    // The next aggregated-book record if one is queued now, without waiting;
    // nullopt when none is (also once the collector is gone). Any thread.
    std::optional<BookUpdates> try_listen_aggregated_order_book() const;

    // Records waiting in the candle and aggregated-book data channels.
    std::size_t queued_candles() const { return candle_rx_.size(); }
    std::size_t queued_aggregated_order_books() const { return aggregated_order_book_rx_.size(); }

private:
    friend class ::market_collector::market_collector::MarketCollector;
    template <typename T>
    using Tx = vx_core::sync::mpsc::Sender<T>;
    template <typename T>
    using Rx = vx_core::sync::mpsc::Receiver<T>;

    MarketCollectorInteractor(Tx<AggregatedOrderBookSubscription> aggregated_order_book_tx,
                              Tx<AggregatedOrderBookSubscription> aggregated_order_book_unsubscribe_tx,
                              Rx<BookUpdates> aggregated_order_book_rx, Tx<OrderBookSubscription> order_book_tx,
                              Tx<OrderBookSubscription> order_book_unsubscribe_tx,
                              Rx<ent::market::UnifiedOrderBook> order_book_rx, Tx<CandleSubscription> candle_tx,
                              Tx<CandleSubscription> candle_unsubscribe_tx, Rx<ent::market::UnifiedCandle> candle_rx,
                              Tx<TradeSubscription> trade_tx, Tx<TradeSubscription> trade_unsubscribe_tx,
                              Rx<ent::market::UnifiedPublicTrade> trade_rx);

    Tx<AggregatedOrderBookSubscription> aggregated_order_book_tx_;
    Tx<AggregatedOrderBookSubscription> aggregated_order_book_unsubscribe_tx_;
    mutable Rx<BookUpdates> aggregated_order_book_rx_;
    Tx<OrderBookSubscription> order_book_tx_;
    Tx<OrderBookSubscription> order_book_unsubscribe_tx_;
    mutable Rx<ent::market::UnifiedOrderBook> order_book_rx_;
    Tx<CandleSubscription> candle_tx_;
    Tx<CandleSubscription> candle_unsubscribe_tx_;
    mutable Rx<ent::market::UnifiedCandle> candle_rx_;
    Tx<TradeSubscription> trade_tx_;
    Tx<TradeSubscription> trade_unsubscribe_tx_;
    mutable Rx<ent::market::UnifiedPublicTrade> trade_rx_;
};

} // namespace market_collector::interactor
