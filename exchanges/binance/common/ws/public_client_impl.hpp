#pragma once

// The definitions of PublicClient<M>: included by each market's client.cpp,
// which instantiates the template once for its market.

#include <cctype>

#include <fmt/format.h>

#include "binance/common/ws/order_book_impl.hpp"
#include "binance/common/ws/public_client.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/utils/time/clock.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::binance::ws {

namespace public_detail {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;

// The event of a combined payload.
template <typename T>
std::expected<T, std::string> read_event(std::string_view text) {
    auto combined = read_frame<models::Combined<T>>(text);
    if (!combined)
        return std::unexpected(std::move(combined.error()));
    return std::move(combined->data);
}

inline std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline std::string param(const std::optional<md::SubscriptionParams>& params, const std::string& key,
                         std::string_view fallback) {
    if (params) {
        if (auto found = params->find(key); found != params->end())
            return found->second;
    }
    return std::string(fallback);
}

inline kst::SubscriptionMessage message(std::string topic, const ent::CurrencyPair& pair,
                                        const std::optional<md::SubscriptionParams>& params) {
    return {std::move(topic), pair, params.value_or(md::SubscriptionParams{})};
}

using kst::now_text;

template <typename T>
kst::VenueStream<T> venue_stream(std::string_view target, std::string_view what, std::string_view topic_word) {
    return {kst::public_venue_texts(target, what, topic_word), &stream_name, &read_event<T>, nullptr,
            [](const T& m) { return fmt::format("({}) response at {}", m.symbol, now_text()); }};
}

using kst::add_stream_topics;
using kst::open_stream;

// One stream name per request: "<symbol><suffix>".
template <typename M>
std::vector<kst::SubscriptionMessage> named(const std::vector<md::SymbolSubscription>& requests,
                                            std::string_view suffix) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(message(lowered(r.symbol.symbol_by_exchange(M::exchange)) + std::string(suffix), r.symbol,
                              r.params));
    return out;
}

// "<symbol>@trade", or the market's own trade stream names.
template <typename M>
std::vector<kst::SubscriptionMessage> trade_names(const std::vector<md::SymbolSubscription>& requests) {
    if constexpr (requires { M::trade_topic(requests.front().symbol); }) {
        std::vector<kst::SubscriptionMessage> out;
        for (const auto& r : requests)
            out.push_back(message(M::trade_topic(r.symbol), r.symbol, r.params));
        return out;
    } else {
        return named<M>(requests, "@trade");
    }
}

// One stream name per request in the symbol's own letter case.
template <typename M>
std::vector<kst::SubscriptionMessage> named_as_is(const std::vector<md::SymbolSubscription>& requests,
                                                  std::string_view suffix) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(message(r.symbol.symbol_by_exchange(M::exchange) + std::string(suffix), r.symbol, r.params));
    return out;
}

template <typename M>
std::vector<kst::SubscriptionMessage> kline_names(const std::vector<md::CandleSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(message(lowered(r.symbol.symbol_by_exchange(M::exchange)) + "@kline_" + r.interval, r.symbol,
                              r.params));
    return out;
}

template <typename M>
std::vector<kst::SubscriptionMessage> depth_names(const std::vector<md::SymbolSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests) {
        std::optional<std::string> speed;
        if (r.params) {
            if (auto found = r.params->find("speed"); found != r.params->end())
                speed = found->second;
        }
        out.push_back(message(construct_depth_topic(M::exchange, r.symbol.symbol_by_exchange(M::exchange),
                                                    std::nullopt, speed ? std::optional<std::string_view>(*speed)
                                                                        : std::nullopt),
                              r.symbol, r.params));
    }
    return out;
}

template <typename M>
std::expected<ent::market::UnifiedOrderBook, Error> futures_book_into_unified(const binance::models::OrderBook& book,
                                                                             const SymbolInfoMap& symbols);

template <typename M>
std::expected<ent::market::UnifiedPublicTrade, Error> trade_into_unified(const typename M::TradeRecord& trade,
                                                                        const SymbolInfoMap& symbols) {
    if constexpr (requires { M::unified_trade(trade, symbols); })
        return M::unified_trade(trade, symbols);
    else
        return models::into_unified(trade, symbols, M::conversions);
}

// The requests as the market's streams name them (options: the contract
// of the underlying and the option parameters); unchanged elsewhere.
template <typename M>
std::vector<md::SymbolSubscription> book_requests(std::vector<md::SymbolSubscription> requests) {
    if constexpr (requires { M::venue_book_requests(requests); })
        return M::venue_book_requests(std::move(requests));
    else
        return requests;
}

