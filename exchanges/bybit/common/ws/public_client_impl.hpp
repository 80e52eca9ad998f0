#pragma once

// The definitions of PublicClient<M>: included by each market's client.cpp,
// which instantiates the template once for its market.

#include <fmt/format.h>

#include "bybit/common/ws/public_client.hpp"
#include "kit/stream/venue_client.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/utils/time/clock.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::bybit::ws {

namespace public_detail {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;

inline kst::SubscriptionMessage topic_message(std::string topic, const ent::CurrencyPair& pair,
                                              const std::optional<md::SubscriptionParams>& params) {
    return {std::move(topic), pair, params.value_or(md::SubscriptionParams{})};
}

inline std::string param(const std::optional<md::SubscriptionParams>& params, const std::string& key,
                         std::string_view fallback) {
    if (params) {
        auto found = params->find(key);
        if (found != params->end())
            return found->second;
    }
    return std::string(fallback);
}

// The received line's symbol: the topic's piece at `index`.
inline std::string topic_piece(const std::string& topic, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = topic.find('.', start);
        if (start == std::string::npos)
            return "Cannot find symbol";
        ++start;
    }
    const auto end = topic.find('.', start);
    return topic.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

using kst::now_text;

inline kst::VenueTexts venue_texts(std::string_view target, std::string_view what) {
    const std::string_view topic = what == "order book"              ? "order_book"
                                   : what == "funding rate (ticker)" ? "funding_rate"
                                   : what == "ticker"                ? "tickers"
                                                                     : what;
    return kst::public_venue_texts(target, what, topic);
}

inline kst::VenueStream<models::OrderBookMessage> book_stream(std::string_view target) {
    return {venue_texts(target, "order book"), &frame_topic, &read_frame<models::OrderBookMessage>, nullptr,
            [](const models::OrderBookMessage& m) {
                return fmt::format("({}) response at {}", m.data.symbol, models::debug_string(m));
            }};
}

inline kst::VenueStream<models::TradeMessage> trade_stream(std::string_view target) {
    return {venue_texts(target, "trade"), &frame_topic, &read_frame<models::TradeMessage>, nullptr,
            [](const models::TradeMessage& m) {
                return fmt::format("({}) response at {}", topic_piece(m.topic, 1), now_text());
            }};
}

inline kst::VenueStream<models::KlineMessage> candle_stream(std::string_view target) {
    return {venue_texts(target, "candle"), &frame_topic, &read_frame<models::KlineMessage>, nullptr,
            [](const models::KlineMessage& m) {
                return fmt::format("({}) response at {}", topic_piece(m.topic, 2), now_text());
            }};
}

inline kst::VenueStream<models::FundingRateMessage> ticker_stream(std::string_view target, models::FundingRateMessage*) {
    return {venue_texts(target, "funding rate (ticker)"), &frame_topic, &read_frame<models::FundingRateMessage>,
            nullptr, [](const models::FundingRateMessage& m) {
                return fmt::format("({}) response at {}", m.data.symbol, now_text());
            }};
}

inline kst::VenueStream<models::TickerMessage> ticker_stream(std::string_view target, models::TickerMessage*) {
    return {venue_texts(target, "ticker"), &frame_topic, &read_frame<models::TickerMessage>, nullptr,
            [](const models::TickerMessage& m) { return fmt::format("({}) response at {}", m.data.symbol, now_text()); }};
}

inline kst::UnifiedTexts unified_texts(std::string_view target, std::string_view what) {
    return kst::public_unified_texts(target, what);
}

inline md::MarketDataError reader_error(const WebsocketError& error) { return kst::stream_reader_error(error); }

using kst::not_offered;

using kst::add_stream_topics;
using kst::open_stream;

template <typename M>
std::vector<kst::SubscriptionMessage> prefixed_topics(std::string_view prefix,
                                                      const std::vector<md::SymbolSubscription>& requests,
                                                      std::string (*symbol)(const ent::CurrencyPair&)) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(topic_message(fmt::format("{}.{}", prefix, symbol(r.symbol)), r.symbol, r.params));
    return out;
}

