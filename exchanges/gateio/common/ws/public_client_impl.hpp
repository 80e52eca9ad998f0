#pragma once

// The definitions of PublicClient<M>: included by each market's client.cpp,
// which instantiates the template once for its market.

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "gateio/common/fr_model.hpp"
#include "gateio/common/ws/public_client.hpp"
#include "kit/stream/venue_client.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/utils/time/clock.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::gateio::ws {

namespace public_detail {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;
using MB = MessageBuilderGateIo;

inline kst::SubscriptionMessage topic_message(std::string topic, const ent::CurrencyPair& pair,
                                              const std::optional<md::SubscriptionParams>& params) {
    return {std::move(topic), pair, params.value_or(md::SubscriptionParams{})};
}

using kst::now_text;

template <typename T>
kst::VenueStream<T> venue_stream(std::string_view target, std::string_view what) {
    const std::string_view topic = what == "order book" ? "order_book" : what == "funding rate" ? "funding_rate" : what;
    kst::VenueStream<T> spec{kst::public_venue_texts(target, what, topic), nullptr, &read_frame<T>, nullptr,
                             [](const T& m) { return fmt::format("({}) response at {}", m.channel, now_text()); }};
    spec.topic_of = &public_topic<T>;
    return spec;
}

// The first member `"key": "text"` of a frame whose value is a text,
// passing over members of that key with other values (a futures level's
// numeric size "s" ahead of the book's pair "s").
inline std::optional<std::string_view> text_member(std::string_view text, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    for (std::size_t from = text.find(quoted); from != std::string_view::npos; from = text.find(quoted, from + 1)) {
        if (auto value = kst::string_member(text.substr(from), key))
            return value;
    }
    return std::nullopt;
}

// The topic of a book push read off its text before the push is read: its
// channel and the pair Gate.io names in "s". So a push of the stream's own
// topic that cannot be read (a level whose numbers make no sense) is
// reported as such, not passed over as an answer would be.
inline std::optional<std::string> book_topic(std::string_view text) {
    const auto event = kst::string_member(text, "event");
    if (!event || (*event != "update" && *event != "all"))
        return std::nullopt;
    const auto channel = kst::string_member(text, "channel");
    const auto pair = text_member(text, "s");
    if (!channel || !pair)
        return std::nullopt;
    return std::string(*channel) + "." + std::string(*pair);
}

inline kst::UnifiedTexts unified_texts(std::string_view target, std::string_view what) {
    if (what == "order book")
        return {target, Level::Error, "[{}]: Failed to send unified order book to downstream receivers: {}",
                "[{}]: Failed to receive unified order book response from websocket stream", {}};
    if (what == "trade")
        return {target, Level::Error, "[{}]: Failed to send unified trade to downstream receivers: {}",
                "[{}]: Failed to receive unified trade response from websocket stream", {}};
    if (what == "candle")
        return {target, Level::Error, "[{}]: Failed to send unified candle to downstream receivers: {}",
                "[{}]: Failed to receive unified candle response from websocket stream", {}};
    return {target, Level::Error, "[{}]: Failed to send unified funding rate to downstream receivers: {}",
            "[{}]: Failed to receive unified funding rate response from websocket stream", {}};
}

inline md::MarketDataError reader_error(const WebsocketError& error) {
    return md::MarketDataError::stream_reader(Error(vx_core::domain::exchanges::common::to_string(error)));
}

template <typename T>
boost::asio::awaitable<Stream<T>> open(const std::shared_ptr<kst::StreamClient<MB>>& stream, const std::string& name,
                                       kst::VenueStream<T> spec, std::vector<kst::SubscriptionMessage> topics,
                                       kst::OpenStreams<MB>* open_streams) {
    auto opened = co_await kst::open_stream<MB, T>(stream, name, std::move(spec), std::move(topics), open_streams);
    co_return opened;
}

inline std::vector<kst::SubscriptionMessage> pair_topics(std::string_view topic,
                                                         const std::vector<md::SymbolSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(topic_message(std::string(topic), r.symbol, r.params));
    return out;
}

// The request's interval goes on the wire, in Gate.io's spelling, unless
// the parameters name one.
template <typename M>
std::vector<kst::SubscriptionMessage> candle_topics(const std::vector<md::CandleSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests) {
        auto message = topic_message("candlesticks", r.symbol, r.params);
        std::string interval = r.interval;
        if (auto parsed = ent::market::interval_from_str(r.interval)) {
            if (auto text = ent::market::to_exchange_format(*parsed, M::exchange))
                interval = std::move(*text);
        }
        message.params.try_emplace("interval", std::move(interval));
        out.push_back(std::move(message));
    }
    return out;
}

