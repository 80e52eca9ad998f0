#pragma once

// The definitions of PublicClient<M>: included by each market's client.cpp,
// which instantiates the template once for its market.

#include <unordered_set>

#include <fmt/format.h>

#include "kit/stream/venue_client.hpp"
#include "okx/common/ws/public_client.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"

namespace vx_exchanges::okx::ws {

namespace public_detail {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;

using kst::now_text;

inline kst::VenueTexts venue_texts(std::string_view target, std::string_view what) {
    const std::string_view topic = what == "order book" ? "order_book"
                                   : what == "trade"    ? "trade"
                                   : what == "candle"   ? "candle"
                                   : what == "ticker"   ? "tickers"
                                                        : "funding_rate";
    return kst::public_venue_texts(target, what, topic);
}

template <typename Message>
kst::VenueStream<Message> venue_stream(std::string_view target, std::string_view what) {
    kst::VenueStream<Message> spec;
    spec.texts = venue_texts(target, what);
    spec.read = &kst::read_frame<Message>;
    spec.describe = [](const Message& m) { return fmt::format("({}) response at {}", m.arg.subject(), now_text()); };
    spec.compose_route = &frame_topic;
    return spec;
}

inline kst::SubscriptionMessage topic_message(std::string topic, const ent::CurrencyPair& pair,
                                              const std::optional<md::SubscriptionParams>& params) {
    return {std::move(topic), pair, params.value_or(md::SubscriptionParams{})};
}

inline std::vector<kst::SubscriptionMessage> book_topics(const std::vector<md::SymbolSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests) {
        std::string channel = "books";
        if (r.params) {
            auto found = r.params->find("channel");
            channel = found == r.params->end() ? std::string("books5") : found->second;
        }
        out.push_back(topic_message(std::move(channel), r.symbol, r.params));
    }
    return out;
}

inline std::vector<kst::SubscriptionMessage> plain_topics(std::string_view channel,
                                                          const std::vector<md::SymbolSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(topic_message(std::string(channel), r.symbol, r.params));
    return out;
}

// The family of an option request: its "inst_family", else base-quote.
inline std::string option_family(const md::SymbolSubscription& r) {
    if (r.params) {
        if (auto found = r.params->find("inst_family"); found != r.params->end())
            return found->second;
    }
    return r.symbol.base + "-" + r.symbol.quote;
}

// The per-family channels name no instrument: the pair stays out.
inline std::vector<kst::SubscriptionMessage> family_topics(std::string_view channel,
                                                           const std::vector<md::SymbolSubscription>& requests,
                                                           bool with_type) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests) {
        kst::SubscriptionMessage topic{std::string(channel), ent::CurrencyPair(), {{"instFamily", option_family(r)}}};
        if (with_type)
            topic.params["instType"] = "OPTION";
        out.push_back(std::move(topic));
    }
    return out;
}

inline std::vector<kst::SubscriptionMessage> candle_topics(const std::vector<md::CandleSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    for (const auto& r : requests)
        out.push_back(topic_message("candle" + r.interval, r.symbol, r.params));
    return out;
}

// The interval's display text in OKX's spelling; a text that is no interval
// is sent as given, and OKX answers it.
inline std::vector<md::CandleSubscription> in_okx_intervals(std::vector<md::CandleSubscription> requests,
                                                            ent::Exchange exchange) {
    for (auto& r : requests) {
        if (auto interval = ent::market::interval_from_str(r.interval)) {
            if (auto text = ent::market::to_exchange_format(*interval, exchange))
                r.interval = std::move(*text);
        }
    }
    return requests;
}

inline std::vector<md::SymbolSubscription> unified_book_requests(std::vector<md::SymbolSubscription> requests,
                                                                 ent::Exchange exchange) {
    for (auto& r : requests) {
        if (exchange == ent::Exchange::OkxOption)
            r.symbol = models::option_pair(r.symbol, r.params);
        r.params = models::book_params(r.params, exchange);
    }
    return requests;
}