template <typename M>
std::vector<kst::SubscriptionMessage> kline_topics(const std::vector<md::CandleSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(
            topic_message(fmt::format("kline.{}.{}", r.interval, M::book_symbol(r.symbol)), r.symbol, r.params));
    return out;
}

// A unified order-book request as the venue stream takes it: the market's
// instrument, and the deepest book unless a depth is named.
template <typename M>
std::vector<md::SymbolSubscription> unified_book_requests(std::vector<md::SymbolSubscription> requests) {
    for (auto& r : requests) {
        r.symbol = M::instrument(r.symbol, r.params);
        if (!r.params)
            r.params.emplace();
        r.params->try_emplace("depth", std::string(M::unified_depth));
    }
    return requests;
}

// Ticker-topic requests name one symbol each (through `instrument` when the
// market names its instruments from the parameters).
inline std::expected<std::vector<md::SymbolSubscription>, md::MarketDataError> per_symbol(
    std::vector<md::SubscriptionEntry> subscriptions, std::string_view what,
    ent::CurrencyPair (*instrument)(const ent::CurrencyPair&, const std::optional<md::SubscriptionParams>&)) {
    std::vector<md::SymbolSubscription> requests;
    for (auto& entry : subscriptions) {
        if (!entry.symbol)
            return std::unexpected(md::MarketDataError::unknown(
                Error(fmt::format("Bybit {} are subscribed per symbol; none was given", what))));
        auto symbol = instrument ? instrument(*entry.symbol, entry.params) : std::move(*entry.symbol);
        requests.push_back({std::move(symbol), std::move(entry.params)});
    }
    return requests;
}

} // namespace public_detail

template <typename M>
std::vector<kit::stream::SubscriptionMessage> PublicClient<M>::build_order_book_message(
    const std::vector<md::SymbolSubscription>& subscriptions) {
    std::vector<kit::stream::SubscriptionMessage> out;
    for (const auto& r : subscriptions)
        out.push_back(public_detail::topic_message(
            fmt::format("orderbook.{}.{}", public_detail::param(r.params, "depth", M::venue_depth),
                        M::book_symbol(r.symbol)),
            r.symbol, r.params));
    return out;
}

template <typename M>
boost::asio::awaitable<std::expected<std::unique_ptr<PublicClient<M>>, WebsocketError>> PublicClient<M>::create(
    PublicConfig config) {
    auto connected = co_await connect<Builder, typename M::RestClient>(
        M::api, Mode::WebsocketPublic, std::move(config), std::string(), std::string(),
        [](const std::string& endpoint) { return Builder(endpoint); });
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    co_return std::unique_ptr<PublicClient>(new PublicClient(std::move(*connected)));
}

template <typename M>
boost::asio::awaitable<std::string> PublicClient<M>::base_url() const { co_return parts_.endpoint; }

template <typename M>
std::string PublicClient<M>::debug_string() const { return kit::stream::client_debug_string(parts_.endpoint); }