// A unified book request: the deepest book unless a depth is named.
inline std::vector<md::SymbolSubscription> unified_book_requests(std::vector<md::SymbolSubscription> requests) {
    for (auto& r : requests) {
        if (!r.params)
            r.params.emplace();
        r.params->try_emplace("depth", "100");
    }
    return requests;
}

template <typename List>
const auto& records(const List& data) {
    return data;
}

} // namespace public_detail

template <typename M>
boost::asio::awaitable<std::expected<std::unique_ptr<PublicClient<M>>, WebsocketError>> PublicClient<M>::create(
    PublicConfig config) {
    auto connected = co_await connect<RestClient>(
        M::api, Mode::WebsocketPublic, std::move(config), std::string(), std::string(),
        [](const std::string& endpoint) { return MessageBuilderGateIo(M::family, endpoint); }, M::client_target);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    // Only the funding-rate stream asks the REST client again; the other
    // markets let it go once the symbols are read.
    std::shared_ptr<RestClient> rest;
    if constexpr (M::funding_rates)
        rest = std::move(connected->second);
    co_return std::unique_ptr<PublicClient>(new PublicClient(std::move(connected->first), std::move(rest)));
}

template <typename M>
boost::asio::awaitable<std::string> PublicClient<M>::base_url() const { co_return parts_.endpoint; }

template <typename M>
std::string PublicClient<M>::debug_string() const { return kit::stream::client_debug_string(parts_.endpoint); }