using kst::not_offered;
using kst::stream_reader_error;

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
    if (what == "ticker")
        return {target, Level::Error, "[{}]: Failed to send unified ticker to downstream receivers: {}",
                "[{}]: Failed to receive unified ticker response from websocket stream", {}};
    return {target, Level::Error, "[{}]: Failed to send unified funding rate to downstream receivers: {}",
            "[{}]: Failed to receive unified funding rate response from websocket stream", {}};
}

} // namespace public_detail

template <typename M>
boost::asio::awaitable<std::expected<std::unique_ptr<PublicClient<M>>, WebsocketError>> PublicClient<M>::create(
    PublicConfig config) {
    auto named = name_and_address(M::api, Mode::WebsocketPublic, config);
    if (!named)
        co_return std::unexpected(std::move(named.error()));
    auto [name, endpoint] = std::move(*named);
    auto link = co_await open_link(config, PublicMessageBuilder(endpoint, M::spelling), name);
    if (!link)
        co_return std::unexpected(std::move(link.error()));
    auto symbols = co_await load_symbols<typename M::RestClient>(config, {}, {}, {});
    if (!symbols)
        co_return std::unexpected(std::move(symbols.error()));
    co_return std::unique_ptr<PublicClient>(new PublicClient(std::move(name), std::move(endpoint), std::move(config),
                                                             std::move(*link), std::move(*symbols)));
}

template <typename M>
boost::asio::awaitable<std::expected<std::shared_ptr<typename PublicClient<M>::Link>, WebsocketError>>
PublicClient<M>::business() const {
    {
        std::lock_guard guard(business_mutex_);
        if (business_)
            co_return business_;
    }
    auto host = business_url(settings_.environment);
    if (!host)
        co_return std::unexpected(WebsocketError(std::move(host.error())));
    const std::string address = "wss://" + std::string(*host);
    auto link = co_await open_link(settings_, PublicMessageBuilder(address, M::spelling), client_id_);
    if (!link)
        co_return std::unexpected(std::move(link.error()));
    std::lock_guard guard(business_mutex_);
    // Two first candle streams at once: the one connected first stays.
    if (!business_)
        business_ = std::move(*link);
    co_return business_;
}

template <typename M>
boost::asio::awaitable<std::string> PublicClient<M>::base_url() const { co_return endpoint_; }

template <typename M>
std::string PublicClient<M>::debug_string() const { return kit::stream::client_debug_string(endpoint_); }

