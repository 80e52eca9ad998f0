#pragma once

// The market-data client of a Binance public stream: trades, klines, the
// local order book (a REST snapshot continued by depth updates) and, on the
// futures markets, funding rates from the mark-price stream; as Binance's
// records (the venue streams) or as unified records. Each stream forwards
// only its own stream names; a name shared by several streams of one client
// is subscribed once and unsubscribed when its last stream goes.
//
// A market declares what sets it apart (see each market's public client.hpp):
// its family, exchange, REST client, trade record, depth path and rule, the
// texts of its conversions, its log targets and whether it has funding
// rates. A market may also declare its own depth record (BookRecord),
// tickers (TickerRecord), that it has no candles, and hooks for its topics,
// listing checks, conversions and unified requests (the options market
// does). The definitions live in public_client_impl.hpp, instantiated once
// in each market's client.cpp.
// https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "binance/common/models/order_book.hpp"
#include "binance/common/ws/message_builder.hpp"
#include "binance/common/ws/models.hpp"
#include "binance/common/ws/order_book.hpp"
#include "binance/common/ws/streams.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"

namespace vx_exchanges::binance::ws {

namespace md = vx_core::domain::exchanges::market_data;

using PublicConfig = vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string>;

// What a market declares beyond the common members, with the defaults of
// the markets that do not.
namespace public_traits {
struct NoTicker {};
template <typename M>
struct Book {
    using type = binance::models::OrderBook;
};
template <typename M>
    requires requires { typename M::BookRecord; }
struct Book<M> {
    using type = typename M::BookRecord;
};
template <typename M>
struct Ticker {
    using type = NoTicker;
};
template <typename M>
    requires requires { typename M::TickerRecord; }
struct Ticker<M> {
    using type = typename M::TickerRecord;
};
template <typename M>
constexpr bool candles() {
    if constexpr (requires { M::candles; })
        return M::candles;
    return true;
}
template <typename M>
constexpr bool tickers() {
    return !std::is_same_v<typename Ticker<M>::type, NoTicker>;
}
} // namespace public_traits

template <typename M>
class PublicClient final : public md::UnifiedMarketData {
public:
    using Market = M;
    using Builder = PublicMessageBuilder;
    using RestClient = typename M::RestClient;
    using TradeRecord = typename M::TradeRecord;
    using BookRecord = typename public_traits::Book<M>::type;
    using TickerRecord = typename public_traits::Ticker<M>::type;

    // Reads the market's symbols through its REST client (shared cache
    // first), then connects. Demo is refused before anything is asked.
    static boost::asio::awaitable<std::expected<std::unique_ptr<PublicClient>, WebsocketError>> create(
        PublicConfig config);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return M::exchange; }
    std::string debug_string() const override;

    // --- Binance's records ----------------------------------------------------
    // "<symbol>@trade".
    boost::asio::awaitable<Stream<TradeRecord>> trade(std::vector<md::SymbolSubscription> subscriptions) const;
    // "<symbol>@kline_<interval>", the interval as Binance names it; refused
    // on a market without candles.
    boost::asio::awaitable<Stream<models::Candle>> candle(std::vector<md::CandleSubscription> subscriptions) const;
    // "<symbol>@depth@<speed>ms" ("speed" 100 unless given): per symbol the
    // snapshot (event type "snapshot"), then the updates that continue it.
    boost::asio::awaitable<Stream<BookRecord>> order_book(std::vector<md::SymbolSubscription> subscriptions) const;
    // "<symbol>@ticker", where the market has tickers.
    boost::asio::awaitable<Stream<TickerRecord>> tickers(std::vector<md::SymbolSubscription> subscriptions) const
        requires(public_traits::tickers<M>());
    // "<symbol>@markPrice@1s".
    boost::asio::awaitable<Stream<models::MarkPrice>> mark_price(std::vector<md::SymbolSubscription> subscriptions) const
        requires(M::funding_rates);
    // More names for the latest open stream of the kind.
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_trade_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_candle_subscriptions(
        std::vector<md::CandleSubscription> subscriptions) const;
    boost::asio::awaitable<std::expected<void, WebsocketError>> send_order_book_subscriptions(
        std::vector<md::SymbolSubscription> subscriptions) const;

    // --- unified records ------------------------------------------------------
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
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> unified_funding_rate(
        std::vector<md::SubscriptionEntry> subscriptions) const override;

    const SymbolInfoMap& symbol_info() const noexcept { return parts_.symbols; }
    const std::shared_ptr<kit::stream::StreamClient<Builder>>& stream() const noexcept { return parts_.stream; }

private:
    using Open = kit::stream::OpenStreams<Builder>;

    PublicClient(Connected<Builder, RestClient> parts, std::shared_ptr<kit::stream::StreamClient<Builder>> books)
        : parts_(std::move(parts)), books_(std::move(books)) {}

    // The connection of the order books: their own where the market routes
    // them apart, else the one of every stream.
    const std::shared_ptr<kit::stream::StreamClient<Builder>>& books_stream() const noexcept {
        return books_ ? books_ : parts_.stream;
    }

    // A pair the market does not list is refused before anything is sent.
    template <typename R>
    std::expected<void, WebsocketError> all_listed(const std::vector<R>& requests) const;
    // Trades: the market's own check where it declares one (options trade
    // streams are per underlying).
    std::expected<void, WebsocketError> trades_listed(const std::vector<md::SymbolSubscription>& requests) const;

    Connected<Builder, RestClient> parts_;
    std::shared_ptr<kit::stream::StreamClient<Builder>> books_;
    std::shared_ptr<Open> open_books_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_trades_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_candles_ = std::make_shared<Open>();
    std::shared_ptr<Open> open_tickers_ = std::make_shared<Open>();
};

} // namespace vx_exchanges::binance::ws