template <typename M>
boost::asio::awaitable<Stream<typename M::BookMessage>> PublicClient<M>::order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto spec = public_detail::venue_stream<BookMessage>(M::market_data_target, "order book");
    spec.compose_route = &public_detail::book_topic;
    auto topics = public_detail::pair_topics("order_book_update", subscriptions);
    auto opened =
        co_await public_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics), open_books_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<typename M::TradeMessage>> PublicClient<M>::trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto spec = public_detail::venue_stream<TradeMessage>(M::market_data_target, "trade");
    auto topics = public_detail::pair_topics("trades", subscriptions);
    auto opened = co_await public_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                               open_trades_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<typename M::CandleMessage>> PublicClient<M>::candle(
    std::vector<md::CandleSubscription> subscriptions) const {
    auto spec = public_detail::venue_stream<CandleMessage>(M::market_data_target, "candle");
    auto topics = public_detail::candle_topics<M>(subscriptions);
    auto opened = co_await public_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                               open_candles_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto topics = public_detail::pair_topics("order_book_update", subscriptions);
    auto added = co_await kit::stream::add_stream_topics<MessageBuilderGateIo>(parts_.stream, *open_books_, std::move(topics));
    co_return added;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_trade_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto topics = public_detail::pair_topics("trades", subscriptions);
    auto added = co_await kit::stream::add_stream_topics<MessageBuilderGateIo>(parts_.stream, *open_trades_, std::move(topics));
    co_return added;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_candle_subscriptions(
    std::vector<md::CandleSubscription> subscriptions) const {
    auto topics = public_detail::candle_topics<M>(subscriptions);
    auto added = co_await kit::stream::add_stream_topics<MessageBuilderGateIo>(parts_.stream, *open_candles_, std::move(topics));
    co_return added;
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> PublicClient<M>::unified_order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto requests = public_detail::unified_book_requests(std::move(subscriptions));
    auto upstream = co_await order_book(std::move(requests));
    if (!upstream)
        co_return std::unexpected(public_detail::reader_error(upstream.error()));
    co_return kit::stream::start_unified_each<ent::market::UnifiedOrderBook>(
        parts_.stream->executor(), parts_.client_id, public_detail::unified_texts(M::unified_target, "order book"),
        "Failed to convert order book into UnifiedOrderBook", std::move(*upstream),
        [symbols = parts_.symbols](const BookMessage& message) {
            return M::convert(message, symbols);
        });
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto requests = public_detail::unified_book_requests(std::move(subscriptions));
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
        std::move(*upstream), [symbols = parts_.symbols](const std::string& name, TradeMessage&& message) {
            return kit::stream::convert_items<ent::market::UnifiedPublicTrade>(
                name, M::unified_target, "Failed to convert trade into UnifiedTrade", message.data,
                [&](const auto& trade) { return models::into_unified(trade, M::exchange, symbols); });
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
    auto upstream = co_await candle(std::move(subscriptions));
    if (!upstream)
        co_return std::unexpected(public_detail::reader_error(upstream.error()));
    co_return kit::stream::start_unified<ent::market::UnifiedCandle>(
        parts_.stream->executor(), parts_.client_id, public_detail::unified_texts(M::unified_target, "candle"),
        std::move(*upstream), [symbols = parts_.symbols](const std::string& name, CandleMessage&& message) {
            return kit::stream::convert_items<ent::market::UnifiedCandle>(
                name, M::unified_target, "Failed to convert candle into UnifiedCandle", message.data,
                [&](const auto& candle) { return models::into_unified(candle, M::exchange, symbols); });
        });
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_candle_subscriptions(
    std::vector<md::CandleSubscription> subscriptions) const {
    (void)co_await send_candle_subscriptions(std::move(subscriptions));
    co_return std::expected<void, md::MarketDataError>();
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> PublicClient<M>::unified_ticker(
    std::vector<md::SubscriptionEntry>) const {
    co_return std::unexpected(md::unsupported_ticker(M::exchange));
}

namespace public_detail {

// For each tickers push of the stream's contracts, the REST client's
// funding state of that contract, until the consumer goes.
template <typename RestClient>
boost::asio::awaitable<void> funding_task(std::string name, std::string_view target, ent::Exchange exchange,
                                          SymbolInfoMap symbols, std::shared_ptr<RestClient> rest,
                                          vx_core::sync::mpsc::Receiver<models::FuturesTickerMessage> in,
                                          vx_core::sync::mpsc::UnboundedSender<ent::market::UnifiedFundingRate> out) {
    using namespace boost::asio::experimental::awaitable_operators;
    while (!out.is_closed()) {
        auto next = co_await (in.recv(kst::detail::nothrow) || out.closed(kst::detail::nothrow));
        if (next.index() == 1)
            break;
        auto& [error, message] = std::get<0>(next);
        if (error)
            continue;
        if (!message) {
            VX_ERROR(target, "[{}]: Failed to receive unified funding rate response from websocket stream", name);
            co_return;
        }
        for (const auto& ticker : message->data) {
            auto found = symbols.find(ticker.contract);
            if (found == symbols.end()) {
                VX_ERROR(target, "[{}]: cannot find symbol info for symbol: {}", name, ticker.contract);
                continue;
            }
            auto pair = found->second.symbol;
            auto answer = co_await (rest->get_fundingrate(pair) || out.closed(kst::detail::nothrow));
            if (answer.index() == 1)
                co_return;
            auto& rate = std::get<0>(answer);
            if (!rate) {
                VX_ERROR(target, "[{}]: Could not get funding rate from rest client: {}", name, rate.error().message());
                continue;
            }
            auto unified = fr_model::into_unified(*rate);
            if (!unified) {
                VX_ERROR(target, "[{}]: Could not unify Funding Rate: {}", name, unified.error().message());
                continue;
            }
            unified->exchange = exchange;
            if (!out.send(std::move(*unified)))
                VX_ERROR(target, "[{}]: Could not send data to receivers: {}", name, kst::kClosedChannelText);
        }
    }
}

} // namespace public_detail

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> PublicClient<M>::unified_funding_rate(
    std::vector<md::SubscriptionEntry> subscriptions) const {
    if constexpr (!M::funding_rates) {
        co_return std::unexpected(md::MarketDataError::unknown(public_detail::Error(
            fmt::format("Unified funding rate is not supported in this exchange : {}", ent::debug_string(M::exchange)))));
    } else {
        std::vector<kit::stream::SubscriptionMessage> topics;
        for (auto& entry : subscriptions) {
            if (!entry.symbol)
                co_return std::unexpected(md::MarketDataError::unknown(
                    public_detail::Error("Gate.io funding rates are subscribed per contract; none was given")));
            topics.push_back(public_detail::topic_message("tickers", *entry.symbol, entry.params));
        }
        auto spec = public_detail::venue_stream<models::FuturesTickerMessage>(M::market_data_target, "funding rate");
        auto upstream = co_await public_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics),
                                                     static_cast<Open*>(nullptr));
        if (!upstream)
            co_return std::unexpected(public_detail::reader_error(upstream.error()));
        auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<ent::market::UnifiedFundingRate>();
        kit::stream::spawn_task(parts_.stream->executor(), parts_.client_id, M::unified_target,
                                public_detail::funding_task<RestClient>(parts_.client_id, M::unified_target, M::exchange,
                                                                        parts_.symbols, rest_, std::move(*upstream),
                                                                        std::move(sender)));
        co_return std::move(receiver);
    }
}

} // namespace vx_exchanges::gateio::ws