template <typename M>
boost::asio::awaitable<Stream<models::OrderBookMessage>> PublicClient<M>::order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto spec = public_detail::venue_stream<models::OrderBookMessage>(M::market_data_target, "order book");
    auto topics = public_detail::book_topics(subscriptions);
    auto opened = co_await kit::stream::open_stream<PublicMessageBuilder>(link_, client_id_, std::move(spec),
                                                                                 std::move(topics), open_books_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<typename PublicClient<M>::TradeMessage>> PublicClient<M>::trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto spec = public_detail::venue_stream<TradeMessage>(M::market_data_target, "trade");
    auto topics = options ? public_detail::family_topics("option-trades", subscriptions, true)
                          : public_detail::plain_topics("trades", subscriptions);
    auto opened = co_await kit::stream::open_stream<PublicMessageBuilder>(link_, client_id_, std::move(spec),
                                                                                 std::move(topics), open_trades_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::OptionSummaryMessage>> PublicClient<M>::tickers(
    std::vector<md::SymbolSubscription> subscriptions) const
    requires(options)
{
    auto spec = public_detail::venue_stream<models::OptionSummaryMessage>(M::market_data_target, "ticker");
    auto topics = public_detail::family_topics("opt-summary", subscriptions, false);
    auto opened = co_await kit::stream::open_stream<PublicMessageBuilder>(link_, client_id_, std::move(spec),
                                                                                 std::move(topics), nullptr);
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::CandleMessage>> PublicClient<M>::candle(
    std::vector<md::CandleSubscription> subscriptions) const {
    // OKX lists no option candles; nothing is subscribed.
    if constexpr (options)
        co_return std::unexpected(WebsocketError::unknown(
            vx_core::utils::Error(fmt::format("Candle not supported in this exchange: {}", ent::debug_string(M::exchange)))));
    auto link = co_await business();
    if (!link)
        co_return std::unexpected(std::move(link.error()));
    auto spec = public_detail::venue_stream<models::CandleMessage>(M::market_data_target, "candle");
    auto topics = public_detail::candle_topics(subscriptions);
    auto opened =
        co_await kit::stream::open_stream<PublicMessageBuilder>(*link, client_id_, std::move(spec),
                                                                       std::move(topics), open_candles_.get());
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::FundingRateMessage>> PublicClient<M>::funding_rate(
    std::vector<md::SymbolSubscription> subscriptions) const
    requires(M::funding_rates)
{
    auto spec = public_detail::venue_stream<models::FundingRateMessage>(M::market_data_target, "funding rate");
    auto topics = public_detail::plain_topics("funding-rate", subscriptions);
    auto opened = co_await kit::stream::open_stream<PublicMessageBuilder>(link_, client_id_, std::move(spec),
                                                                                 std::move(topics), nullptr);
    co_return opened;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto topics = public_detail::book_topics(subscriptions);
    auto added = co_await kit::stream::add_stream_topics<PublicMessageBuilder>(link_, *open_books_, std::move(topics));
    co_return added;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_trade_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto topics = options ? public_detail::family_topics("option-trades", subscriptions, true)
                          : public_detail::plain_topics("trades", subscriptions);
    auto added = co_await kit::stream::add_stream_topics<PublicMessageBuilder>(link_, *open_trades_, std::move(topics));
    co_return added;
}

template <typename M>
boost::asio::awaitable<std::expected<void, WebsocketError>> PublicClient<M>::send_candle_subscriptions(
    std::vector<md::CandleSubscription> subscriptions) const {
    if constexpr (options)
        co_return std::expected<void, WebsocketError>();
    auto link = co_await business();
    if (!link)
        co_return std::unexpected(std::move(link.error()));
    auto topics = public_detail::candle_topics(subscriptions);
    auto added = co_await kit::stream::add_stream_topics<PublicMessageBuilder>(*link, *open_candles_, std::move(topics));
    co_return added;
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> PublicClient<M>::unified_order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto requests = public_detail::unified_book_requests(std::move(subscriptions), M::exchange);
    auto upstream = co_await order_book(std::move(requests));
    if (!upstream)
        co_return std::unexpected(public_detail::stream_reader_error(upstream.error()));
    co_return kit::stream::start_unified<ent::market::UnifiedOrderBook>(
        link_->executor(), client_id_, public_detail::unified_texts(M::unified_target, "order book"),
        std::move(*upstream), [symbols = symbols_](const std::string& name, models::OrderBookMessage&& message) {
            const std::string_view action = message.action ? std::string_view(*message.action) : "snapshot";
            return kit::stream::convert_items<ent::market::UnifiedOrderBook>(
                name, M::unified_target, "Failed to convert order book into UnifiedOrderBook", message.data,
                [&](const models::OrderBook& book) {
                    return models::into_unified(book, message.arg.subject(), action, M::exchange, symbols);
                });
        });
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto requests = public_detail::unified_book_requests(std::move(subscriptions), M::exchange);
    (void)co_await send_order_book_subscriptions(std::move(requests));
    co_return std::expected<void, md::MarketDataError>();
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> PublicClient<M>::unified_trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto upstream = co_await trade(std::move(subscriptions));
    if (!upstream)
        co_return std::unexpected(public_detail::stream_reader_error(upstream.error()));
    co_return kit::stream::start_unified<ent::market::UnifiedPublicTrade>(
        link_->executor(), client_id_, public_detail::unified_texts(M::unified_target, "trade"), std::move(*upstream),
        [symbols = symbols_](const std::string& name, TradeMessage&& message) {
            return kit::stream::convert_items<ent::market::UnifiedPublicTrade>(
                name, M::unified_target, "Failed to convert trade into UnifiedTrade", message.data,
                [&](const auto& trade) {
                    if constexpr (options)
                        return models::into_unified(trade, symbols);
                    else
                        return models::into_unified(trade, M::exchange, symbols);
                });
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
    if constexpr (options)
        co_return std::unexpected(public_detail::not_offered("Do not support candle in this exchange: ", M::exchange));
    auto requests = public_detail::in_okx_intervals(std::move(subscriptions), M::exchange);
    auto upstream = co_await candle(std::move(requests));
    if (!upstream)
        co_return std::unexpected(public_detail::stream_reader_error(upstream.error()));
    co_return kit::stream::start_unified<ent::market::UnifiedCandle>(
        link_->executor(), client_id_, public_detail::unified_texts(M::unified_target, "candle"), std::move(*upstream),
        [symbols = symbols_](const std::string& name, models::CandleMessage&& message) {
            return kit::stream::convert_items<ent::market::UnifiedCandle>(
                name, M::unified_target, "Failed to convert candle into UnifiedCandle", message.data,
                [&](const models::Candle& candle) {
                    return models::into_unified(candle, message.arg.subject(), message.arg.channel, M::exchange,
                                                symbols);
                });
        });
}

template <typename M>
md::MarketDataResult<void> PublicClient<M>::unified_send_candle_subscriptions(
    std::vector<md::CandleSubscription> subscriptions) const {
    auto requests = public_detail::in_okx_intervals(std::move(subscriptions), M::exchange);
    (void)co_await send_candle_subscriptions(std::move(requests));
    co_return std::expected<void, md::MarketDataError>();
}

template <typename M>
md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> PublicClient<M>::unified_ticker(
    std::vector<md::SubscriptionEntry> subscriptions) const {
    if constexpr (!options) {
        co_return std::unexpected(md::unsupported_ticker(M::exchange));
    } else {
        // The summaries come per family; the stream keeps the options asked for.
        std::vector<md::SymbolSubscription> requests;
        std::unordered_set<std::string> wanted;
        for (auto& entry : subscriptions) {
            if (!entry.symbol)
                co_return std::unexpected(md::MarketDataError::unknown(
                    public_detail::Error("OKX option summaries are subscribed per symbol; none was given")));
            wanted.insert(models::option_pair(*entry.symbol, entry.params).symbol_by_exchange(M::exchange));
            requests.push_back({std::move(*entry.symbol), std::move(entry.params)});
        }
        auto upstream = co_await tickers(std::move(requests));
        if (!upstream)
            co_return std::unexpected(public_detail::stream_reader_error(upstream.error()));
        co_return kit::stream::start_unified<ent::market::UnifiedTicker>(
            link_->executor(), client_id_, public_detail::unified_texts(M::unified_target, "ticker"),
            std::move(*upstream),
            [symbols = symbols_, wanted = std::move(wanted)](const std::string& name,
                                                             models::OptionSummaryMessage&& message) {
                std::erase_if(message.data, [&](const auto& s) { return !wanted.contains(s.inst_id); });
                return kit::stream::convert_items<ent::market::UnifiedTicker>(
                    name, M::unified_target, "Failed to convert ticker into UnifiedTicker", message.data,
                    [&](const models::OptionSummary& summary) { return models::into_unified(summary, symbols); });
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
        std::vector<md::SymbolSubscription> requests;
        for (auto& entry : subscriptions) {
            if (!entry.symbol)
                co_return std::unexpected(md::MarketDataError::unknown(
                    public_detail::Error("OKX funding rates are subscribed per symbol; none was given")));
            requests.push_back({std::move(*entry.symbol), std::move(entry.params)});
        }
        auto upstream = co_await funding_rate(std::move(requests));
        if (!upstream)
            co_return std::unexpected(public_detail::stream_reader_error(upstream.error()));
        co_return kit::stream::start_unified<ent::market::UnifiedFundingRate>(
            link_->executor(), client_id_, public_detail::unified_texts(M::unified_target, "funding rate"),
            std::move(*upstream), [symbols = symbols_](const std::string& name, models::FundingRateMessage&& message) {
                return kit::stream::convert_items<ent::market::UnifiedFundingRate>(
                    name, M::unified_target, "Failed to convert funding rate into UnifiedFundingRate", message.data,
                    [&](const models::FundingRate& rate) { return models::into_unified(rate, M::exchange, symbols); });
            });
    }
}

} // namespace vx_exchanges::okx::ws
