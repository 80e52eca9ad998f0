#pragma once

// What the stream clients of every venue share around the kit's tasks: the
// reading of a frame into a record (from frame_topic.hpp), the time of a
// received line, the result of a venue stream operation, the log lines of the
// public streams and of the listeners (by kind), the opening of a stream with
// the client's error as a WebsocketError, and the unified listener interfaces
// a market may lack.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/dispatch.hpp>
#include <fmt/format.h>

#include "kit/stream/frame_topic.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"
#include "vx_core/domain/exchanges/market_data/market_data_error.hpp"
#include "vx_core/domain/exchanges/market_data/subscription.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::kit::stream {

using vx_core::domain::exchanges::common::WebsocketError;

// What a venue stream operation yields.
template <typename T>
using Stream = std::expected<vx_core::sync::mpsc::Receiver<T>, WebsocketError>;

// The current UTC time as the received lines show it.
std::string now_text();

// A venue's millisecond stamp as a time; "invalid timestamp: {}" when it
// has none.
std::expected<vx_core::utils::time::UtcDateTime, vx_core::utils::Error> time_of_millis(std::uint64_t millis);

// The log lines of a public stream of a kind: "[name]: Received <what> ..",
// "[name]: Unsubscribing from <topic_word> topic: ..", and so on (received
// lines at debug level). Interned and never freed: detached tasks keep views
// of them until the process is gone.
VenueTexts public_venue_texts(std::string_view target, std::string_view what, std::string_view topic_word);
// The log lines of a unified public stream: "order book", "trade", "candle",
// "ticker" or "funding rate".
UnifiedTexts public_unified_texts(std::string_view target, std::string_view what);

// Candle requests with each interval's display text ("1m") written as the
// venue names it; a text that is no interval is left as given.
std::vector<vx_core::domain::exchanges::market_data::CandleSubscription> in_exchange_intervals(
    std::vector<vx_core::domain::exchanges::market_data::CandleSubscription> requests,
    vx_core::domain::exchanges::entities::Exchange exchange);

// A venue stream's failure as the unified market data reports it.
vx_core::domain::exchanges::market_data::MarketDataError stream_reader_error(const WebsocketError& error);
// A stream the market does not offer: the text followed by the exchange.
vx_core::domain::exchanges::market_data::MarketDataError not_offered(
    std::string_view text, vx_core::domain::exchanges::entities::Exchange exchange);

// What a venue's stream client holds once connected: its name, its address
// as it may be shown (no listen key or token), the connection and the
// market's symbols; with the market's REST client where the streams keep
// asking it.
template <typename MB>
struct Connected {
    std::string client_id;
    std::string endpoint;
    std::shared_ptr<StreamClient<MB>> stream;
    vx_core::domain::exchanges::SymbolInfoMap symbols;
};
template <typename MB, typename RestClient>
struct ConnectedWithRest : Connected<MB> {
    std::shared_ptr<RestClient> rest;
};

// How every stream client shows itself.
inline std::string client_debug_string(std::string_view endpoint) {
    return fmt::format("Client {{ endpoint: {:?} }}", endpoint);
}

// open_venue_stream and add_topics with the client's error as a WebsocketError.
template <typename MB, typename T>
boost::asio::awaitable<Stream<T>> open_stream(const std::shared_ptr<StreamClient<MB>>& client, const std::string& name,
                                              VenueStream<T> spec, std::vector<SubscriptionMessage> topics,
                                              OpenStreams<MB>* open = nullptr) {
    auto opened = co_await open_venue_stream<MB, T>(client, name, std::move(spec), std::move(topics), open);
    if (!opened)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(opened.error())));
    co_return std::move(*opened);
}

template <typename MB>
boost::asio::awaitable<std::expected<void, WebsocketError>> add_stream_topics(
    const std::shared_ptr<StreamClient<MB>>& client, OpenStreams<MB>& open, std::vector<SubscriptionMessage> topics) {
    auto added = co_await add_topics<MB>(client, open, std::move(topics));
    if (!added)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(added.error())));
    co_return std::expected<void, WebsocketError>();
}

// A market's listener log targets, "<M::target_root>order_listener" and so
// on; interned per market and never freed, as the detached tasks keep views
// of them until the process is gone (past the destruction of statics).
template <typename M>
struct ListenerTargets {
    static std::string_view of(std::string_view leaf) {
        static const auto* targets = new std::array<std::string, 7>{
            std::string(M::target_root) + "order_listener",
            std::string(M::target_root) + "position_listener",
            std::string(M::target_root) + "wallet_listener",
            std::string(M::target_root) + "unified_order_listener",
            std::string(M::target_root) + "unified_position_listener",
            std::string(M::target_root) + "unified_wallet_listener",
            std::string(M::target_root) + "client"};
        constexpr std::array<std::string_view, 6> leaves{"order",         "position",         "wallet",
                                                         "unified_order", "unified_position", "unified_wallet"};
        for (std::size_t i = 0; i < leaves.size(); ++i)
            if (leaf == leaves[i])
                return (*targets)[i];
        return (*targets)[6];
    }
};