// A book record as a unified book, read by the market's sequence rule (cross
// margin reads spot books); a snapshot carries its lastUpdateId.
template <typename M>
std::expected<ent::market::UnifiedOrderBook, Error> book_into_unified(const typename PublicClient<M>::BookRecord& book,
                                                                     const SymbolInfoMap& symbols) {
    if constexpr (requires { M::unified_book(book, symbols); })
        return M::unified_book(book, symbols);
    else
        return futures_book_into_unified<M>(book, symbols);
}

template <typename M>
std::expected<ent::market::UnifiedOrderBook, Error> futures_book_into_unified(const binance::models::OrderBook& book,
                                                                             const SymbolInfoMap& symbols) {
    const auto reading = M::book_rule == BookRule::NextId ? ent::Exchange::BinanceSpot : M::exchange;
    auto unified = binance::models::into_unified(book, symbols, reading);
    if (!unified)
        return unified;
    unified->exchange = M::exchange;
    if (book.event_type == "snapshot")
        unified->last_update_id = book.last_stream_id;
    return unified;
}

} // namespace public_detail

template <typename M>
boost::asio::awaitable<std::expected<std::unique_ptr<PublicClient<M>>, WebsocketError>> PublicClient<M>::create(
    PublicConfig config) {
    const auto books_at = stream_url(M::api, config.environment, StreamRoute::Book);
    const auto market_at = stream_url(M::api, config.environment, StreamRoute::Market);
    const auto subscription = config.subscription;
    const auto heartbeat = config.heartbeat;
    const auto reconnect = config.reconnect;
    auto connected = co_await connect<Builder, RestClient>(
        M::api, Mode::WebsocketPublic, std::move(config), std::string(), std::string(),
        [](const std::string& endpoint, const std::shared_ptr<RestClient>&) { return Builder(endpoint); });
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    std::shared_ptr<kit::stream::StreamClient<Builder>> books;
    // Where the books have an address of their own, they get a connection of their own.
    if (books_at && market_at && *books_at != *market_at) {
        auto client = co_await vx_core::client::ws::exchange_client::ExchangeClient<Builder>::create(
            subscription, heartbeat, reconnect, Builder("wss://" + std::string(*books_at)),
            connected->client_id + "-books");
        if (!client)
            co_return std::unexpected(WebsocketError::websocket_client(std::move(client.error())));
        books = kit::stream::StreamClient<Builder>::wrap(std::move(*client));
    }
    co_return std::unique_ptr<PublicClient>(new PublicClient(std::move(*connected), std::move(books)));
}

template <typename M>
boost::asio::awaitable<std::string> PublicClient<M>::base_url() const { co_return parts_.endpoint; }

template <typename M>
std::string PublicClient<M>::debug_string() const { return kit::stream::client_debug_string(parts_.endpoint); }

template <typename M>
template <typename R>
std::expected<void, WebsocketError> PublicClient<M>::all_listed(const std::vector<R>& requests) const {
    for (const auto& r : requests) {
        const std::string symbol = r.symbol.symbol_by_exchange(M::exchange);
        if (!parts_.symbols.contains(symbol))
            return std::unexpected(WebsocketError(public_detail::Error(
                fmt::format("symbol {} is not listed on {}", symbol, ent::to_string(M::exchange)))));
    }
    return {};
}

template <typename M>
std::expected<void, WebsocketError> PublicClient<M>::trades_listed(
    const std::vector<md::SymbolSubscription>& requests) const {
    if constexpr (requires { M::trade_listed(requests.front().symbol, parts_.symbols); }) {
        for (const auto& r : requests)
            if (auto ok = M::trade_listed(r.symbol, parts_.symbols); !ok)
                return std::unexpected(WebsocketError(std::move(ok.error())));
        return {};
    } else {
        return all_listed(requests);
    }
}

