#pragma once

// The venue-independent public market-data interface. Operations that open a
// stream return at once with the receiving end of a channel that the
// connector's task feeds with converted messages.

#include <expected>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vx_core/domain/exchanges/base_client.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_funding_rate.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_public_trade.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_ticker.hpp"
#include "vx_core/domain/exchanges/market_data/market_data_error.hpp"
#include "vx_core/domain/exchanges/market_data/subscription.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_core::domain::exchanges::market_data {

template <typename T>
using MarketDataResult = boost::asio::awaitable<std::expected<T, MarketDataError>>;

template <typename T>
using StreamReceiver = sync::mpsc::Receiver<T>;

class UnifiedMarketData : public BaseClient {
public:
    virtual std::string debug_string() const = 0;

    virtual MarketDataResult<StreamReceiver<entities::market::UnifiedOrderBook>> unified_order_book(
        std::vector<SymbolSubscription> subscriptions) const = 0;
    // Subscribes more symbols on the stream already open.
    virtual MarketDataResult<void> unified_send_order_book_subscriptions(
        std::vector<SymbolSubscription> subscriptions) const = 0;
    virtual MarketDataResult<StreamReceiver<entities::market::UnifiedPublicTrade>> unified_trade(
        std::vector<SymbolSubscription> subscriptions) const = 0;
    virtual MarketDataResult<void> unified_send_trade_subscriptions(
        std::vector<SymbolSubscription> subscriptions) const = 0;
    virtual MarketDataResult<StreamReceiver<entities::market::UnifiedCandle>> unified_candle(
        std::vector<CandleSubscription> subscriptions) const = 0;
    virtual MarketDataResult<void> unified_send_candle_subscriptions(
        std::vector<CandleSubscription> subscriptions) const = 0;
    // Venues without tickers answer with unsupported_ticker() (market_data_error.hpp).
    virtual MarketDataResult<StreamReceiver<entities::market::UnifiedTicker>> unified_ticker(
        std::vector<SubscriptionEntry> subscriptions) const = 0;
    virtual MarketDataResult<StreamReceiver<entities::market::UnifiedFundingRate>> unified_funding_rate(
        std::vector<SubscriptionEntry> subscriptions) const = 0;
};

} // namespace vx_core::domain::exchanges::market_data