namespace lst = vx_core::domain::exchanges::listener;
namespace ent = vx_core::domain::exchanges::entities;
using PositionsReceiver = vx_core::sync::mpsc::Receiver<std::vector<ent::position::UnifiedPosition>>;
using BalancesReceiver = vx_core::sync::mpsc::Receiver<std::vector<ent::balance::UnifiedBalance>>;

// The unified records of a venue record's items (a range, or one item that
// is no range), each converted by `convert`; one that does not convert is
// logged ("[name]: <failure>: <error>") and left out, the others go on.
// One item converted by `convert`, or none when it does not convert (logged
// as convert_items does).
template <typename Out, typename Item, typename Convert>
std::optional<Out> convert_one(const std::string& name, std::string_view target, std::string_view failure,
                               Item&& item, Convert&& convert) {
    auto unified = convert(std::forward<Item>(item));
    if (unified)
        return std::optional<Out>(std::move(*unified));
    VX_ERROR(target, "[{}]: {}: {}", name, failure, unified.error().message());
    return std::nullopt;
}

template <typename Out, typename Items, typename Convert>
std::vector<Out> convert_items(const std::string& name, std::string_view target, std::string_view failure,
                               const Items& items, Convert&& convert) {
    std::vector<Out> out;
    const auto one = [&](const auto& item) {
        if (auto unified = convert_one<Out>(name, target, failure, item, convert))
            out.push_back(std::move(*unified));
    };
    if constexpr (std::ranges::range<Items>)
        for (const auto& item : items)
            one(item);
    else
        one(items);
    return out;
}

// A unified stream over an opened venue stream whose every record makes one
// unified record (`convert`, given the record as an rvalue, so it may take
// its parts), or none when it does not convert (logged as convert_items
// does).
template <typename Out, typename In, typename Convert>
vx_core::sync::mpsc::Receiver<Out> start_unified_each(const boost::asio::any_io_executor& executor, std::string name,
                                                      UnifiedTexts texts, std::string_view failure,
                                                      vx_core::sync::mpsc::Receiver<In> upstream, Convert convert) {
    return start_unified<Out>(
        executor, std::move(name), texts, std::move(upstream),
        [convert = std::move(convert), target = texts.target, failure](const std::string& stream, In&& record) mutable {
            return convert_one<Out>(stream, target, failure, std::move(record), convert);
        });
}

namespace detail {
template <typename R>
struct received;
template <typename T>
struct received<vx_core::sync::mpsc::Receiver<T>> {
    using type = T;
};
} // namespace detail

// The log lines of a market's unified order listener.
struct UnifiedOrderTexts {
    std::string_view target;
    std::string_view receive_failed; // name only (error)
};

// One venue order stream of a listener, opened per listen entry
// (`open(entry)`): `each(stream name, record)` makes the unified updates of
// one of its records (any number; a conversion logs its own failures). A
// market whose venue tells its conditional orders on a channel of their
// own has two: the plain orders and the conditional ones.
template <typename Open, typename Each>
struct OrderFeed {
    Open open;
    Each each;
};

template <typename Open, typename Each>
OrderFeed<Open, Each> order_feed(Open open, Each each) {
    return {std::move(open), std::move(each)};
}

// The `each` of a feed whose records' orders (`orders(record)`, a range)
// convert one by one (`convert`); one that does not convert is logged and
// left out, the others go on.
template <typename Orders, typename Convert>
auto each_order(std::string_view target, Orders orders, Convert convert) {
    return [orders = std::move(orders), convert = std::move(convert), target](const std::string& stream,
                                                                              const auto& message) {
        return convert_items<ent::market::UnifiedOrderUpdate>(stream, target, "Failed to convert order to unified order",
                                                              orders(message), convert);
    };
}

namespace detail {

// Where the feeds of one unified order listener go.
struct OrderFeedSink {
    boost::asio::any_io_executor executor;
    std::string name;
    UnifiedOrderTexts texts;
    vx_core::sync::mpsc::UnboundedSender<ent::market::UnifiedOrderUpdate> sender;
    std::shared_ptr<Tap<ent::market::UnifiedOrderUpdate>> tap;
};

// Opens feeds I.. for one entry, each after the one before (one stream
// client opens them); the first failure ends it.
template <std::size_t I, typename Tuple>
boost::asio::awaitable<std::optional<vx_core::utils::Error>> open_feeds(Tuple& feeds, const lst::ListenEntry& entry,
                                                                        OrderFeedSink& sink) {
    if constexpr (I == std::tuple_size_v<Tuple>) {
        co_return std::nullopt;
    } else {
        auto& feed = std::get<I>(feeds);
        auto upstream = co_await feed.open(entry);
        if (!upstream)
            co_return vx_core::utils::Error(vx_core::domain::exchanges::common::to_string(upstream.error()));
        using In = typename received<std::decay_t<decltype(*upstream)>>::type;
        run_unified<In, ent::market::UnifiedOrderUpdate>(
            sink.executor, sink.name,
            UnifiedTexts{sink.texts.target, vx_core::log::Level::Warn,
                         "[{}]: Failed to forward order changes response to downstream receivers: {}",
                         sink.texts.receive_failed, {}},
            std::move(*upstream), sink.sender,
            [each = feed.each](const std::string& stream, In&& message) { return each(stream, message); }, sink.tap);
        auto rest = co_await open_feeds<I + 1>(feeds, entry, sink);
        co_return rest;
    }
}

} // namespace detail

