#include "bybit/linear/ws/public/client.hpp"

#include <fmt/format.h>

#include "bybit/common/ws/streams.hpp"
#include "bybit/linear/rest/client.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/utils/time/clock.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::bybit::linear::ws::public_::client {

namespace {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;
using MB = MessageBuilderBybitLinearPublic;
constexpr ent::Exchange kExchange = ent::Exchange::BybitLinear;

kst::SubscriptionMessage topic_message(std::string topic, const ent::CurrencyPair& pair,
                                       const std::optional<md::SubscriptionParams>& params) {
    return {std::move(topic), pair, params.value_or(md::SubscriptionParams{})};
}

std::string param(const std::optional<md::SubscriptionParams>& params, const std::string& key,
                  std::string_view fallback) {
    if (params) {
        auto found = params->find(key);
        if (found != params->end())
            return found->second;
    }
    return std::string(fallback);
}

std::vector<kst::SubscriptionMessage> order_book_topics(const std::vector<md::SymbolSubscription>& requests,
                                                        std::string_view default_depth) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(topic_message(fmt::format("orderbook.{}.{}", param(r.params, "depth", default_depth),
                                                r.symbol.symbol()),
                                    r.symbol, r.params));
    return out;
}

std::vector<kst::SubscriptionMessage> prefixed_topics(std::string_view prefix,
                                                      const std::vector<md::SymbolSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(topic_message(fmt::format("{}.{}", prefix, r.symbol.symbol()), r.symbol, r.params));
    return out;
}

std::vector<kst::SubscriptionMessage> kline_topics(const std::vector<md::CandleSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(topic_message(fmt::format("kline.{}.{}", r.interval, r.symbol.symbol()), r.symbol, r.params));
    return out;
}

