#pragma once

// The market-data client of a Gate.io public stream (spot, spot margin,
// USDT- and BTC-settled futures): order books, public trades, candles and,
// on the futures, funding rates, as Gate.io's records (the venue streams)
// or as unified records. Each stream forwards only the pushes of its own
// channel and pairs; a topic shared by several streams of one client is
// subscribed once and unsubscribed when its last stream goes.
//
// A market declares what sets it apart in a traits struct (see each
// market's client.hpp): its family, exchange, REST client, record types,
// settlement and log targets. The definitions live in public_client_impl.hpp,
// instantiated once in each market's client.cpp.
// https://www.gate.io/docs/developers/apiv4/ws/en/#changed-order-book-levels
// https://www.gate.io/docs/developers/futures/ws/en/#order-book-api

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "gateio/common/ws/streams.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"

namespace vx_exchanges::gateio::ws {

namespace md = vx_core::domain::exchanges::market_data;

using PublicConfig = vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string>;

template <typename M>
class PublicClient final : public md::UnifiedMarketData {
public:
    using Market = M;
    using RestClient = typename M::RestClient;
    using BookMessage = typename M::BookMessage;
    using TradeMessage = typename M::TradeMessage;
    using CandleMessage = typename M::CandleMessage;

    // Connects, then reads the market's symbols through its REST client
    // (shared cache first). Environments without a stream are refused
    // before anything connects.
    static boost::asio::awaitable<std::expected<std::unique_ptr<PublicClient>, WebsocketError>> create(
        PublicConfig config);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return M::exchange; }
    std::string debug_string() const override;

    // --- Gate.io's records ----------------------------------------------------
    // "order_book_update" per pair; the "interval" (spot) or "frequency"
    // (futures) parameter is the push period, "100ms" unless told.
    boost::asio::awaitable<Stream<BookMessage>> order_book(std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<Stream<TradeMessage>> trade(std::vector<md::SymbolSubscription> subscriptions) const;
    // "candlesticks" per pair, in the request's interval ("1m", "1h", "7d").
    boost::asio::awaitable<Stream<CandleMessage>> candle(std::vector<md::CandleSubscription> subscriptions) const;
    // More topics for the latest open stream of the kind.
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const;

    // --- unified records ------------------------------------------------------
    // Without a depth, the deepest book the market lists ("depth" 100).
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> unified_order_book(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> unified_trade(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedCandle>> unified_candle(
        std::vector<md::CandleSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> unified_ticker(
        std::vector<md::SubscriptionEntry> subscriptions) const override;
    // Futures: each tickers push of a subscribed contract asks the REST
    // client for that contract's funding state (Gate.io's pushes lack the
    // next funding time).
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> unified_funding_rate(
        std::vector<md::SubscriptionEntry> subscriptions) const override;

    const SymbolInfoMap& symbol_info() const noexcept { return parts_.symbols; }
    // The market's REST client where a stream asks it again (the futures'
    // funding rates); none on spot and spot margin.
    const std::shared_ptr<RestClient>& rest_client() const noexcept { return rest_; }
    const std::shared_ptr<kit::stream::StreamClient<MessageBuilderGateIo>>& stream() const noexcept {
        return parts_.stream;
    }

private:
    using Open = kit::stream::OpenStreams<MessageBuilderGateIo>;

    PublicClient(Connected parts, std::shared_ptr<RestClient> rest) : parts_(std::move(parts)), rest_(std::move(rest)) {}

    Connected parts_;
    std::shared_ptr<RestClient> rest_;
    std::shared_ptr<Open> open_books_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_trades_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_candles_ = std::make_shared<Open>();
};

} // namespace vx_exchanges::gateio::ws