// A way into a unified order listener besides its feeds, for updates a
// market held back and tells later (once a REST reply names them, or a
// wait ran out): each forwarded as a feed's update is. Used on the
// listener's executor only, where the feeds convert, so that what it tells
// keeps its place among what they tell; nothing goes anywhere before the
// listener is opened with it.
class OrderInlet {
public:
    void tell(std::vector<ent::market::UnifiedOrderUpdate> updates) {
        if (!sink_)
            return;
        const UnifiedTexts texts{sink_->texts.target, vx_core::log::Level::Warn,
                                 "[{}]: Failed to forward order changes response to downstream receivers: {}", {}, {}};
        for (auto& update : updates)
            detail::forward_one<ent::market::UnifiedOrderUpdate>(std::move(update), sink_->name, texts, refused_,
                                                                 sink_->sender, sink_->tap);
    }

private:
    template <typename... Feeds>
    friend boost::asio::awaitable<
        std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
    listen_unified_order_feeds(boost::asio::any_io_executor, std::string, UnifiedOrderTexts,
                               std::vector<lst::ListenEntry>, std::shared_ptr<OrderInlet>, Feeds...);

    std::optional<detail::OrderFeedSink> sink_;
    vx_core::log::RateLimited refused_{vx_core::log::Level::Warn, kPushTarget};
};

// The unified order listener of a venue with several order feeds: every
// feed opened for every listen entry, all into one receiver, with what
// `inlet` (may be null) tells. The first feed that cannot be opened fails
// the listener.
template <typename... Feeds>
boost::asio::awaitable<
    std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
listen_unified_order_feeds(boost::asio::any_io_executor executor, std::string name, UnifiedOrderTexts texts,
                           std::vector<lst::ListenEntry> entries, std::shared_ptr<OrderInlet> inlet, Feeds... feeds) {
    auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<ent::market::UnifiedOrderUpdate>();
    // For a consumer on `executor` (a run's trader on its lane): each update
    // straight from the conversion. The conversions keep it.
    auto tap = std::make_shared<Tap<ent::market::UnifiedOrderUpdate>>(
        Tap<ent::market::UnifiedOrderUpdate>{executor, nullptr, nullptr});
    sender.attach(&tap_key<ent::market::UnifiedOrderUpdate>, tap);
    detail::OrderFeedSink sink{std::move(executor), std::move(name), texts, std::move(sender), std::move(tap)};
    if (inlet)
        boost::asio::dispatch(sink.executor, [inlet, sink] { inlet->sink_.emplace(sink); });
    std::tuple<Feeds...> all{std::move(feeds)...};
    for (const auto& entry : entries) {
        auto failed = co_await detail::open_feeds<0>(all, entry, sink);
        if (failed)
            co_return std::unexpected(lst::UnifiedOrderListenerError(std::move(*failed)));
    }
    co_return std::move(receiver);
}

// The unified order listener of every venue: one venue order stream per
// listen entry (`open(entry)`), the orders of each of its records
// (`orders(record)`, a range) converted by `convert` into one receiver. An
// order that does not convert is logged and left out; the others go on.
template <typename Open, typename Orders, typename Convert>
boost::asio::awaitable<
    std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
listen_unified_orders(boost::asio::any_io_executor executor, std::string name, UnifiedOrderTexts texts,
                      std::vector<lst::ListenEntry> entries, Open open, Orders orders, Convert convert) {
    const std::string_view target = texts.target;
    return listen_unified_order_feeds(std::move(executor), std::move(name), texts, std::move(entries), nullptr,
                                      order_feed(std::move(open), each_order(target, std::move(orders), std::move(convert))));
}

// The unified interfaces a market may lack: present, they hand the call to
// the client; absent, the client simply is not that kind of listener.
template <typename Client, bool Has>
struct PositionSide {};
template <typename Client>
struct PositionSide<Client, true> : lst::UnifiedPositionListener {
    boost::asio::awaitable<std::expected<PositionsReceiver, vx_core::utils::Error>> listen_unified_positions()
        const override {
        return static_cast<const Client&>(*this).unified_positions();
    }
};
template <typename Client, bool Has>
struct WalletSide {};
template <typename Client>
struct WalletSide<Client, true> : lst::UnifiedWalletListener {
    boost::asio::awaitable<std::expected<BalancesReceiver, vx_core::utils::Error>> listen_unified_wallet()
        const override {
        return static_cast<const Client&>(*this).unified_wallet();
    }
};

} // namespace vx_exchanges::kit::stream