template <typename M>
boost::asio::awaitable<Stream<models::OrderBookMessage>> PublicClient<M>::order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto spec = public_detail::book_stream(M::market_data_target);
    auto topics = build_order_book_message(subscriptions);
    auto opened =
        co_await public_detail::open_stream(parts_.stream, parts_.client_id, std::move(spec), std::move(topics), open_books_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::TradeMessage>> PublicClient<M>::trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto spec = public_detail::trade_stream(M::market_data_target);
    auto topics = public_detail::prefixed_topics<M>("publicTrade", subscriptions, &M::trade_symbol);
    auto opened = co_await public_detail::open_stream(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                               open_trades_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::KlineMessage>> PublicClient<M>::candle(
    std::vector<md::CandleSubscription> subscriptions) const
    requires(M::candles)
{
    auto spec = public_detail::candle_stream(M::market_data_target);
    auto topics = public_detail::kline_topics<M>(subscriptions);
    auto opened = co_await public_detail::open_stream(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                               open_candles_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<typename PublicClient<M>::TickerMessage>> PublicClient<M>::tickers(
    std::vector<md::SymbolSubscription> subscriptions) const
    requires(M::funding_rates || M::option_tickers)
{
    auto spec = public_detail::ticker_stream(M::market_data_target, static_cast<TickerMessage*>(nullptr));
    auto topics = public_detail::prefixed_topics<M>("tickers", subscriptions, &M::book_symbol);
    auto opened = co_await public_detail::open_stream(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                               static_cast<Open*>(nullptr));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto topics = build_order_book_message(subscriptions);
    auto added = co_await public_detail::add_stream_topics(parts_.stream, *open_books_, std::move(topics));
    co_return added;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_trade_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto topics = public_detail::prefixed_topics<M>("publicTrade", subscriptions, &M::trade_symbol);
    auto added = co_await public_detail::add_stream_topics(parts_.stream, *open_trades_, std::move(topics));
    co_return added;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_candle_subscriptions(
    std::vector<md::CandleSubscription> subscriptions) const {
    if constexpr (!M::candles) {
        // A market without klines subscribes none.
        co_return std::expected<void, WebsocketError>();
    } else {
        auto topics = public_detail::kline_topics<M>(subscriptions);
        auto added = co_await public_detail::add_stream_topics(parts_.stream, *open_candles_, std::move(topics));
        co_return added;
    }
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> PublicClient<M>::unified_order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto requests = public_detail::unified_book_requests<M>(std::move(subscriptions));
    auto upstream = co_await order_book(std::move(requests));
    if (!upstream)
        co_return std::unexpected(public_detail::reader_error(upstream.error()));
    auto texts = public_detail::unified_texts(M::unified_target, "order book");
    if constexpr (!M::book_consumer_gone_line)
        texts.consumer_gone = {};
    co_return kit::stream::start_unified_each<ent::market::UnifiedOrderBook>(
        parts_.stream->executor(), parts_.client_id, texts,
        "Failed to convert order book to UnifiedOrderBook", std::move(*upstream),
        [symbols = parts_.symbols](models::OrderBookMessage&& message) {
            return models::into_unified(std::move(message), M::exchange, symbols);
        });
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto requests = public_detail::unified_book_requests<M>(std::move(subscriptions));
    (void)co_await send_order_book_subscriptions(std::move(requests));
    co_return std::expected<void, md::MarketDataError>();
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> PublicClient<M>::unified_trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto upstream = co_await trade(std::move(subscriptions));
    if (!upstream)
        co_return std::unexpected(public_detail::reader_error(upstream.error()));
    co_return kit::stream::start_unified<ent::market::UnifiedPublicTrade>(
        parts_.stream->executor(), parts_.client_id, public_detail::unified_texts(M::unified_target, "trade"),
        std::move(*upstream), [symbols = parts_.symbols](const std::string& name, models::TradeMessage&& message) {
            auto trades = models::into_unified(message.data, M::exchange, symbols);
            if (trades)
                return std::move(*trades);
            VX_ERROR(M::unified_target, "[{}]: Failed to convert trade to UnifiedPublicTrade: {}", name,
                     trades.error().message());
            return std::vector<ent::market::UnifiedPublicTrade>{};
        });
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_trade_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    (void)co_await send_trade_subscriptions(std::move(subscriptions));
    co_return std::expected<void, md::MarketDataError>();
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedCandle>> PublicClient<M>::unified_candle(
    std::vector<md::CandleSubscription> subscriptions) const {
    if constexpr (!M::candles) {
        co_return std::unexpected(public_detail::not_offered("Do not support candle in this exchange: ", M::exchange));
    } else {
        auto requests = kit::stream::in_exchange_intervals(std::move(subscriptions), M::exchange);
        auto upstream = co_await candle(std::move(requests));
        if (!upstream)
            co_return std::unexpected(public_detail::reader_error(upstream.error()));
        co_return kit::stream::start_unified<ent::market::UnifiedCandle>(
            parts_.stream->executor(), parts_.client_id, public_detail::unified_texts(M::unified_target, "candle"),
            std::move(*upstream), [symbols = parts_.symbols](const std::string& name, models::KlineMessage&& message) {
                const std::string symbol = bybit::get_symbol_from_topic(message.topic);
                std::vector<ent::market::UnifiedCandle> out;
                for (const auto& kline : message.data) {
                    auto candle = models::into_unified(kline, symbols, M::exchange, symbol);
                    if (!candle) {
                        VX_ERROR(M::unified_target, "[{}]: Failed to convert candle to UnifiedCandle: {}", name,
                                 candle.error().message());
                        return std::vector<ent::market::UnifiedCandle>{};
                    }
                    out.push_back(std::move(*candle));
                }
                return out;
            });
    }
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_candle_subscriptions(
    std::vector<md::CandleSubscription> subscriptions) const {
    auto requests = kit::stream::in_exchange_intervals(std::move(subscriptions), M::exchange);
    (void)co_await send_candle_subscriptions(std::move(requests));
    co_return std::expected<void, md::MarketDataError>();
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> PublicClient<M>::unified_ticker(
    std::vector<md::SubscriptionEntry> subscriptions) const {
    if constexpr (!M::option_tickers) {
        co_return std::unexpected(md::unsupported_ticker(M::exchange));
    } else {
        auto requests = public_detail::per_symbol(std::move(subscriptions), "tickers", &M::instrument);
        if (!requests)
            co_return std::unexpected(std::move(requests.error()));
        auto upstream = co_await tickers(std::move(*requests));
        if (!upstream)
            co_return std::unexpected(public_detail::reader_error(upstream.error()));
        co_return kit::stream::start_unified_each<ent::market::UnifiedTicker>(
            parts_.stream->executor(), parts_.client_id, public_detail::unified_texts(M::unified_target, "ticker"),
            "Failed to convert ticker to UnifiedPublicticker", std::move(*upstream),
            [symbols = parts_.symbols](const models::TickerMessage& message) {
                return models::into_unified(message, M::exchange, symbols);
            });
    }
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> PublicClient<M>::unified_funding_rate(
    std::vector<md::SubscriptionEntry> subscriptions) const {
    if constexpr (!M::funding_rates) {
        co_return std::unexpected(
            public_detail::not_offered("Unified funding rate is not supported in this exchange : ", M::exchange));
    } else {
        auto requests = public_detail::per_symbol(std::move(subscriptions), "funding rates", nullptr);
        if (!requests)
            co_return std::unexpected(std::move(requests.error()));
        auto upstream = co_await tickers(std::move(*requests));
        if (!upstream)
            co_return std::unexpected(public_detail::reader_error(upstream.error()));
        co_return kit::stream::start_unified<ent::market::UnifiedFundingRate>(
            parts_.stream->executor(), parts_.client_id, public_detail::unified_texts(M::unified_target, "funding rate"),
            std::move(*upstream),
            [symbols = parts_.symbols, carried = models::FundingCarry()](
                const std::string& name, models::FundingRateMessage&& message) mutable {
                std::vector<ent::market::UnifiedFundingRate> out;
                // Bybit's deltas leave out what did not change: each symbol's
                // last values fill them in.
                auto merged = carried.merge(std::move(message.data));
                if (!merged)
                    return out;
                auto rate = models::into_unified(*merged, M::exchange, symbols);
                if (!rate) {
                    VX_ERROR(M::unified_target, "[{}]: Failed to convert funding rate to UnifiedFundingRate: {}", name,
                             rate.error().message());
                    return out;
                }
                out.push_back(std::move(*rate));
                return out;
            });
    }
}

} // namespace vx_exchanges::bybit::ws
