/*
 * Gives callers the near end of the collector's channels: subscription records go in, market data
 * comes out. The subscribe and unsubscribe methods pass their record to send, and the awaited
 * listen methods read through receive. The collector's loops at the far ends run on their own
 * strand, so a successful send says only that the record was queued; a refusal shows up in the
 * collector's log, not in the result. Destroying the interactor drops its senders, and the
 * collector stops once its request channels have closed.
 */
#include "market_collector/interactor.hpp"

#include <boost/asio/use_awaitable.hpp>

#include "vx_core/runtime/nothrow.hpp"

namespace market_collector::interactor {
namespace {

using vx_core::runtime::nothrow;

// A copy per call: one sender handle is not for concurrent use.
template <typename T>
boost::asio::awaitable<std::expected<void, vx_core::utils::Error>> send(const vx_core::sync::mpsc::Sender<T>& shared,
                                                                       T record) {
    // The awaitable is lazy, so this copy is made at the first resume and `shared` must still be
    // alive then. From here on the send works on its own handle.
    auto sender = shared;
    auto [error, sent] = co_await sender.send(std::move(record), nothrow);
    // An operation error and a closed channel both come back as kSendClosed, so the caller cannot
    // tell them apart.
    if (error || !sent)
        co_return std::unexpected(vx_core::utils::Error(std::string(kSendClosed)));
    co_return std::expected<void, vx_core::utils::Error>();
}

// Several listeners may wait on the one receiver at once: each receive
// works on the shared channel state only.
template <typename T>
boost::asio::awaitable<std::expected<T, vx_core::utils::Error>> receive(vx_core::sync::mpsc::Receiver<T>& receiver) {
    // What is queued already is taken without a trip through the executor.
    if (auto ready = receiver.try_recv())
        co_return std::move(*ready);
    // The reference stays in use while suspended, so the receiver has to outlive the whole wait.
    // An operation error keeps its own text; an empty item without an error means the channel has
    // closed.
    auto [error, item] = co_await receiver.recv(nothrow);
    if (error)
        co_return std::unexpected(vx_core::utils::Error(error.message()));
    if (!item)
        co_return std::unexpected(vx_core::utils::Error(std::string(kReceiveClosed)));
    co_return std::move(*item);
}

} // namespace

// The subscribe and unsubscribe senders of one kind share a type, so swapping them would still
// compile. The order has to match the call in MarketCollector::start.
MarketCollectorInteractor::MarketCollectorInteractor(
    Tx<AggregatedOrderBookSubscription> aggregated_order_book_tx,
    Tx<AggregatedOrderBookSubscription> aggregated_order_book_unsubscribe_tx, Rx<BookUpdates> aggregated_order_book_rx,
    Tx<OrderBookSubscription> order_book_tx, Tx<OrderBookSubscription> order_book_unsubscribe_tx,
    Rx<ent::market::UnifiedOrderBook> order_book_rx, Tx<CandleSubscription> candle_tx,
    Tx<CandleSubscription> candle_unsubscribe_tx, Rx<ent::market::UnifiedCandle> candle_rx,
    Tx<TradeSubscription> trade_tx, Tx<TradeSubscription> trade_unsubscribe_tx,
    Rx<ent::market::UnifiedPublicTrade> trade_rx)
    : aggregated_order_book_tx_(std::move(aggregated_order_book_tx)),
      aggregated_order_book_unsubscribe_tx_(std::move(aggregated_order_book_unsubscribe_tx)),
      aggregated_order_book_rx_(std::move(aggregated_order_book_rx)), order_book_tx_(std::move(order_book_tx)),
      order_book_unsubscribe_tx_(std::move(order_book_unsubscribe_tx)), order_book_rx_(std::move(order_book_rx)),
      candle_tx_(std::move(candle_tx)), candle_unsubscribe_tx_(std::move(candle_unsubscribe_tx)),
      candle_rx_(std::move(candle_rx)), trade_tx_(std::move(trade_tx)),
      trade_unsubscribe_tx_(std::move(trade_unsubscribe_tx)), trade_rx_(std::move(trade_rx)) {}

// Not a coroutine itself: it hands back send's awaitable, and nothing is queued until the caller
// awaits it.
Sent<AggregatedOrderBookSubscription> MarketCollectorInteractor::subscribe_aggregated_order_book(
    AggregatedOrderBookSubscription record) const {
    return send(aggregated_order_book_tx_, std::move(record));
}
// The collector matches on exchange, pair and depth, so the record must repeat the depth it was
// subscribed with.
Sent<AggregatedOrderBookSubscription> MarketCollectorInteractor::unsubscribe_aggregated_order_book(
    AggregatedOrderBookSubscription record) const {
    return send(aggregated_order_book_unsubscribe_tx_, std::move(record));
}
Sent<OrderBookSubscription> MarketCollectorInteractor::subscribe_order_book(OrderBookSubscription record) const {
    return send(order_book_tx_, std::move(record));
}
Sent<OrderBookSubscription> MarketCollectorInteractor::unsubscribe_order_book(OrderBookSubscription record) const {
    return send(order_book_unsubscribe_tx_, std::move(record));
}
Sent<CandleSubscription> MarketCollectorInteractor::subscribe_candle(CandleSubscription record) const {
    return send(candle_tx_, std::move(record));
}
Sent<CandleSubscription> MarketCollectorInteractor::unsubscribe_candle(CandleSubscription record) const {
    return send(candle_unsubscribe_tx_, std::move(record));
}
Sent<TradeSubscription> MarketCollectorInteractor::subscribe_trade(TradeSubscription record) const {
    return send(trade_tx_, std::move(record));
}
Sent<TradeSubscription> MarketCollectorInteractor::unsubscribe_trade(TradeSubscription record) const {
    return send(trade_unsubscribe_tx_, std::move(record));
}

Received<BookUpdates> MarketCollectorInteractor::listen_aggregated_order_book() const {
    return receive(aggregated_order_book_rx_);
}
// Never suspends. Whatever the reason try_recv has nothing to give, the answer is nullopt, so a
// closed channel looks the same as an empty one here; listen_aggregated_order_book does tell them
// apart.
std::optional<BookUpdates> MarketCollectorInteractor::try_listen_aggregated_order_book() const {
    if (auto ready = aggregated_order_book_rx_.try_recv())
        return std::move(*ready);
    return std::nullopt;
}
Received<ent::market::UnifiedOrderBook> MarketCollectorInteractor::listen_order_book() const {
    return receive(order_book_rx_);
}
Received<ent::market::UnifiedCandle> MarketCollectorInteractor::listen_candle() const { return receive(candle_rx_); }
Received<ent::market::UnifiedPublicTrade> MarketCollectorInteractor::listen_trade() const { return receive(trade_rx_); }

} // namespace market_collector::interactor
