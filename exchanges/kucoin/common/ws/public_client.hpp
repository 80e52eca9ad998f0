#pragma once

// The market-data client of a KuCoin public stream: order books (the best
// 50 on spot, 5 on futures unless a "depth" is named), public trades and
// candles, as KuCoin's records or as unified records; on the futures
// markets also funding rates, read over REST each time the contract's
// instrument topic pushes. Each stream forwards only its own topics; a topic
// shared by several streams of one client is subscribed once and
// unsubscribed when its last stream goes.
//
// A market declares what sets it apart in a traits struct: its family,
// exchange, REST client, log targets, record types and order-book topic.
// The definitions live in public_client_impl.hpp, instantiated once in each
// market's client.cpp.
// https://www.kucoin.com/docs/websocket/spot-trading/public-channels/level2-50-best-ask-bid-orders
// https://www.kucoin.com/docs/websocket/futures-trading/public-channels/level2-5-best-ask-bid-orders

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/stream/stream_tasks.hpp"
#include "kucoin/common/ws/models.hpp"
#include "kucoin/common/ws/streams.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"

namespace vx_exchanges::kucoin::ws {

namespace md = vx_core::domain::exchanges::market_data;

using PublicConfig = vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string>;

// The subscription of one topic: the pair and its parameters travel with it.
kit::stream::SubscriptionMessage topic_message(std::string topic, const ent::CurrencyPair& pair,
                                               const std::optional<md::SubscriptionParams>& params);

// The order-book topic: `prefix` + "Depth" + the "depth" parameter, else
// `prefix` + the market's default depth part ("Depth50", "Depth5"). KuCoin
// has no plain "/spotMarket/level2:" topic, and its "/contractMarket/level2:"
// pushes single changes, not a book: a book is always one of the best-N.
std::string book_topic(std::string_view prefix, std::string_view default_depth, std::string_view symbol,
                       const std::optional<md::SubscriptionParams>& params);

template <typename M>
class PublicClient final : public md::UnifiedMarketData {
public:
    using Market = M;
    using OrderBook = typename M::OrderBook;
    using Trade = typename M::Trade;

    // A first token, the connection, then the market's symbols through its
    // REST client (shared cache first).
    static boost::asio::awaitable<std::expected<std::unique_ptr<PublicClient>, WebsocketError>> create(
        PublicConfig config);

    // The first address, its token masked.
    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return M::exchange; }
    std::string debug_string() const override;

    // --- KuCoin's records -----------------------------------------------------
    boost::asio::awaitable<Stream<models::Response<OrderBook>>> order_book(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<Stream<models::Response<Trade>>> trade(std::vector<md::SymbolSubscription> subscriptions) const;
    // The market's candle topic ("/market/candles:" on the spot host,
    // "/contractMarket/limitCandle:" on the futures host), the symbol, "_"
    // and KuCoin's interval name ("1hour").
    boost::asio::awaitable<Stream<models::Response<models::CandleData>>> candle(
        std::vector<md::CandleSubscription> subscriptions) const;
    // More topics for the latest open stream of the kind.
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const;

    // --- unified records ------------------------------------------------------
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> unified_order_book(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> unified_trade(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    // The interval's display text ("1m") becomes KuCoin's name ("1min").
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedCandle>> unified_candle(
        std::vector<md::CandleSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> unified_ticker(
        std::vector<md::SubscriptionEntry> subscriptions) const override;
    // Futures: "/contract/instrument:<symbol>" per pair; each push of those
    // topics reads the first pair's funding rate over REST, one read at a
    // time. A failed read ends the stream.
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> unified_funding_rate(
        std::vector<md::SubscriptionEntry> subscriptions) const override;

    const SymbolInfoMap& symbol_info() const noexcept { return parts_.symbols; }
    const std::shared_ptr<StreamClient>& stream() const noexcept { return parts_.stream; }

    // The order-book subscriptions of the requests, in their order.
    static std::vector<kit::stream::SubscriptionMessage> build_order_book_message(
        const std::vector<md::SymbolSubscription>& subscriptions);

private:
    using Open = kit::stream::OpenStreams<MessageBuilderKucoin>;

    explicit PublicClient(Connected<typename M::RestClient> parts) : parts_(std::move(parts)) {}

    Connected<typename M::RestClient> parts_;
    std::shared_ptr<Open> open_books_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_trades_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_candles_ = std::make_shared<Open>();
};

} // namespace vx_exchanges::kucoin::ws
