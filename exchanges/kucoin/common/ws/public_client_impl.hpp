#pragma once

// The definitions of PublicClient<M>: included by each market's client.cpp,
// which instantiates the template once for its market.

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "kit/stream/venue_client.hpp"
#include "kucoin/common/futures_models.hpp"
#include "kucoin/common/ws/public_client.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::kucoin::ws {

namespace public_detail {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;

using kst::now_text;

inline kst::VenueTexts venue_texts(std::string_view target, std::string_view what) {
    return kst::public_venue_texts(target, what, what == "order book" ? "order_book" : what == "funding rate" ? "funding_rate" : what);
}

template <typename T>
kst::VenueStream<models::Response<T>> stream_of(std::string_view target, std::string_view what) {
    return {venue_texts(target, what), &frame_topic, &read_frame<models::Response<T>>, nullptr,
            [](const models::Response<T>& m) {
                return fmt::format("({}) response at {}", models::topic_symbol(m.topic), now_text());
            }};
}

// An instrument push, whatever it carries: its arrival is what counts.
struct InstrumentPush {
    std::string topic;
};

constexpr auto json_record(vx_core::json::For<InstrumentPush>) {
    namespace json = vx_core::json;
    return json::record("InstrumentPush", json::field("topic", &InstrumentPush::topic));
}

inline kst::VenueStream<InstrumentPush> instrument_stream(std::string_view target) {
    return {venue_texts(target, "funding rate"), &frame_topic, &read_frame<InstrumentPush>, nullptr,
            [](const InstrumentPush& m) {
                return fmt::format("({}) response at {}", models::topic_symbol(m.topic), now_text());
            }};
}

inline kst::UnifiedTexts unified_texts(std::string_view target, std::string_view what) {
    if (what == "order book")
        return {target, Level::Error, "[{}]: Failed to send unified order book to downstream receivers: {}",
                "[{}]: Failed to receive unified order book response from websocket stream", {}};
    return kst::public_unified_texts(target, what);
}

template <typename T>
boost::asio::awaitable<Stream<T>> open(const std::shared_ptr<StreamClient>& stream, const std::string& name,
                                       kst::VenueStream<T> spec, std::vector<kst::SubscriptionMessage> topics,
                                       kst::OpenStreams<MessageBuilderKucoin>* open_streams) {
    auto opened = co_await kst::open_stream<MessageBuilderKucoin, T>(stream, name, std::move(spec), std::move(topics),
                                                                    open_streams);
    co_return opened;
}

inline boost::asio::awaitable<std::expected<void, WebsocketError>> add(
    const std::shared_ptr<StreamClient>& stream, kst::OpenStreams<MessageBuilderKucoin>& open_streams,
    std::vector<kst::SubscriptionMessage> topics) {
    auto added = co_await kst::add_stream_topics<MessageBuilderKucoin>(stream, open_streams, std::move(topics));
    co_return added;
}

template <typename M>
std::vector<kst::SubscriptionMessage> trade_topics(const std::vector<md::SymbolSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(topic_message(std::string(M::trade_prefix) + r.symbol.symbol_by_exchange(M::exchange), r.symbol,
                                    r.params));
    return out;
}

template <typename M>
std::vector<kst::SubscriptionMessage> candle_topics(const std::vector<md::CandleSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(topic_message(fmt::format("{}{}_{}", M::candle_prefix, r.symbol.symbol_by_exchange(M::exchange),
                                                r.interval),
                                    r.symbol, r.params));
    return out;
}

// The unified interval text ("1m") as KuCoin names it ("1min"); a text
// that is not a unified interval goes as given.
inline std::vector<md::CandleSubscription> in_kucoin_intervals(std::vector<md::CandleSubscription> requests) {
    for (auto& r : requests) {
        if (auto interval = ent::market::interval_from_str(r.interval)) {
            if (auto text = ent::market::to_exchange_format(*interval, ent::Exchange::KucoinSpot))
                r.interval = std::move(*text);
        }
    }
    return requests;
}

// Reads the first pair's funding rate each time one of the stream's
// instrument topics pushes, until the consumer goes or a read fails.
template <typename RestClient>
boost::asio::awaitable<void> funding_task(std::string name, std::string_view target,
                                          vx_core::sync::mpsc::Receiver<InstrumentPush> pushes,
                                          std::shared_ptr<RestClient> rest, ent::CurrencyPair pair,
                                          vx_core::sync::mpsc::UnboundedSender<ent::market::UnifiedFundingRate> out) {
    using namespace boost::asio::experimental::awaitable_operators;
    while (!out.is_closed()) {
        auto next = co_await (pushes.recv(kst::detail::nothrow) || out.closed(kst::detail::nothrow));
        if (next.index() == 1)
            break;
        auto& [error, push] = std::get<0>(next);
        if (error)
            continue;
        if (!push) {
            VX_ERROR(target, "[{}]: Could not read from WebSocket: {}", name, kst::kEndedBroadcastText);
            co_return;
        }
        auto rate = co_await rest->get_fundingrate(pair);
        if (!rate) {
            VX_ERROR(target, "[{}]: Could not get funding rate from Rest Client: {}", name,
                     vx_core::domain::exchanges::common::to_string(rate.error()));
            co_return;
        }
        auto unified = kucoin::futures::models::into_unified(*rate);
        if (!unified) {
            VX_ERROR(target, "[{}]: Could not unify funding rate: {}", name, unified.error().message());
            continue;
        }
        if (!out.send(std::move(*unified)))
            VX_ERROR(target, "[{}]: Could not send unified funding rate to receiver: {}", name,
                     kst::kClosedChannelText);
    }
}

} // namespace public_detail