// The received line's symbol: the topic's piece at `index`.
std::string topic_piece(const std::string& topic, std::size_t index) {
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

std::string now_text() {
    return vx_core::utils::time::to_rfc3339(*vx_core::utils::time::get_datetime_from_millis(
        static_cast<std::int64_t>(vx_core::utils::time::get_current_milliseconds())));
}

kst::VenueTexts venue_texts(std::string_view what) {
    // Interned per kind: the views must outlive every task.
    struct Texts {
        std::string received, forward_failed, receive_failed, unsubscribing, unsubscribe_failed;
    };
    static const auto make = [](std::string_view w, std::string_view t) {
        return Texts{fmt::format("[{{}}]: Received {} {{}}", w),
                     fmt::format("[{{}}]: Failed to forward {} response to downstream receivers: {{}}", w),
                     fmt::format("[{{}}]: Failed to receive {} response from websocket stream with error {{}}", w),
                     fmt::format("[{{}}]: Unsubscribing from {} topic: {{}}", t),
                     fmt::format("[{{}}]: Failed to unsubscribe from {} topic: {{}}", t)};
    };
    static const Texts book = make("order book", "order_book");
    static const Texts trade = make("trade", "trade");
    static const Texts candle = make("candle", "candle");
    static const Texts funding = make("funding rate (ticker)", "funding_rate");
    const Texts& t = what == "order book" ? book : what == "trade" ? trade : what == "candle" ? candle : funding;
    return kst::VenueTexts{kMarketDataTarget, Level::Debug, t.received,    t.forward_failed,
                           t.receive_failed,  {},           t.unsubscribing, t.unsubscribe_failed};
}

kst::VenueStream<models::OrderBookMessage> book_stream() {
    return {venue_texts("order book"), &bybit::ws::frame_topic,
            &bybit::ws::read_frame<models::OrderBookMessage>, nullptr, [](const models::OrderBookMessage& m) {
                return fmt::format("({}) response at {}", m.data.symbol, models::debug_string(m));
            }};
}

kst::VenueStream<models::TradeMessage> trade_stream() {
    return {venue_texts("trade"), &bybit::ws::frame_topic, &bybit::ws::read_frame<models::TradeMessage>,
            nullptr,
            [](const models::TradeMessage& m) { return fmt::format("({}) response at {}", topic_piece(m.topic, 1), now_text()); }};
}

kst::VenueStream<models::KlineMessage> candle_stream() {
    return {venue_texts("candle"), &bybit::ws::frame_topic, &bybit::ws::read_frame<models::KlineMessage>,
            nullptr,
            [](const models::KlineMessage& m) { return fmt::format("({}) response at {}", topic_piece(m.topic, 2), now_text()); }};
}

kst::VenueStream<models::FundingRateMessage> tickers_stream() {
    return {venue_texts("funding rate (ticker)"), &bybit::ws::frame_topic,
            &bybit::ws::read_frame<models::FundingRateMessage>, nullptr,
            [](const models::FundingRateMessage& m) { return fmt::format("({}) response at {}", m.data.symbol, now_text()); }};
}

kst::UnifiedTexts unified_texts(std::string_view what) {
    if (what == "order book")
        return {kUnifiedTarget, Level::Error, "[{}]: Failed to send unified order book to downstream receivers: {}",
                "[{}]: Failed to receive unified order book response from websocket stream",
                "[{}]: mpsc channel closed, closing websocket reader"};
    if (what == "trade")
        return {kUnifiedTarget, Level::Error, "[{}]: Failed to send unified trade to downstream receivers: {}",
                "[{}]: Failed to receive unified trade response from websocket stream", {}};
    if (what == "candle")
        return {kUnifiedTarget, Level::Error, "[{}]: Failed to send unified candle to downstream receivers: {}",
                "[{}]: Failed to receive unified candle response from websocket stream", {}};
    return {kUnifiedTarget, Level::Warn, "[{}]: Failed to forward unified funding rate to downstream receivers: {}",
            "[{}]: Failed to receive unified funding rate response from websocket stream", {}};
}

md::MarketDataError reader_error(const WebsocketError& error) {
    return md::MarketDataError::stream_reader(Error(vx_core::domain::exchanges::common::to_string(error)));
}

template <typename T>
boost::asio::awaitable<Stream<T>> open(const std::shared_ptr<kst::StreamClient<MB>>& stream, const std::string& name,
                                       kst::VenueStream<T> spec, std::vector<kst::SubscriptionMessage> topics,
                                       kst::OpenStreams<MB>* open_streams) {
    auto opened = co_await kst::open_venue_stream<MB, T>(stream, name, std::move(spec), std::move(topics), open_streams);
    if (!opened)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(opened.error())));
    co_return std::move(*opened);
}

boost::asio::awaitable<std::expected<void, WebsocketError>> add(const std::shared_ptr<kst::StreamClient<MB>>& stream,
                                                                kst::OpenStreams<MB>& open_streams,
                                                                std::vector<kst::SubscriptionMessage> topics) {
    auto added = co_await kst::add_topics<MB>(stream, open_streams, std::move(topics));
    if (!added)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(added.error())));
    co_return std::expected<void, WebsocketError>();
}

std::vector<md::CandleSubscription> in_bybit_intervals(std::vector<md::CandleSubscription> requests) {
    for (auto& r : requests) {
        if (auto interval = ent::market::interval_from_str(r.interval)) {
            if (auto text = ent::market::to_exchange_format(*interval, kExchange))
                r.interval = std::move(*text);
        }
    }
    return requests;
}

std::vector<md::SymbolSubscription> with_unified_depth(std::vector<md::SymbolSubscription> requests) {
    for (auto& r : requests) {
        if (!r.params)
            r.params.emplace();
        r.params->try_emplace("depth", std::string(kUnifiedDepth));
    }
    return requests;
}

} // namespace

std::vector<kst::SubscriptionMessage> build_order_book_message(const std::vector<md::SymbolSubscription>& subscriptions) {
    return order_book_topics(subscriptions, "50");
}