template <typename M>
boost::asio::awaitable<Stream<typename M::TradeRecord>> PublicClient<M>::trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    if (auto ok = trades_listed(subscriptions); !ok)
        co_return std::unexpected(std::move(ok.error()));
    auto spec = public_detail::venue_stream<TradeRecord>(M::market_data_target, "trade", "trade");
    auto topics = public_detail::trade_names<M>(subscriptions);
    auto opened = co_await public_detail::open_stream(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                               open_trades_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::Candle>> PublicClient<M>::candle(
    std::vector<md::CandleSubscription> subscriptions) const {
    if constexpr (!public_traits::candles<M>())
        co_return std::unexpected(WebsocketError(public_detail::Error(
            fmt::format("Candle not supported in this exchange: {}", ent::debug_string(M::exchange)))));
    if (auto ok = all_listed(subscriptions); !ok)
        co_return std::unexpected(std::move(ok.error()));
    auto spec = public_detail::venue_stream<models::Candle>(M::market_data_target, "candle", "candle");
    auto topics = public_detail::kline_names<M>(subscriptions);
    auto opened = co_await public_detail::open_stream(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                               open_candles_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<typename PublicClient<M>::BookRecord>> PublicClient<M>::order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    if (auto ok = all_listed(subscriptions); !ok)
        co_return std::unexpected(std::move(ok.error()));
    auto spec = public_detail::venue_stream<BookRecord>(M::market_data_target, "order book", "order_book");
    auto topics = public_detail::depth_names<M>(subscriptions);
    auto updates = co_await public_detail::open_stream(books_stream(), parts_.client_id, std::move(spec),
                                                       std::move(topics), open_books_.get());
    if (!updates)
        co_return std::unexpected(std::move(updates.error()));
    SnapshotRequest snapshot = [rest = parts_.rest](std::string symbol)
        -> boost::asio::awaitable<std::expected<binance::models::OrderBookSnapshot, vx_core::utils::Error>> {
        auto taken = co_await rest->depth_snapshot_at(M::depth_path, std::move(symbol), 1000);
        co_return taken;
    };
    auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<BookRecord>();
    kit::stream::spawn_task(books_stream()->executor(), parts_.client_id, M::market_data_target,
                            book_task<BookRecord>(parts_.client_id, M::market_data_target, M::book_rule, std::move(snapshot),
                                      std::move(*updates), std::move(sender)));
    co_return std::move(receiver);
}

template <typename M>
boost::asio::awaitable<Stream<typename PublicClient<M>::TickerRecord>> PublicClient<M>::tickers(
    std::vector<md::SymbolSubscription> subscriptions) const
    requires(public_traits::tickers<M>())
{
    if (auto ok = all_listed(subscriptions); !ok)
        co_return std::unexpected(std::move(ok.error()));
    auto spec = public_detail::venue_stream<TickerRecord>(M::market_data_target, "ticker", "ticker");
    auto topics = public_detail::named_as_is<M>(subscriptions, "@ticker");
    auto opened = co_await public_detail::open_stream(parts_.stream, parts_.client_id, std::move(spec),
                                                      std::move(topics), open_tickers_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::MarkPrice>> PublicClient<M>::mark_price(
    std::vector<md::SymbolSubscription> subscriptions) const
    requires(M::funding_rates)
{
    if (auto ok = all_listed(subscriptions); !ok)
        co_return std::unexpected(std::move(ok.error()));
    auto spec = public_detail::venue_stream<models::MarkPrice>(M::market_data_target, "funding rate",
                                                             "funding_rate");
    auto topics = public_detail::named<M>(subscriptions, "@markPrice@1s");
    auto opened = co_await public_detail::open_stream(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                               static_cast<Open*>(nullptr));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_trade_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    if (auto ok = trades_listed(subscriptions); !ok)
        co_return std::unexpected(std::move(ok.error()));
    auto topics = public_detail::trade_names<M>(subscriptions);
    auto added = co_await public_detail::add_stream_topics(parts_.stream, *open_trades_, std::move(topics));
    co_return added;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_candle_subscriptions(
    std::vector<md::CandleSubscription> subscriptions) const {
    if constexpr (!public_traits::candles<M>())
        co_return std::expected<void, WebsocketError>(); // nothing to subscribe
    if (auto ok = all_listed(subscriptions); !ok)
        co_return std::unexpected(std::move(ok.error()));
    auto topics = public_detail::kline_names<M>(subscriptions);
    auto added = co_await public_detail::add_stream_topics(parts_.stream, *open_candles_, std::move(topics));
    co_return added;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    if (auto ok = all_listed(subscriptions); !ok)
        co_return std::unexpected(std::move(ok.error()));
    auto topics = public_detail::depth_names<M>(subscriptions);
    auto added = co_await public_detail::add_stream_topics(books_stream(), *open_books_, std::move(topics));
    co_return added;
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> PublicClient<M>::unified_order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto upstream = co_await order_book(public_detail::book_requests<M>(std::move(subscriptions)));
    if (!upstream)
        co_return std::unexpected(kit::stream::stream_reader_error(upstream.error()));
    co_return kit::stream::start_unified_each<ent::market::UnifiedOrderBook>(
        books_stream()->executor(), parts_.client_id, kit::stream::public_unified_texts(M::unified_target, "order book"),
        "Failed to convert order book to UnifiedOrderBook", std::move(*upstream),
        [symbols = parts_.symbols](const BookRecord& book) {
            return public_detail::book_into_unified<M>(book, symbols);
        });
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto added = co_await send_order_book_subscriptions(public_detail::book_requests<M>(std::move(subscriptions)));
    if (!added)
        co_return std::unexpected(kit::stream::stream_reader_error(added.error()));
    co_return std::expected<void, md::MarketDataError>();
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> PublicClient<M>::unified_trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto upstream = co_await trade(std::move(subscriptions));
    if (!upstream)
        co_return std::unexpected(kit::stream::stream_reader_error(upstream.error()));
    co_return kit::stream::start_unified_each<ent::market::UnifiedPublicTrade>(
        parts_.stream->executor(), parts_.client_id, kit::stream::public_unified_texts(M::unified_target, "trade"),
        "Failed to convert trade to UnifiedPublicTrade", std::move(*upstream),
        [symbols = parts_.symbols](const TradeRecord& trade) {
            return public_detail::trade_into_unified<M>(trade, symbols);
        });
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_trade_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto added = co_await send_trade_subscriptions(std::move(subscriptions));
    if (!added)
        co_return std::unexpected(kit::stream::stream_reader_error(added.error()));
    co_return std::expected<void, md::MarketDataError>();
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedCandle>> PublicClient<M>::unified_candle(
    std::vector<md::CandleSubscription> subscriptions) const {
    if constexpr (!public_traits::candles<M>()) {
        auto refused = co_await candle(std::move(subscriptions));
        co_return std::unexpected(kit::stream::stream_reader_error(refused.error()));
    }
    auto requests = kit::stream::in_exchange_intervals(std::move(subscriptions), M::exchange);
    auto upstream = co_await candle(std::move(requests));
    if (!upstream)
        co_return std::unexpected(kit::stream::stream_reader_error(upstream.error()));
    co_return kit::stream::start_unified_each<ent::market::UnifiedCandle>(
        parts_.stream->executor(), parts_.client_id, kit::stream::public_unified_texts(M::unified_target, "candle"),
        "Failed to convert candle to UnifiedCandle", std::move(*upstream),
        [symbols = parts_.symbols](const models::Candle& candle) {
            return models::into_unified(candle, symbols, M::conversions);
        });
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_candle_subscriptions(
    std::vector<md::CandleSubscription> subscriptions) const {
    auto requests = kit::stream::in_exchange_intervals(std::move(subscriptions), M::exchange);
    auto added = co_await send_candle_subscriptions(std::move(requests));
    if (!added)
        co_return std::unexpected(kit::stream::stream_reader_error(added.error()));
    co_return std::expected<void, md::MarketDataError>();
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> PublicClient<M>::unified_ticker(
    std::vector<md::SubscriptionEntry> subscriptions) const {
    if constexpr (!public_traits::tickers<M>()) {
        co_return std::unexpected(md::unsupported_ticker(M::exchange));
    } else {
        std::vector<md::SymbolSubscription> requests;
        for (auto& entry : subscriptions) {
            if (!entry.symbol)
                co_return std::unexpected(md::MarketDataError::unknown(
                    public_detail::Error("Binance tickers are subscribed per symbol; none was given")));
            requests.push_back(M::venue_ticker_request({std::move(*entry.symbol), std::move(entry.params)}));
        }
        auto upstream = co_await tickers(std::move(requests));
        if (!upstream)
            co_return std::unexpected(kit::stream::stream_reader_error(upstream.error()));
        co_return kit::stream::start_unified_each<ent::market::UnifiedTicker>(
            parts_.stream->executor(), parts_.client_id, kit::stream::public_unified_texts(M::unified_target, "ticker"),
            "Failed to convert ticker into Unifiedticker", std::move(*upstream),
            [symbols = parts_.symbols](const TickerRecord& ticker) {
                return M::unified_ticker(ticker, symbols);
            });
    }
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> PublicClient<M>::unified_funding_rate(
    std::vector<md::SubscriptionEntry> subscriptions) const {
    if constexpr (!M::funding_rates) {
        co_return std::unexpected(md::MarketDataError::unknown(public_detail::Error(
            fmt::format("Unified funding rate is not supported in this exchange : {}", ent::debug_string(M::exchange)))));
    } else {
        std::vector<md::SymbolSubscription> requests;
        for (auto& entry : subscriptions) {
            if (!entry.symbol)
                co_return std::unexpected(md::MarketDataError::unknown(
                    public_detail::Error("Binance funding rates are subscribed per symbol; none was given")));
            requests.push_back({std::move(*entry.symbol), std::move(entry.params)});
        }
        auto upstream = co_await mark_price(std::move(requests));
        if (!upstream)
            co_return std::unexpected(kit::stream::stream_reader_error(upstream.error()));
        co_return kit::stream::start_unified_each<ent::market::UnifiedFundingRate>(
            parts_.stream->executor(), parts_.client_id,
            kit::stream::public_unified_texts(M::unified_target, "funding rate"),
            "Failed to convert funding rate to UnifiedFundingRate", std::move(*upstream),
            [symbols = parts_.symbols](const models::MarkPrice& rate) {
                return models::into_unified(rate, symbols, M::exchange);
            });
    }
}

} // namespace vx_exchanges::binance::ws