template <typename M>
std::vector<kit::stream::SubscriptionMessage> PublicClient<M>::build_order_book_message(
    const std::vector<md::SymbolSubscription>& subscriptions) {
    std::vector<kit::stream::SubscriptionMessage> out;
    for (const auto& r : subscriptions)
        out.push_back(topic_message(M::book_topic(r.symbol.symbol_by_exchange(M::exchange), r.params), r.symbol,
                                    r.params));
    return out;
}

template <typename M>
boost::asio::awaitable<std::expected<std::unique_ptr<PublicClient<M>>, WebsocketError>> PublicClient<M>::create(
    PublicConfig config) {
    // Named locals: g++ 12 mishandles temporaries inside co_await expressions.
    Credentials none;
    auto connected =
        co_await connect<typename M::RestClient>(M::api, Mode::WebsocketPublic, std::move(config), std::move(none));
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    if constexpr (!M::funding_rates)
        connected->rest.reset(); // only the futures read over REST later
    co_return std::unique_ptr<PublicClient>(new PublicClient(std::move(*connected)));
}

template <typename M>
boost::asio::awaitable<std::string> PublicClient<M>::base_url() const { co_return parts_.endpoint; }

template <typename M>
std::string PublicClient<M>::debug_string() const { return kit::stream::client_debug_string(parts_.endpoint); }

