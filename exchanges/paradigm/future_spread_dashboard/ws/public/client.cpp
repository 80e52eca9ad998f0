#include "paradigm/future_spread_dashboard/ws/public/client.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "kit/stream/venue_client.hpp"
#include "vx_core/log/log.hpp"

namespace vx_exchanges::paradigm::future_spread_dashboard::ws::public_::client {

namespace {

namespace kst = kit::stream;
using vx_core::utils::Error;

kst::VenueStream<BookMessage> book_stream() {
    return {kst::public_venue_texts(kMarketDataTarget, "order book", "order_book"), &frame_channel,
            &read_frame<BookMessage>, nullptr,
            [](const BookMessage& m) { return fmt::format("({}) response at {}", m.params.channel, kst::now_text()); }};
}

// The strategy id of a channel "order_book.<id>.<level>": its second part.
std::optional<std::string> strategy_of(std::string_view channel) {
    const auto first = channel.find('.');
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto second = channel.find('.', first + 1);
    return std::string(channel.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                  : second - first - 1));
}

// Starts each strategy's book from its REST snapshot, then passes on only
// messages newer than the last one passed on (the snapshot included).
boost::asio::awaitable<void> sequence_task(std::string name, vx_core::sync::mpsc::Receiver<BookMessage> in,
                                           std::shared_ptr<rest::client::Client> rest,
                                           vx_core::sync::mpsc::UnboundedSender<BookMessage> out) {
    using namespace boost::asio::experimental::awaitable_operators;
    std::map<std::string, std::uint64_t> last; // by strategy id
    const auto forward = [&](BookMessage message) {
        if (!out.send(std::move(message)))
            VX_ERROR(kMarketDataTarget, "[{}]: Failed to forward order book response to downstream receivers: {}",
                     name, kst::kClosedChannelText);
    };
    while (!out.is_closed()) {
        auto next = co_await (in.recv(kst::detail::nothrow) || out.closed(kst::detail::nothrow));
        if (next.index() == 1)
            break;
        auto& [error, message] = std::get<0>(next);
        if (error)
            continue;
        if (!message) {
            VX_ERROR(kMarketDataTarget, "[{}]: Failed to receive order book response from websocket stream, Error: {}",
                     name, kst::kEndedBroadcastText);
            co_return;
        }
        const auto strategy = strategy_of(message->params.channel);
        if (!strategy) {
            VX_WARN(kMarketDataTarget, "[{}]: Order book without a strategy in its channel: {}", name,
                    message->params.channel);
            continue;
        }
        const std::uint64_t seq = message->params.data.seq_id;
        auto seen = last.find(*strategy);
        if (seen == last.end()) {
            // The first message of the strategy: its book starts from the snapshot.
            auto snapshot = co_await rest->get_order_book(*strategy);
            if (!snapshot) {
                VX_ERROR(kMarketDataTarget, "{}", snapshot.error().message());
                last.emplace(*strategy, seq);
                continue;
            }
            const std::uint64_t base = snapshot->seq_id;
            forward(models::from_snapshot(std::move(*snapshot), *strategy));
            seen = last.emplace(*strategy, base).first;
        }
        if (seq > seen->second) {
            seen->second = seq;
            forward(std::move(*message));
        } else {
            VX_WARN(kMarketDataTarget, "Received order book with seq_id: {} is less than previous seq_id: {}", seq,
                    seen->second);
        }
    }
}

md::MarketDataError not_supported(std::string_view what) {
    return md::MarketDataError::unknown(
        Error(fmt::format("Unified {} is not supported in this exchange : {}", what,
                          ent::debug_string(ent::Exchange::ParadigmFutureSpreadDashboard))));
}

} // namespace

std::vector<kit::stream::SubscriptionMessage> build_order_book_message(
    const std::vector<md::SymbolSubscription>& requests, const std::vector<models::StrategiesResult>& catalogue) {
    std::vector<kit::stream::SubscriptionMessage> out;
    for (const auto& r : requests) {
        std::string strategy_id;
        std::string level = "L2";
        const auto name = r.params ? r.params->find("strategy_name") : decltype(r.params->find(""))();
        if (!r.params || name == r.params->end()) {
            VX_ERROR(kMarketDataTarget, "Strategy name is required for order book subscription");
        } else {
            auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                      [&](const models::StrategiesResult& s) { return s.name == name->second; });
            if (found == catalogue.end())
                VX_ERROR(kMarketDataTarget, "Unable to find strategy_id for strategy_name: {}", name->second);
            else
                strategy_id = found->id;
        }
        if (r.params) {
            if (auto given = r.params->find("level"); given != r.params->end())
                level = given->second;
        }
        out.push_back({"order_book." + strategy_id + "." + level, r.symbol, r.params.value_or(md::SubscriptionParams{})});
    }
    return out;
}