boost::asio::awaitable<std::expected<std::unique_ptr<Client>, WebsocketError>> Client::create(Config config) {
    auto connected = co_await bybit::ws::connect<MB, rest::client::Client>(
        API::LinearV5, Mode::WebsocketPublic, std::move(config), std::string(), std::string(),
        [](const std::string& endpoint) { return MB(endpoint); });
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    co_return std::unique_ptr<Client>(new Client(std::move(*connected)));
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return parts_.endpoint; }

std::string Client::debug_string() const { return fmt::format("Client {{ endpoint: {:?} }}", parts_.endpoint); }

boost::asio::awaitable<Stream<models::OrderBookMessage>> Client::order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto spec = book_stream();
    auto topics = build_order_book_message(subscriptions);
    auto opened = co_await open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics), open_books_.get());
    co_return opened;
}

boost::asio::awaitable<Stream<models::TradeMessage>> Client::trade(std::vector<md::SymbolSubscription> subscriptions) const {
    auto spec = trade_stream();
    auto topics = prefixed_topics("publicTrade", subscriptions);
    auto opened = co_await open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics), open_trades_.get());
    co_return opened;
}

boost::asio::awaitable<Stream<models::KlineMessage>> Client::candle(std::vector<md::CandleSubscription> subscriptions) const {
    auto spec = candle_stream();
    auto topics = kline_topics(subscriptions);
    auto opened = co_await open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics), open_candles_.get());
    co_return opened;
}

boost::asio::awaitable<Stream<models::FundingRateMessage>> Client::tickers(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto spec = tickers_stream();
    auto topics = prefixed_topics("tickers", subscriptions);
    auto opened = co_await open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics), nullptr);
    co_return opened;
}

boost::asio::awaitable<std::expected<void, WebsocketError>> Client::send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto topics = build_order_book_message(subscriptions);
    auto added = co_await add(parts_.stream, *open_books_, std::move(topics));
    co_return added;
}

boost::asio::awaitable<std::expected<void, WebsocketError>> Client::send_trade_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto topics = prefixed_topics("publicTrade", subscriptions);
    auto added = co_await add(parts_.stream, *open_trades_, std::move(topics));
    co_return added;
}

boost::asio::awaitable<std::expected<void, WebsocketError>> Client::send_candle_subscriptions(
    std::vector<md::CandleSubscription> subscriptions) const {
    auto topics = kline_topics(subscriptions);
    auto added = co_await add(parts_.stream, *open_candles_, std::move(topics));
    co_return added;
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> Client::unified_order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto requests = with_unified_depth(std::move(subscriptions));
    auto upstream = co_await order_book(std::move(requests));
    if (!upstream)
        co_return std::unexpected(reader_error(upstream.error()));
    co_return kst::start_unified<ent::market::UnifiedOrderBook>(
        parts_.stream->executor(), parts_.client_id, unified_texts("order book"), std::move(*upstream),
        [symbols = parts_.symbols](const std::string& name, models::OrderBookMessage&& message) {
            std::vector<ent::market::UnifiedOrderBook> out;
            auto book = models::into_unified(message, kExchange, symbols);
            if (book)
                out.push_back(std::move(*book));
            else
                VX_ERROR(kUnifiedTarget, "[{}]: Failed to convert order book to UnifiedOrderBook: {}", name,
                         book.error().message());
            return out;
        });
}

md::MarketDataResult<void> Client::unified_send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto requests = with_unified_depth(std::move(subscriptions));
    (void)co_await send_order_book_subscriptions(std::move(requests));
    co_return std::expected<void, md::MarketDataError>();
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> Client::unified_trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto upstream = co_await trade(std::move(subscriptions));
    if (!upstream)
        co_return std::unexpected(reader_error(upstream.error()));
    co_return kst::start_unified<ent::market::UnifiedPublicTrade>(
        parts_.stream->executor(), parts_.client_id, unified_texts("trade"), std::move(*upstream),
        [symbols = parts_.symbols](const std::string& name, models::TradeMessage&& message) {
            auto trades = models::into_unified(message.data, kExchange, symbols);
            if (trades)
                return std::move(*trades);
            VX_ERROR(kUnifiedTarget, "[{}]: Failed to convert trade to UnifiedPublicTrade: {}", name,
                     trades.error().message());
            return std::vector<ent::market::UnifiedPublicTrade>{};
        });
}

