#include "gateio/option/ws/public/client.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "kit/sane_push.hpp"
#include "kit/stream/snapshot_book.hpp"
#include "gateio/common/ws/public_client_impl.hpp"
#include "kit/stream/venue_client.hpp"
#include "vx_core/utils/time/clock.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::gateio::option::ws::public_::client {

namespace {

namespace kst = kit::stream;
using MB = gateio::ws::MessageBuilderGateIo;
using vx_core::log::Level;
using vx_core::utils::Error;

using gateio::ws::public_detail::reader_error;
using gateio::ws::public_detail::venue_stream;

kst::UnifiedTexts unified_texts(std::string_view what) {
    if (what == "ticker")
        return {kUnifiedTarget, Level::Error, "[{}]: Failed to send unified ticker to downstream receivers: {}",
                "[{}]: Failed to receive unified ticker response from websocket stream", {}};
    return gateio::ws::public_detail::unified_texts(kUnifiedTarget, what);
}

std::vector<kst::SubscriptionMessage> topics(std::string_view topic,
                                             const std::vector<md::SymbolSubscription>& requests) {
    std::vector<kst::SubscriptionMessage> out;
    out.reserve(requests.size());
    for (const auto& r : requests)
        out.push_back({std::string(topic), r.symbol, r.params.value_or(md::SubscriptionParams{})});
    return out;
}

// Unified requests name the option by parameters; the venue operations take
// the option pair. The option keys stay out of the book's topic (only
// "depth", 50 unless given, and "frequency" go on).
std::expected<std::vector<md::SymbolSubscription>, WebsocketError> option_requests(
    std::vector<md::SymbolSubscription> requests, bool book) {
    for (auto& r : requests) {
        auto pair = option_pair(r.symbol, r.params);
        if (!pair)
            return std::unexpected(std::move(pair.error()));
        r.symbol = std::move(*pair);
        if (book) {
            md::SubscriptionParams kept;
            if (r.params) {
                for (const char* key : {"depth", "frequency"})
                    if (auto found = r.params->find(key); found != r.params->end())
                        kept.emplace(key, found->second);
            }
            kept.try_emplace("depth", std::to_string(kSnapshotDepth));
            r.params = std::move(kept);
        }
    }
    return requests;
}

} // namespace

std::expected<ent::CurrencyPair, WebsocketError> option_pair(const ent::CurrencyPair& pair,
                                                              const std::optional<md::SubscriptionParams>& params) {
    std::optional<ent::order::ExtraParams> extra;
    if (params)
        extra.emplace(params->begin(), params->end());
    auto name = gateio::option::rest::client::option_contract_name(pair, extra);
    if (!name)
        return std::unexpected(WebsocketError(std::move(name.error())));
    return ent::CurrencyPair(pair.base, name->substr(pair.base.size() + 1));
}

models::BookMessage snapshot_message(const gateio::option::rest::models::OrderBookSnapshot& book,
                                     const models::BookMessage& update) {
    models::BookMessage out;
    out.time = update.time;
    out.time_ms = update.time_ms;
    out.channel = update.channel;
    out.event = "all"; // a whole book, whatever the update that asked for it
    out.data.a = book.asks;
    out.data.b = book.bids;
    out.data.symbol = update.data.symbol;
    // Gate.io stamps the book in seconds with a fraction.
    const double millis = book.update * 1000.0;
    out.data.t = !(millis > 0) ? 0
                 : millis >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())
                     ? std::numeric_limits<std::uint64_t>::max()
                     : static_cast<std::uint64_t>(millis);
    out.data.first_update_id = 0;
    out.data.last_update_id = book.id;
    return out;
}

boost::asio::awaitable<std::expected<std::unique_ptr<Client>, WebsocketError>> Client::create(Config config) {
    auto connected = co_await gateio::ws::connect<RestClient>(
        API::Option, Mode::WebsocketPublic, std::move(config), std::string(), std::string(),
        [](const std::string& endpoint) { return MB(gateio::ws::Family::Options, endpoint); },
        "vx_exchanges::gateio::option::ws::public::client");
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    co_return std::unique_ptr<Client>(new Client(std::move(connected->first), std::move(connected->second)));
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return parts_.endpoint; }

std::string Client::debug_string() const { return kit::stream::client_debug_string(parts_.endpoint); }

boost::asio::awaitable<Stream<models::BookMessage>> Client::order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    // The topic is read off the text first, as for the other markets' books: a
    // push of the stream's contract that cannot be read is then a warning,
    // not passed over as a frame of no record.
    auto spec = venue_stream<models::BookMessage>(kMarketDataTarget, "order book");
    spec.compose_route = &gateio::ws::public_detail::book_topic;
    auto upstream = co_await kst::open_stream<MB, models::BookMessage>(
        parts_.stream, parts_.client_id, std::move(spec), topics("order_book_update", subscriptions),
        open_books_.get());
    if (!upstream)
        co_return std::unexpected(std::move(upstream.error()));
    auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<models::BookMessage>();
    auto download = [rest = rest_](const models::BookMessage& update)
        -> boost::asio::awaitable<std::expected<models::BookMessage, std::string>> {
        auto book = co_await rest->order_book(update.data.symbol, kSnapshotDepth);
        if (!book)
            co_return std::unexpected(book.error().message());
        co_return snapshot_message(*book, update);
    };
    const auto ids = [](const models::BookMessage& m) {
        return kst::BookIds{m.data.symbol, m.data.first_update_id, m.data.last_update_id};
    };
    const auto senseless = [](const models::BookMessage& m) {
        return kit::senseless_sides(m.data.b, m.data.a, &models::Level::p, &models::Level::s);
    };
    kst::spawn_task(parts_.stream->executor(), parts_.client_id, kMarketDataTarget,
                    kst::snapshot_book_task<models::BookMessage>(parts_.client_id, kMarketDataTarget,
                                                                 std::move(*upstream), std::move(sender), ids,
                                                                 std::move(download), senseless));
    co_return std::move(receiver);
}