boost::asio::awaitable<std::expected<std::unique_ptr<Client>, WebsocketError>> Client::create(Config config) {
    auto connected = co_await connect(config, Mode::WebsocketPublic);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    rest::client::RestConfig rest_config;
    rest_config.cache = std::move(config.cache);
    rest_config.api_key = std::move(config.api_key);
    rest_config.api_secret = std::move(config.api_secret);
    rest_config.environment = config.environment;
    auto rest = co_await rest::client::Client::create(std::move(rest_config));
    if (!rest)
        co_return std::unexpected(WebsocketError(std::move(rest.error())));
    auto catalogue = (*rest)->get_strategies();
    co_return std::unique_ptr<Client>(new Client(std::move(*connected),
                                                 std::shared_ptr<rest::client::Client>(std::move(*rest)),
                                                 std::move(catalogue)));
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return parts_.endpoint; }

std::string Client::debug_string() const { return kit::stream::client_debug_string(parts_.endpoint); }

boost::asio::awaitable<std::expected<vx_core::sync::mpsc::Receiver<BookMessage>, WebsocketError>> Client::order_book(
    std::vector<md::SymbolSubscription> requests) const {
    auto topics = build_order_book_message(requests, catalogue_.results);
    auto spec = book_stream();
    auto upstream = co_await kst::open_stream<MessageBuilderFutureSpreadDashboard, BookMessage>(
        parts_.stream, parts_.client_id, std::move(spec), std::move(topics), open_books_.get());
    if (!upstream)
        co_return std::unexpected(std::move(upstream.error()));
    auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<BookMessage>();
    kst::spawn_task(parts_.stream->executor(), parts_.client_id, kMarketDataTarget,
                    sequence_task(parts_.client_id, std::move(*upstream), rest_, std::move(sender)));
    co_return std::move(receiver);
}

boost::asio::awaitable<std::expected<void, WebsocketError>> Client::send_order_book_subscriptions(
    std::vector<md::SymbolSubscription> requests) const {
    auto topics = build_order_book_message(requests, catalogue_.results);
    auto added =
        co_await kst::add_stream_topics<MessageBuilderFutureSpreadDashboard>(parts_.stream, *open_books_, std::move(topics));
    co_return added;
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedOrderBook>> Client::unified_order_book(
    std::vector<md::SymbolSubscription> subscriptions) const {
    auto upstream = co_await order_book(std::move(subscriptions));
    if (!upstream)
        co_return std::unexpected(kst::stream_reader_error(upstream.error()));
    co_return kst::start_unified<ent::market::UnifiedOrderBook>(
        parts_.stream->executor(), parts_.client_id,
        kst::UnifiedTexts{kUnifiedTarget, vx_core::log::Level::Error,
                          "[{}]: Failed to send unified order book to downstream receivers: {}",
                          "[{}]: Failed to receive unified order book response from websocket stream",
                          "[{}]: mpsc channel closed, closing websocket reader"},
        std::move(*upstream), [](const std::string& name, BookMessage&& message) {
            std::vector<ent::market::UnifiedOrderBook> out;
            auto book = models::into_unified(message, ent::Exchange::ParadigmFutureSpreadDashboard);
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
    (void)co_await send_order_book_subscriptions(std::move(subscriptions));
    co_return std::expected<void, md::MarketDataError>();
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedPublicTrade>> Client::unified_trade(
    std::vector<md::SymbolSubscription>) const {
    co_return std::unexpected(not_supported("trade"));
}

md::MarketDataResult<void> Client::unified_send_trade_subscriptions(std::vector<md::SymbolSubscription>) const {
    co_return std::expected<void, md::MarketDataError>();
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedCandle>> Client::unified_candle(
    std::vector<md::CandleSubscription>) const {
    co_return std::unexpected(not_supported("candle"));
}

md::MarketDataResult<void> Client::unified_send_candle_subscriptions(std::vector<md::CandleSubscription>) const {
    co_return std::expected<void, md::MarketDataError>();
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> Client::unified_ticker(
    std::vector<md::SubscriptionEntry>) const {
    co_return std::unexpected(not_supported("ticker"));
}

md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> Client::unified_funding_rate(
    std::vector<md::SubscriptionEntry>) const {
    co_return std::unexpected(not_supported("funding rate"));
}

} // namespace vx_exchanges::paradigm::future_spread_dashboard::ws::public_::client