md::MarketDataResult<void> Client::unified_send_trade_subscriptions(std::vector<md::SymbolSubscription> subscriptions) const {
    (void)co_await send_trade_subscriptions(std::move(subscriptions));
    co_return std::expected<void, md::MarketDataError>();
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedCandle>> Client::unified_candle(
    std::vector<md::CandleSubscription> subscriptions) const {
    auto requests = in_bybit_intervals(std::move(subscriptions));
    auto upstream = co_await candle(std::move(requests));
    if (!upstream)
        co_return std::unexpected(reader_error(upstream.error()));
    co_return kst::start_unified<ent::market::UnifiedCandle>(
        parts_.stream->executor(), parts_.client_id, unified_texts("candle"), std::move(*upstream),
        [symbols = parts_.symbols](const std::string& name, models::KlineMessage&& message) {
            const std::string symbol = bybit::get_symbol_from_topic(message.topic);
            std::vector<ent::market::UnifiedCandle> out;
            for (const auto& kline : message.data) {
                auto candle = models::into_unified(kline, symbols, kExchange, symbol);
                if (!candle) {
                    VX_ERROR(kUnifiedTarget, "[{}]: Failed to convert candle to UnifiedCandle: {}", name,
                             candle.error().message());
                    return std::vector<ent::market::UnifiedCandle>{};
                }
                out.push_back(std::move(*candle));
            }
            return out;
        });
}

md::MarketDataResult<void> Client::unified_send_candle_subscriptions(std::vector<md::CandleSubscription> subscriptions) const {
    auto requests = in_bybit_intervals(std::move(subscriptions));
    (void)co_await send_candle_subscriptions(std::move(requests));
    co_return std::expected<void, md::MarketDataError>();
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> Client::unified_ticker(
    std::vector<md::SubscriptionEntry>) const {
    co_return std::unexpected(md::unsupported_ticker(kExchange));
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> Client::unified_funding_rate(
    std::vector<md::SubscriptionEntry> subscriptions) const {
    std::vector<md::SymbolSubscription> requests;
    for (auto& entry : subscriptions) {
        if (!entry.symbol)
            co_return std::unexpected(
                md::MarketDataError::unknown(Error("Bybit funding rates are subscribed per symbol; none was given")));
        requests.push_back({std::move(*entry.symbol), std::move(entry.params)});
    }
    auto upstream = co_await tickers(std::move(requests));
    if (!upstream)
        co_return std::unexpected(reader_error(upstream.error()));
    co_return kst::start_unified<ent::market::UnifiedFundingRate>(
        parts_.stream->executor(), parts_.client_id, unified_texts("funding rate"), std::move(*upstream),
        [symbols = parts_.symbols, last = vx_core::utils::time::UtcDateTime{}](
            const std::string& name, models::FundingRateMessage&& message) mutable {
            std::vector<ent::market::UnifiedFundingRate> out;
            auto rate = models::into_unified(message.data, kExchange, symbols);
            if (!rate) {
                VX_ERROR(kUnifiedTarget, "[{}]: Failed to convert funding rate to UnifiedFundingRate: {}", name,
                         rate.error().message());
                return out;
            }
            // Bybit's updates leave out what did not change.
            if (message.data.next_funding_time)
                last = rate->next_funding_time;
            else
                rate->next_funding_time = last;
            out.push_back(std::move(*rate));
            return out;
        });
}

} // namespace vx_exchanges::bybit::linear::ws::public_::client