template <typename M>
boost::asio::awaitable<Stream<models::Response<typename M::OrderBook>>> PublicClient<M>::order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto spec = public_detail::stream_of<OrderBook>(M::market_data_target, "order book");
    auto topics = build_order_book_message(subscriptions);
    auto opened = co_await public_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                               open_books_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::Response<typename M::Trade>>> PublicClient<M>::trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto spec = public_detail::stream_of<Trade>(M::market_data_target, "trade");
    auto topics = public_detail::trade_topics<M>(subscriptions);
    auto opened = co_await public_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                               open_trades_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::Response<models::CandleData>>> PublicClient<M>::candle(
    std::vector<md::CandleSubscription> subscriptions) const {
    auto spec = public_detail::stream_of<models::CandleData>(M::market_data_target, "candle");
    auto topics = public_detail::candle_topics<M>(subscriptions);
    auto opened = co_await public_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                               open_candles_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto topics = build_order_book_message(subscriptions);
    auto added = co_await public_detail::add(parts_.stream, *open_books_, std::move(topics));
    co_return added;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_trade_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto topics = public_detail::trade_topics<M>(subscriptions);
    auto added = co_await public_detail::add(parts_.stream, *open_trades_, std::move(topics));
    co_return added;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_candle_subscriptions(
    std::vector<md::CandleSubscription> subscriptions) const {
    auto topics = public_detail::candle_topics<M>(subscriptions);
    auto added = co_await public_detail::add(parts_.stream, *open_candles_, std::move(topics));
    co_return added;
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> PublicClient<M>::unified_order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto upstream = co_await order_book(std::move(subscriptions));
    if (!upstream)
        co_return std::unexpected(kit::stream::stream_reader_error(upstream.error()));
    co_return kit::stream::start_unified_each<ent::market::UnifiedOrderBook>(
        parts_.stream->executor(), parts_.client_id, public_detail::unified_texts(M::unified_target, "order book"),
        "Failed to convert order book into UnifiedOrderBook", std::move(*upstream),
        [symbols = parts_.symbols](const models::Response<OrderBook>& message) {
            // The book is the pair its topic names.
            return models::into_unified(message.data, models::topic_symbol(message.topic), symbols, M::exchange);
        });
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    (void)co_await send_order_book_subscriptions(std::move(subscriptions));
    co_return std::expected<void, md::MarketDataError>();
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> PublicClient<M>::unified_trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto upstream = co_await trade(std::move(subscriptions));
    if (!upstream)
        co_return std::unexpected(kit::stream::stream_reader_error(upstream.error()));
    co_return kit::stream::start_unified_each<ent::market::UnifiedPublicTrade>(
        parts_.stream->executor(), parts_.client_id, public_detail::unified_texts(M::unified_target, "trade"),
        "Failed to convert trade into UnifiedTrade", std::move(*upstream),
        [symbols = parts_.symbols](const models::Response<Trade>& message) {
            return models::into_unified(message.data, symbols, M::exchange);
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
    auto requests = public_detail::in_kucoin_intervals(std::move(subscriptions));
    auto upstream = co_await candle(std::move(requests));
    if (!upstream)
        co_return std::unexpected(kit::stream::stream_reader_error(upstream.error()));
    co_return kit::stream::start_unified_each<ent::market::UnifiedCandle>(
        parts_.stream->executor(), parts_.client_id, public_detail::unified_texts(M::unified_target, "candle"),
        "Failed to convert candle into UnifiedCandle", std::move(*upstream),
        [symbols = parts_.symbols](const models::Response<models::CandleData>& message) {
            return models::into_unified(message.data.candles, message.data.symbol, symbols, message.topic,
            M::exchange);
        });
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_candle_subscriptions(
    std::vector<md::CandleSubscription> subscriptions) const {
    auto requests = public_detail::in_kucoin_intervals(std::move(subscriptions));
    (void)co_await send_candle_subscriptions(std::move(requests));
    co_return std::expected<void, md::MarketDataError>();
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> PublicClient<M>::unified_ticker(
    std::vector<md::SubscriptionEntry>) const {
    co_return std::unexpected(md::unsupported_ticker(M::exchange));
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> PublicClient<M>::unified_funding_rate(
    std::vector<md::SubscriptionEntry> subscriptions) const {
    if constexpr (!M::funding_rates) {
        co_return std::unexpected(md::MarketDataError::unknown(vx_core::utils::Error(fmt::format(
            "Unified funding rate is not supported in this exchange : {}", ent::debug_string(M::exchange)))));
    } else {
        std::vector<kit::stream::SubscriptionMessage> topics;
        for (const auto& entry : subscriptions) {
            if (!entry.symbol)
                co_return std::unexpected(md::MarketDataError::unknown(
                    vx_core::utils::Error("KuCoin funding rates are subscribed per symbol; none was given")));
            topics.push_back(topic_message("/contract/instrument:" + entry.symbol->symbol_by_exchange(M::exchange),
                                           *entry.symbol, entry.params));
        }
        if (topics.empty())
            co_return std::unexpected(
                md::MarketDataError::unknown(vx_core::utils::Error("KuCoin funding rates need at least one symbol")));
        const auto pair = topics.front().currency_pair;
        auto spec = public_detail::instrument_stream(M::unified_target);
        auto upstream = co_await public_detail::open(parts_.stream, parts_.client_id, std::move(spec),
                                                     std::move(topics), static_cast<Open*>(nullptr));
        if (!upstream)
            co_return std::unexpected(kit::stream::stream_reader_error(upstream.error()));
        auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<ent::market::UnifiedFundingRate>();
        kit::stream::spawn_task(parts_.stream->executor(), parts_.client_id, M::unified_target,
                                public_detail::funding_task<typename M::RestClient>(
                                    parts_.client_id, M::unified_target, std::move(*upstream), parts_.rest, pair,
                                    std::move(sender)));
        co_return std::move(receiver);
    }
}

} // namespace vx_exchanges::kucoin::ws
