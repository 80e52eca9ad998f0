#pragma once

// The market-data client of an OKX public stream: order books, trades,
// candles and, on the swaps, funding rates, as OKX's records (the venue
// streams) or as unified records. Each stream forwards only the pushes of
// its own topics (the channel and instrument of their "arg"); a topic shared
// by several streams of one client is subscribed once and unsubscribed when
// its last stream goes. Candles are served on OKX's "business" address, on
// a second connection opened with the first candle stream.
//
// A market declares what sets it apart in a traits struct (see the
// markets' client.hpp): its family, exchange, instrument spelling, REST
// client, log targets and whether it has funding rates. The definitions
// live in public_client_impl.hpp, instantiated once per market.
// https://www.okx.com/docs-v5/en/#order-book-trading-market-data-ws-order-book-channel

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/stream/stream_tasks.hpp"
#include "okx/common/ws/public_message_builder.hpp"
#include "okx/common/ws/public_models.hpp"
#include "okx/common/ws/streams.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"

namespace vx_exchanges::okx::ws {

namespace md = vx_core::domain::exchanges::market_data;

using PublicConfig = StreamSettings;

template <typename M>
class PublicClient final : public md::UnifiedMarketData {
public:
    using Market = M;
    using Link = kit::stream::StreamClient<PublicMessageBuilder>;
    // Options trade per family ("option-trades") and have summaries
    // ("opt-summary") as tickers, but no candles.
    static constexpr bool options = M::exchange == ent::Exchange::OkxOption;
    using TradeMessage = std::conditional_t<options, models::OptionTradeMessage, models::TradeMessage>;

    // Connects, then reads the market's instruments through its REST client
    // (shared cache first). Testnet is refused before anything connects.
    static boost::asio::awaitable<std::expected<std::unique_ptr<PublicClient>, WebsocketError>> create(
        PublicConfig config);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return client_id_; }
    ent::Exchange exchange() const override { return M::exchange; }
    std::string debug_string() const override;

    // --- OKX's records --------------------------------------------------------
    // "books" for a request without parameters; with parameters their
    // "channel", else "books5".
    boost::asio::awaitable<Stream<models::OrderBookMessage>> order_book(
        std::vector<md::SymbolSubscription> subscriptions) const;
    // Options: "option-trades" of the pair's family ("inst_family", else
    // base-quote: BTC-USD).
    boost::asio::awaitable<Stream<TradeMessage>> trade(std::vector<md::SymbolSubscription> subscriptions) const;
    // "opt-summary" of the pair's family.
    boost::asio::awaitable<Stream<models::OptionSummaryMessage>> tickers(
        std::vector<md::SymbolSubscription> subscriptions) const
        requires(options);
    // "candle" + the interval as given ("1m", "1H"), on the business link.
    boost::asio::awaitable<Stream<models::CandleMessage>> candle(std::vector<md::CandleSubscription> subscriptions) const;
    boost::asio::awaitable<Stream<models::FundingRateMessage>> funding_rate(
        std::vector<md::SymbolSubscription> subscriptions) const
        requires(M::funding_rates);
    // More topics for the latest open stream of the kind.
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const;

    // --- unified records ------------------------------------------------------
    // "books5" with the request's depth (else the market's deepest) and speed
    // kept in the subscription. An option is named by the parameters
    // "option_delivery_date" (epoch milliseconds), "option_price" and
    // "option_type", as the option REST client does.
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> unified_order_book(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> unified_trade(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const override;
    // The interval's display text ("1h") becomes OKX's ("1H").
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedCandle>> unified_candle(
        std::vector<md::CandleSubscription> subscriptions) const override;
    md::MarketDataResult<void> unified_send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> unified_ticker(
        std::vector<md::SubscriptionEntry> subscriptions) const override;
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> unified_funding_rate(
        std::vector<md::SubscriptionEntry> subscriptions) const override;

    const SymbolInfoMap& symbol_info() const noexcept { return symbols_; }
    const std::shared_ptr<Link>& stream() const noexcept { return link_; }

private:
    using Open = kit::stream::OpenStreams<PublicMessageBuilder>;

    PublicClient(std::string client_id, std::string endpoint, PublicConfig settings, std::shared_ptr<Link> link,
                 SymbolInfoMap symbols)
        : client_id_(std::move(client_id)),
          endpoint_(std::move(endpoint)),
          settings_(std::move(settings)),
          link_(std::move(link)),
          symbols_(std::move(symbols)) {}

    // The business link, connected on first use.
    boost::asio::awaitable<std::expected<std::shared_ptr<Link>, WebsocketError>> business() const;

    std::string client_id_;
    std::string endpoint_;
    PublicConfig settings_;
    std::shared_ptr<Link> link_;
    SymbolInfoMap symbols_;
    mutable std::mutex business_mutex_;
    mutable std::shared_ptr<Link> business_;
    // The open streams per kind, for the send_ operations.
    std::shared_ptr<Open> open_books_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_trades_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_candles_ = std::make_shared<Open>();
};

} // namespace vx_exchanges::okx::ws