boost::asio::awaitable<Stream<models::TradeMessage>> Client::trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto opened = co_await kst::open_stream<MB, models::TradeMessage>(
        parts_.stream, parts_.client_id, venue_stream<models::TradeMessage>(kMarketDataTarget, "trade"),
        topics("trades", subscriptions), open_trades_.get());
    co_return opened;
}

boost::asio::awaitable<Stream<models::TickerMessage>> Client::tickers(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto opened = co_await kst::open_stream<MB, models::TickerMessage>(
        parts_.stream, parts_.client_id, venue_stream<models::TickerMessage>(kMarketDataTarget, "ticker"),
        topics("contract_tickers", subscriptions), static_cast<Open*>(nullptr));
    co_return opened;
}

boost::asio::awaitable<Stream<gateio::ws::models::FuturesCandleMessage>> Client::candle(
    std::vector<md::CandleSubscription>) const {
    co_return std::unexpected(WebsocketError::unknown(Error(
        fmt::format("Candle not supported in this exchange: {}", ent::debug_string(ent::Exchange::GateIoOption)))));
}

boost::asio::awaitable<std::expected<void, WebsocketError>> Client::send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto added = co_await kst::add_stream_topics<MB>(parts_.stream, *open_books_,
                                                     topics("order_book_update", subscriptions));
    co_return added;
}

boost::asio::awaitable<std::expected<void, WebsocketError>> Client::send_trade_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto added = co_await kst::add_stream_topics<MB>(parts_.stream, *open_trades_, topics("trades", subscriptions));
    co_return added;
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> Client::unified_order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto requests = option_requests(std::move(subscriptions), true);
    if (!requests)
        co_return std::unexpected(reader_error(requests.error()));
    auto upstream = co_await order_book(std::move(*requests));
    if (!upstream)
        co_return std::unexpected(reader_error(upstream.error()));
    co_return kst::start_unified_each<ent::market::UnifiedOrderBook>(
        parts_.stream->executor(), parts_.client_id, unified_texts("order book"), "Failed to convert order book into UnifiedOrderBook",
        std::move(*upstream),
        [symbols = parts_.symbols](const models::BookMessage& message) { return models::into_unified(message, symbols); });
}

md::MarketDataResult<void> Client::unified_send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    if (auto requests = option_requests(std::move(subscriptions), true))
        (void)co_await send_order_book_subscriptions(std::move(*requests));
    co_return std::expected<void, md::MarketDataError>();
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> Client::unified_trade(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto requests = option_requests(std::move(subscriptions), false);
    if (!requests)
        co_return std::unexpected(reader_error(requests.error()));
    auto upstream = co_await trade(std::move(*requests));
    if (!upstream)
        co_return std::unexpected(reader_error(upstream.error()));
    co_return kst::start_unified<ent::market::UnifiedPublicTrade>(
        parts_.stream->executor(), parts_.client_id, unified_texts("trade"), std::move(*upstream),
        [symbols = parts_.symbols](const std::string& name, models::TradeMessage&& message) {
            return kit::stream::convert_items<ent::market::UnifiedPublicTrade>(
                name, kUnifiedTarget, "Failed to convert trade into UnifiedTrade", message.data,
                [&](const models::Trade& t) { return models::into_unified(t, symbols); });
        });
}

md::MarketDataResult<void> Client::unified_send_trade_subscriptions(
    std::vector<md::SymbolSubscription> subscriptions) const {
    if (auto requests = option_requests(std::move(subscriptions), false))
        (void)co_await send_trade_subscriptions(std::move(*requests));
    co_return std::expected<void, md::MarketDataError>();
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedCandle>> Client::unified_candle(
    std::vector<md::CandleSubscription> subscriptions) const {
    auto refused = co_await candle(std::move(subscriptions));
    co_return std::unexpected(reader_error(refused.error()));
}

md::MarketDataResult<void> Client::unified_send_candle_subscriptions(std::vector<md::CandleSubscription>) const {
    co_return std::expected<void, md::MarketDataError>();
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> Client::unified_ticker(
    std::vector<md::SubscriptionEntry> subscriptions) const {
    std::vector<md::SymbolSubscription> requests;
    for (auto& entry : subscriptions) {
        if (!entry.symbol)
            co_return std::unexpected(md::MarketDataError::unknown(
                Error("Gate.io option tickers are subscribed per contract; none was given")));
        requests.push_back({std::move(*entry.symbol), std::move(entry.params)});
    }
    auto named = option_requests(std::move(requests), false);
    if (!named)
        co_return std::unexpected(reader_error(named.error()));
    auto upstream = co_await tickers(std::move(*named));
    if (!upstream)
        co_return std::unexpected(reader_error(upstream.error()));
    co_return kst::start_unified_each<ent::market::UnifiedTicker>(
        parts_.stream->executor(), parts_.client_id, unified_texts("ticker"), "Failed to convert ticker into Unifiedticker",
        std::move(*upstream),
        [symbols = parts_.symbols](const models::TickerMessage& message) { return models::into_unified(message, symbols); });
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> Client::unified_funding_rate(
    std::vector<md::SubscriptionEntry>) const {
    co_return std::unexpected(md::MarketDataError::unknown(
        Error(fmt::format("Unified funding rate is not supported in this exchange : {}",
                          ent::debug_string(ent::Exchange::GateIoOption)))));
}

} // namespace vx_exchanges::gateio::option::ws::public_::client
