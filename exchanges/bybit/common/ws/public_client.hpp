#pragma once

// The market-data client of a Bybit public stream ("/v5/public/<market>"):
// order books, public trades, klines and tickers, as Bybit's records (the
// venue streams) or as unified records. Each stream forwards only its own
// topics; a topic shared by several streams of one client is subscribed
// once and unsubscribed when its last stream goes.
//
// A market declares what sets it apart in a traits struct (see
// PublicMarketDefaults): its family, exchange, REST client, log targets,
// default depths, how a pair is spelled in its topics, and which streams it
// has. The definitions live in public_client_impl.hpp, instantiated once in
// each market's client.cpp.
// https://bybit-exchange.github.io/docs/v5/websocket/public/orderbook

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/models/ws_public.hpp"
#include "bybit/common/ws/message_builder.hpp"
#include "bybit/common/ws/streams.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"

namespace vx_exchanges::bybit::ws {

namespace md = vx_core::domain::exchanges::market_data;
namespace ent = vx_core::domain::exchanges::entities;

using PublicConfig = vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string>;

// What most public markets share; a market overrides what differs.
struct PublicMarketDefaults {
    using Builder = PublicMessageBuilder;
    // The market's own kline stream, and the ticker kinds it serves: the
    // futures read tickers as funding rates, options as option tickers.
    static constexpr bool candles = true;
    static constexpr bool funding_rates = false;
    static constexpr bool option_tickers = false;
    // Whether the unified book task says so when its consumer goes.
    static constexpr bool book_consumer_gone_line = true;
    // The pair as the market's topics spell it.
    static std::string book_symbol(const ent::CurrencyPair& pair) { return pair.symbol(); }
    static std::string trade_symbol(const ent::CurrencyPair& pair) { return pair.symbol(); }
    // The instrument a unified request names: the pair itself.
    static ent::CurrencyPair instrument(const ent::CurrencyPair& pair, const std::optional<md::SubscriptionParams>&) {
        return pair;
    }
};

template <typename M>
class PublicClient final : public md::UnifiedMarketData {
public:
    using Market = M;
    using Builder = typename M::Builder;
    using TickerMessage =
        std::conditional_t<M::option_tickers, models::TickerMessage, models::FundingRateMessage>;

    // Connects, then reads the market's symbols through its REST client
    // (shared cache first). Demo is refused before anything connects.
    static boost::asio::awaitable<std::expected<std::unique_ptr<PublicClient>, WebsocketError>> create(
        PublicConfig config);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return M::exchange; }
    std::string debug_string() const override;

    // --- Bybit's records ------------------------------------------------------
    // "orderbook.<depth>.<symbol>", depth from the "depth" parameter.
    boost::asio::awaitable<Stream<models::OrderBookMessage>> order_book(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<Stream<models::TradeMessage>> trade(std::vector<md::SymbolSubscription> subscriptions) const;
    // "kline.<interval>.<symbol>" with the interval text as given.
    boost::asio::awaitable<Stream<models::KlineMessage>> candle(std::vector<md::CandleSubscription> subscriptions) const
        requires(M::candles);
    // "tickers.<symbol>".
    boost::asio::awaitable<Stream<TickerMessage>> tickers(std::vector<md::SymbolSubscription> subscriptions) const
        requires(M::funding_rates || M::option_tickers);
    // More topics for the latest open stream of the kind.
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const;

    // --- unified records ------------------------------------------------------
    // Without a depth, the deepest book the market lists.
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> unified_order_book(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> unified_trade(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    // The interval's display text ("1m") becomes Bybit's ("1").
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedCandle>> unified_candle(
        std::vector<md::CandleSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> unified_ticker(
        std::vector<md::SubscriptionEntry> subscriptions) const override;
    // An update without "nextFundingTime" carries the last one seen.
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> unified_funding_rate(
        std::vector<md::SubscriptionEntry> subscriptions) const override;

    const vx_core::domain::exchanges::SymbolInfoMap& symbol_info() const noexcept { return parts_.symbols; }
    const std::shared_ptr<kit::stream::StreamClient<Builder>>& stream() const noexcept { return parts_.stream; }

    // The order-book subscription messages of the requests, in their order
    // (the market's depth when a request names none).
    static std::vector<kit::stream::SubscriptionMessage> build_order_book_message(
        const std::vector<md::SymbolSubscription>& subscriptions);

private:
    using Open = kit::stream::OpenStreams<Builder>;

    explicit PublicClient(Connected<Builder> parts) : parts_(std::move(parts)) {}

    // Name, address, connection and symbols.
    Connected<Builder> parts_;
    // The open streams per kind, for the send_ operations.
    std::shared_ptr<Open> open_books_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_trades_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_candles_ = std::make_shared<Open>();
};

} // namespace vx_exchanges::bybit::ws
