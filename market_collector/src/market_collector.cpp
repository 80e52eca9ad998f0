/*
 * Builds one pair of clients per exchange, then runs the loops that turn subscription records into
 * forwarded market data. Each of the four kinds has a subscribe loop, which checks a record
 * against the kind's registry, opens one merged stream for it and spawns a forwarding task, and an
 * unsubscribe loop, which removes registry entries. Removing an entry drops its stop sender, and
 * that ends the forwarding task. The loops and forwarding tasks share one strand, so the
 * registries need no lock, but state may change across any co_await. When the handle's request
 * channels close, the first subscribe loop to notice stops all kinds.
 */
#include "market_collector/market_collector.hpp"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "client/client.hpp"
#include "market_collector/grpc/protos.hpp"
#include "vx_core/cache/in_memory_cache.hpp"
#include "vx_core/domain/exchanges/aggregation/market_aggregator.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/nothrow.hpp"
#include "vx_core/runtime/spawn.hpp"
#include "vx_core/sync/next_or.hpp"

namespace market_collector::market_collector {
namespace {

namespace asio = boost::asio;
namespace ex = vx_core::domain::exchanges;
namespace ent = ex::entities;
namespace agg = ex::market_aggregator;
namespace sync = vx_core::sync;
using namespace interactor;
using vx_core::utils::Error;

using vx_core::runtime::nothrow;

// Wherever the collector is linked, its messages are registered for Any.
[[maybe_unused]] const bool g_messages_registered = grpc::protos::ensure_registered();

// What a subscription is known by: exchange, pair, then the interval for
// candles and the depth for aggregated books (unused parts zero).
using Key = std::tuple<ent::Exchange, std::string, std::string, int, std::uint64_t>;

// Without an interval the key holds -1, without a depth 0: an order book of BTC/USDT gives
// {exchange, "BTC", "USDT", -1, 0}. Stream parameters are not part of a key, so the same pair with
// other parameters counts as the same subscription.
Key key_of(ent::Exchange exchange, const ent::CurrencyPair& pair, int interval = -1, std::uint64_t depth = 0) {
    return {exchange, pair.base, pair.quote, interval, depth};
}

// The running subscriptions of one kind. Touched on the collector's strand only.
class Registry {
public:
    bool holds(const Key& key) const { return owners_.contains(key); }
    std::optional<std::uint64_t> owner(const Key& key) const {
        const auto found = owners_.find(key);
        return found == owners_.end() ? std::nullopt : std::optional(found->second);
    }

    // Dropping `stop` (with the entry) ends the subscription's forwarding.
    std::uint64_t add(const std::vector<Key>& keys, sync::mpsc::Sender<std::monostate> stop) {
        // Ids start at 1 and are not reused, not even after clear(), so a late remove() from an
        // ended task cannot hit a newer subscription.
        const std::uint64_t id = next_id_++;
        // All keys of one record map to the same id, which is why they also end together.
        for (const auto& key : keys)
            owners_.insert_or_assign(key, id);
        entries_.emplace(id, Entry{keys, std::move(stop)});
        return id;
    }

    // Safe to call twice: an unknown id does nothing. That matters because a forwarding task whose
    // stream ends may find its entry already gone after an unsubscription or a stop.
    void remove(std::uint64_t id) {
        const auto found = entries_.find(id);
        if (found == entries_.end())
            return;
        for (const auto& key : found->second.keys) {
            const auto owner = owners_.find(key);
            // Erases a key only while this id still owns it. A key listed twice in the record is
            // gone by the second pass, which then finds nothing.
            if (owner != owners_.end() && owner->second == id)
                owners_.erase(owner);
        }
        // Must come after the loop, which reads the keys out of this entry. Destroying the entry
        // also destroys its stop sender and so wakes the forwarding task.
        entries_.erase(found);
    }

    void clear() {
        owners_.clear();
        entries_.clear();
    }

private:
    struct Entry {
        std::vector<Key> keys;
        sync::mpsc::Sender<std::monostate> stop;
    };
    // Two views of the same subscriptions: owners_ finds the id for a key, entries_ holds the keys
    // and the stop sender for an id. add, remove and clear have to change both together.
    std::map<Key, std::uint64_t> owners_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t next_id_ = 1;
};

// What the request loop's tasks share, on one strand.
struct Shared {
    asio::strand<asio::any_io_executor> strand;
    // The sources given to the aggregator hold raw pointers into this list, so it is const and
    // shared: its elements neither move nor go away while a loop or forwarding task holds Shared.
    std::shared_ptr<const Clients> clients;
    Registry aggregated_order_books;
    Registry order_books;
    Registry candles;
    Registry trades;
    // Read by the loops after a suspension. A loop that is waiting for a record sees it only when
    // that wait returns.
    bool stopped = false;
    // Per client (same order), counted by its disconnect callback; empty for
    // clients built elsewhere.
    std::shared_ptr<const std::vector<agg::LostConnections>> lost;

    // The first arm to end stops everything: every subscription's forwarding
    // ends. An arm ends only when the handle is gone, a stop its owner asked
    // for: no failure to report.
    void stop(std::string_view kind) {
        // Every subscribe loop calls this as it ends, so the flag keeps the log line and the
        // clearing to the first of them.
        if (stopped)
            return;
        stopped = true;
        VX_INFO(kTarget, "Market collector stopped: its handle was dropped (noticed by the {} loop)", kind);
        aggregated_order_books.clear();
        order_books.clear();
        candles.clear();
        trades.clear();
    }

    // `pair` has to point into *clients, as client_for returns it, because its offset is the
    // index: the third client gives 2 and so reads (*lost)[2]. Without a matching counter the
    // answer is nullptr.
    agg::LostConnections lost_for(const std::pair<MarketDataBox, RestBox>* pair) const {
        const auto index = static_cast<std::size_t>(pair - clients->data());
        return lost && index < lost->size() ? (*lost)[index] : nullptr;
    }

    // The first match in list order wins, so a second client for the same exchange is not picked.
    // With `with_rest` the REST half must report the exchange too. A null answer means the
    // collector cannot serve it.
    const std::pair<MarketDataBox, RestBox>* client_for(ent::Exchange exchange, bool with_rest) const {
        for (const auto& pair : *clients)
            if (pair.first->exchange() == exchange && (!with_rest || pair.second->exchange() == exchange))
                return &pair;
        return nullptr;
    }
};

// The four texts with a placeholder go through fmt::runtime, so the compiler does not check them:
// refusal, receipt, failure and send must each take exactly one argument. name and end are printed
// as they are.
struct Texts {
    std::string_view name;      // in the unsubscription lines
    std::string_view refusal;   // warning, the element
    std::string_view receipt;   // debug, the record
    std::string_view failure;   // error, the aggregator's error
    std::string_view send;      // error, the send error
    std::string_view end;       // error
};

// The error is a finished log line, not a code; subscribe_arm prints it unchanged.
template <typename Item>
using Opened = std::expected<ex::market_data::StreamReceiver<Item>, std::string>;

std::string aggregator_failure(std::string_view line, const ex::market_data::MarketDataError& error) {
    return fmt::format(fmt::runtime(line), ex::market_data::to_string(error));
}

// ---- the four kinds -------------------------------------------------------------

struct AggregatedKind {
    using Record = AggregatedOrderBookSubscription;
    using Item = BookUpdates;
    // The members from here on are the set the loops expect of every kind: texts, kWithRest,
    // registry, exchange, key and open. A new kind has to supply them all, plus its Record and
    // Item types.
    static constexpr Texts texts{"aggregated order book",
                                 "Already subscribed to aggregated orderbook for {}",
                                 "Received aggregated order book subscription: {}",
                                 "Failed to subscribe to aggregated order book: {}",
                                 "Failed to send aggregated order book: {}",
                                 "Aggregated order book stream closed"};
    // open below hands the REST client to the aggregator as well, so an exchange counts as served
    // only if both halves are there. The flag must agree with the `true` that open passes to
    // client_for.
    static constexpr bool kWithRest = true;
    static Registry& registry(Shared& s) { return s.aggregated_order_books; }
    static ent::Exchange exchange(const auto& element) { return element.first; }
    // Pair and depth belong to the whole record and only the exchange comes from the element. A
    // record for BTC/USDT at depth 20 on two exchanges gives two keys that differ in the exchange
    // alone, and the same pair at depth 50 clashes with neither.
    static Key key(const Record& record, const auto& element) {
        return key_of(element.first, record.symbol, -1, record.depth);
    }
    // `served` must hold only indices for which client_for found a client, since the pointer is
    // used unchecked. The reference parameters stay valid because subscribe_arm awaits this in
    // place, with the record and the indices in its own frame.
    static asio::awaitable<Opened<Item>> open(const Shared& shared, const Record& record,
                                              const std::vector<std::size_t>& served) {
        std::vector<agg::AggregatedSource> sources;
        for (const auto i : served) {
            const auto& [exchange, params] = record.exchanges[i];
            const auto* pair = shared.client_for(exchange, true);
            sources.push_back({pair->first.get(), pair->second.get(), params, shared.lost_for(pair)});
        }
        // One merged stream comes back for all the sources, so the record is opened or refused as
        // a whole.
        auto merged = co_await agg::MarketAggregator().aggregated_order_book(std::move(sources), record.symbol,
                                                                             record.depth);
        if (!merged)
            co_return std::unexpected(aggregator_failure(texts.failure, merged.error()));
        co_return std::move(*merged);
    }
};

struct OrderBookKind {
    using Record = OrderBookSubscription;
    using Item = ent::market::UnifiedOrderBook;
    static constexpr Texts texts{"order book",
                                 "Already subscribed to orderbook for {}",
                                 "Received order book subscription: {}",
                                 "Failed to subscribe to order_book: {}",
                                 "Failed to send order book: {}",
                                 "Order book stream closed"};
    static constexpr bool kWithRest = false;
    static Registry& registry(Shared& s) { return s.order_books; }
    static ent::Exchange exchange(const auto& element) { return std::get<0>(element); }
    static Key key(const Record&, const auto& element) { return key_of(std::get<0>(element), std::get<1>(element)); }
    // Makes one source per element, each with a single pair. Two pairs on one exchange therefore
    // become two sources that point at the same client.
    static asio::awaitable<Opened<Item>> open(const Shared& shared, const Record& record,
                                              const std::vector<std::size_t>& served) {
        std::vector<agg::OrderBookSource> sources;
        for (const auto i : served) {
            const auto& [exchange, pair, params] = record.exchanges[i];
            sources.push_back({shared.client_for(exchange, false)->first.get(), {{pair, params}}});
        }
        auto merged = co_await agg::MarketAggregator().order_book(std::move(sources));
        if (!merged)
            co_return std::unexpected(aggregator_failure(texts.failure, merged.error()));
        co_return std::move(*merged);
    }
};

struct CandleKind {
    using Record = CandleSubscription;
    using Item = ent::market::UnifiedCandle;
    static constexpr Texts texts{"candle",
                                 "Already subscribed to candle for {}",
                                 "Received candle subscription: {}",
                                 "Failed to subscribe to candle: {}",
                                 "Failed to send candle: {}",
                                 "Candle stream closed in market_collector"};
    static constexpr bool kWithRest = false;
    static Registry& registry(Shared& s) { return s.candles; }
    static ent::Exchange exchange(const auto& element) { return std::get<0>(element); }
    // The interval is part of the key, so two intervals of one pair on one exchange are separate
    // subscriptions that can run side by side.
    static Key key(const Record&, const auto& element) {
        return key_of(std::get<0>(element), std::get<1>(element), static_cast<int>(std::get<2>(element)));
    }
    static asio::awaitable<Opened<Item>> open(const Shared& shared, const Record& record,
                                              const std::vector<std::size_t>& served) {
        std::vector<agg::CandleSource> sources;
        for (const auto i : served) {
            const auto& [exchange, pair, interval, params] = record.exchanges[i];
            // Each exchange has its own spelling of an interval. If one element cannot be
            // expressed, the whole record fails here, before any stream is opened and before any
            // key is registered.
            auto text = ent::market::to_exchange_format(interval, exchange);
            if (!text)
                co_return std::unexpected(text.error().message());
            sources.push_back({shared.client_for(exchange, false)->first.get(), {{pair, std::move(*text), params}}});
        }
        auto merged = co_await agg::MarketAggregator().candle(std::move(sources));
        if (!merged)
            co_return std::unexpected(aggregator_failure(texts.failure, merged.error()));
        co_return std::move(*merged);
    }
};

struct TradeKind {
    using Record = TradeSubscription;
    using Item = ent::market::UnifiedPublicTrade;
    static constexpr Texts texts{"trade",
                                 "Already subscribed to trade for {}",
                                 "Received trade subscription: {}",
                                 "Failed to subscribe to trade: {}",
                                 "Failed to send trade: {}",
                                 "Trade stream closed in market_collector"};
    static constexpr bool kWithRest = false;
    static Registry& registry(Shared& s) { return s.trades; }
    static ent::Exchange exchange(const auto& element) { return std::get<0>(element); }
    static Key key(const Record&, const auto& element) { return key_of(std::get<0>(element), std::get<1>(element)); }
    // Works as the order book kind does: one source per served element, all merged into a single
    // stream.
    static asio::awaitable<Opened<Item>> open(const Shared& shared, const Record& record,
                                              const std::vector<std::size_t>& served) {
        std::vector<agg::TradeSource> sources;
        for (const auto i : served) {
            const auto& [exchange, pair, params] = record.exchanges[i];
            sources.push_back({shared.client_for(exchange, false)->first.get(), {{pair, params}}});
        }
        auto merged = co_await agg::MarketAggregator().trade(std::move(sources));
        if (!merged)
            co_return std::unexpected(aggregator_failure(texts.failure, merged.error()));
        co_return std::move(*merged);
    }
};

// ---- tasks ------------------------------------------------------------------------

// One accepted subscription: its stream into the kind's data channel, until
// it is unsubscribed, the collector stops, or the stream ends (which
// releases its keys).
template <typename K>
asio::awaitable<void> forward(std::shared_ptr<Shared> shared, std::uint64_t id,
                              ex::market_data::StreamReceiver<typename K::Item> merged,
                              sync::mpsc::Sender<typename K::Item> data, sync::mpsc::Receiver<std::monostate> stop) {
    using namespace asio::experimental::awaitable_operators;
    using Kind = typename sync::NextOr<typename K::Item>::Kind;
    for (;;) {
        // Waits for the next item and for the stop channel at once, so an unsubscription takes
        // effect even while the market is silent.
        auto next = co_await sync::next_or(merged, stop.recv(nothrow));
        // No value is ever sent on the stop channel; this fires because the registry dropped the
        // sender. The keys are already released by then, so there is nothing to remove.
        if (next.kind == Kind::Other)
            co_return;
        if (next.kind == Kind::Aborted)
            continue;
        if (next.kind == Kind::Ended) {
            VX_ERROR(kTarget, "{}", K::texts.end);
            // The stream ended by itself, so the entry is still registered. Without this the keys
            // would stay held and every new subscription to them would be refused as a repeat.
            K::registry(*shared).remove(id);
            co_return;
        }
        auto& item = next.item;
        // Tries without suspending first. If the channel is full, the refused item comes back
        // inside the error, and the waiting send below passes on that same item, so a slow reader
        // delays data rather than losing it.
        auto sent = data.try_send(std::move(*item));
        if (sent)
            continue;
        // With the data channel closed the item is dropped and logged, yet the loop goes on
        // reading; the task ends only through its stop channel or the end of the stream.
        if (sent.error().kind != sync::TrySendErrorKind::Full) {
            VX_ERROR(kTarget, fmt::runtime(K::texts.send), kSendClosed);
            continue;
        }
        // The reader is behind: wait for room, or for the end of the subscription.
        auto waited = co_await (data.send(std::move(sent.error().value), nothrow) || stop.recv(nothrow));
        // Index 1 is the right-hand side, the stop channel: the subscription ended while the
        // reader was behind, and the waiting send is cancelled.
        if (waited.index() == 1)
            co_return;
        auto& [error, delivered] = std::get<0>(waited);
        // Only a closed channel is logged. A send that ended with an operation error falls through
        // quietly to the next item.
        if (!error && !delivered)
            VX_ERROR(kTarget, fmt::runtime(K::texts.send), kSendClosed);
    }
}

// Handles one record at a time, and the next one waits until open has finished. This is what keeps
// the repeat check and the later add() consistent: no other record of the same kind can register a
// key in between.
template <typename K>
asio::awaitable<void> subscribe_arm(std::shared_ptr<Shared> shared, sync::mpsc::Receiver<typename K::Record> requests,
                                    sync::mpsc::Sender<typename K::Item> data) {
    for (;;) {
        auto [error, record] = co_await requests.recv(nothrow);
        if (error)
            continue;
        // An empty record means that every sender of this channel is gone; the flag means that
        // another kind's loop noticed the same first.
        if (!record || shared->stopped)
            break;
        Registry& registry = K::registry(*shared);
        // One repeated element refuses the whole record. If BTC/USDT already runs on one exchange,
        // a record asking for it there and on a second exchange opens nothing, and the warning
        // names the first repeat only.
        const auto repeated = std::find_if(record->exchanges.begin(), record->exchanges.end(),
                                           [&](const auto& element) { return registry.holds(K::key(*record, element)); });
        if (repeated != record->exchanges.end()) {
            VX_WARN(kTarget, fmt::runtime(K::texts.refusal), debug_string(*repeated));
            continue;
        }
        VX_DEBUG(kTarget, fmt::runtime(K::texts.receipt), debug_string(*record));

        // `served` keeps positions in the record and `keys` the matching registry keys. An element
        // without a client is skipped and the rest goes on: if the second of three has none,
        // served is {0, 2} and keys has two entries.
        std::vector<std::size_t> served;
        std::vector<Key> keys;
        for (std::size_t i = 0; i < record->exchanges.size(); ++i) {
            const auto& element = record->exchanges[i];
            const ent::Exchange exchange = K::exchange(element);
            if (shared->client_for(exchange, K::kWithRest) == nullptr) {
                VX_WARN(kTarget, "No client for {} in this market collector (connect it with this exchange): {} not subscribed",
                        ent::debug_string(exchange), debug_string(element));
                continue;
            }
            served.push_back(i);
            keys.push_back(K::key(*record, element));
        }
        // Either every element was skipped with its own warning, or the record listed no exchanges
        // at all. There is no stream to open.
        if (served.empty())
            continue;

        auto merged = co_await K::open(*shared, *record, served);
        if (!merged) {
            VX_ERROR(kTarget, "{}", merged.error());
            continue;
        }
        // The strand was free while open was suspended, so a stop may have run and cleared the
        // registries. An entry added now would be missed by that clearing, and its task would keep
        // forwarding.
        if (shared->stopped)
            break;
        auto [stop_tx, stop_rx] = sync::mpsc::channel<std::monostate>(1);
        // Registers before spawning, so that the task finds its id in the registry even if its
        // stream ends at once.
        const std::uint64_t id = registry.add(keys, std::move(stop_tx));
        // Each task gets its own copy of the data sender and of `shared`, so both outlive this
        // loop for as long as any forwarding is still running.
        vx_core::runtime::spawn_logged(shared->strand, kTarget, "Market collector forwarding task",
                                       forward<K>(shared, id, std::move(*merged), data, std::move(stop_rx)));
    }
    shared->stop(K::texts.name);
}

// Ends quietly when its channel closes; stopping the collector is left to the subscribe loops.
template <typename K>
asio::awaitable<void> unsubscribe_arm(std::shared_ptr<Shared> shared, sync::mpsc::Receiver<typename K::Record> requests) {
    for (;;) {
        auto [error, record] = co_await requests.recv(nothrow);
        if (error)
            continue;
        if (!record || shared->stopped)
            co_return;
        VX_DEBUG(kTarget, "Received {} unsubscription: {}", K::texts.name, debug_string(*record));
        Registry& registry = K::registry(*shared);
        // Collects the ids first and removes them afterwards, so two elements of one subscription
        // both find their owner. An id stands for a whole record: if exchanges A and B were
        // subscribed together as id 3, unsubscribing A alone gives {3}, and the data for B ends as
        // well.
        std::set<std::uint64_t> ids;
        for (const auto& element : record->exchanges) {
            if (const auto id = registry.owner(K::key(*record, element)))
                ids.insert(*id);
            else
                VX_WARN(kTarget, "Not subscribed to {} for {}", K::texts.name, debug_string(element));
        }
        for (const auto id : ids)
            registry.remove(id);
    }
}

// Both ends of a kind's three channels. MarketCollector::start moves the two request senders and
// the data receiver into the handle, and spawn moves the other three into the loops.
template <typename K>
struct KindChannels {
    sync::mpsc::Sender<typename K::Record> subscribe_tx;
    sync::mpsc::Receiver<typename K::Record> subscribe_rx;
    sync::mpsc::Sender<typename K::Record> unsubscribe_tx;
    sync::mpsc::Receiver<typename K::Record> unsubscribe_rx;
    sync::mpsc::Sender<typename K::Item> data_tx;
    sync::mpsc::Receiver<typename K::Item> data_rx;

    static KindChannels make() {
        auto [stx, srx] = sync::mpsc::channel<typename K::Record>(kChannelCapacity);
        auto [utx, urx] = sync::mpsc::channel<typename K::Record>(kChannelCapacity);
        auto [dtx, drx] = sync::mpsc::channel<typename K::Item>(kChannelCapacity);
        // The order follows the member declarations, since this is aggregate initialization.
        return {std::move(stx), std::move(srx), std::move(utx), std::move(urx), std::move(dtx), std::move(drx)};
    }

    // Moves the loop ends out of this object, so it may be called only once. Neither loop holds
    // the handle, which is why dropping the handle can close the request channels.
    void spawn(const std::shared_ptr<Shared>& shared) {
        vx_core::runtime::spawn_logged(shared->strand, kTarget, "Market collector request loop",
                                       subscribe_arm<K>(shared, std::move(subscribe_rx), std::move(data_tx)));
        vx_core::runtime::spawn_logged(shared->strand, kTarget, "Market collector unsubscription loop",
                                       unsubscribe_arm<K>(shared, std::move(unsubscribe_rx)));
    }
};

// One build job's outcome, with its place in the list.
struct Built {
    // Jobs finish in any order; the index puts each outcome back in the place of its exchange.
    std::size_t index;
    std::expected<std::pair<MarketDataBox, RestBox>, Error> clients;
    agg::LostConnections lost;
};

// Takes its arguments by value because it runs as a task of its own. Each way out sends exactly
// one Built, which create() counts on; a job that throws sends none and only drops its sender.
asio::awaitable<void> build_job(std::size_t index, ent::ExchangeCredentials credentials,
                                vx_core::client::ws::models::SubscriptionOptions subscription,
                                vx_core::client::ws::models::ReconnectOptions reconnect,
                                std::optional<vx_core::client::ws::models::HeartbeatOptions> heartbeat,
                                vx_core::cache::SharedCache cache, sync::mpsc::UnboundedSender<Built> results) {
    using vx_exchanges::client::Client;
    // The aggregated books of this client learn of its lost connections.
    auto lost = std::make_shared<agg::ConnectionLosses>();
    // The caller's callback is moved into the capture before the member is overwritten, so it is
    // kept and runs after the loss has been counted. The counter is shared between this callback
    // and the Built that is sent at the end.
    reconnect.on_disconnect = [lost, previous = std::move(reconnect.on_disconnect)] {
        lost->lost();
        if (previous)
            previous();
    };
    auto market_data =
        co_await Client::unified_market_data(credentials, std::nullopt, subscription, std::move(reconnect), heartbeat, cache);
    if (!market_data) {
        results.send(Built{index, std::unexpected(Error(ex::common::to_string(market_data.error()))), nullptr});
        co_return;
    }
    // Built only once the market data client is there. If this step fails, that client is
    // discarded and the exchange counts as failed.
    auto rest = co_await Client::unified_rest_client(credentials, cache);
    if (!rest) {
        results.send(Built{index, std::unexpected(std::move(rest.error())), nullptr});
        co_return;
    }
    results.send(Built{index, std::pair(std::move(*market_data), std::move(*rest)), std::move(lost)});
}

} // namespace

// Leaves lost_ empty, so lost_for answers nullptr for clients passed in ready-made.
MarketCollector::MarketCollector(Clients clients) : clients_(std::make_shared<const Clients>(std::move(clients))) {}

// Builds the clients for all exchanges concurrently and succeeds only if every one does. An empty
// list gives a collector without clients, which then skips every subscription element with a
// warning.
asio::awaitable<std::expected<MarketCollector, Error>> MarketCollector::create(
    std::vector<ent::ExchangeCredentials> exchanges, std::optional<vx_core::client::ws::models::SubscriptionOptions> subscription,
    std::optional<vx_core::client::ws::models::ReconnectOptions> reconnect,
    std::optional<vx_core::client::ws::models::HeartbeatOptions> heartbeat, std::optional<vx_core::cache::SharedCache> cache) {
    // A null cache counts as none given. All clients share the one chosen here.
    vx_core::cache::SharedCache shared_cache =
        cache && *cache ? *cache
                        : std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(kDefaultCacheCapacity);
    const auto options = subscription.value_or(vx_core::client::ws::models::SubscriptionOptions{});
    const auto reconnecting = reconnect.value_or(vx_core::client::ws::models::ReconnectOptions{});

    // The jobs hold copies of the sender, and the original is dropped after the loop. If a job
    // dies without answering, the channel closes once the others are done and the wait below ends
    // with an error instead of hanging.
    auto [sender, receiver] = sync::mpsc::unbounded_channel<Built>();
    const auto executor = co_await asio::this_coro::executor;
    for (std::size_t i = 0; i < exchanges.size(); ++i)
        vx_core::runtime::spawn_logged(executor, kTarget, "Market collector client build",
                                       build_job(i, exchanges[i], options, reconnecting, heartbeat, shared_cache, sender));
    { auto done = std::move(sender); }

    // Every job finishes first, failed ones included; then the first
    // failure in list order wins.
    std::vector<std::optional<Built>> results(exchanges.size());
    for (std::size_t received = 0; received < exchanges.size(); ++received) {
        auto [error, built] = co_await receiver.recv(nothrow);
        if (error || !built)
            co_return std::unexpected(Error("A market collector client build ended without an answer"));
        // Every job sends once with its own index, so after as many answers as exchanges each slot
        // is filled exactly once.
        const auto index = built->index;
        results[index].emplace(std::move(*built));
    }
    Clients clients;
    std::vector<agg::LostConnections> lost;
    clients.reserve(results.size());
    // Goes by list order, not by arrival: if the third exchange fails first and the first one
    // fails later, the error returned is that of the first.
    for (auto& result : results) {
        if (!result->clients)
            co_return std::unexpected(std::move(result->clients.error()));
        clients.push_back(std::move(*result->clients));
        // Pushed in step with clients, because lost_for uses a client's position as the index into
        // this list.
        lost.push_back(std::move(result->lost));
    }
    MarketCollector collector(std::move(clients));
    collector.lost_ = std::make_shared<const std::vector<agg::LostConnections>>(std::move(lost));
    co_return collector;
}

// Moves the clients and counters out, so the collector is spent afterwards and must not be started
// again. The strand sits on the runtime's executor, not on the caller's.
std::shared_ptr<MarketCollectorInteractor> MarketCollector::start() && {
    auto shared = std::make_shared<Shared>(Shared{asio::make_strand(vx_core::runtime::executor()), std::move(clients_),
                                                  {}, {}, {}, {}, false, std::move(lost_)});
    auto aggregated = KindChannels<AggregatedKind>::make();
    auto books = KindChannels<OrderBookKind>::make();
    auto candles = KindChannels<CandleKind>::make();
    auto trades = KindChannels<TradeKind>::make();
    // The handle takes its channel ends before any loop is spawned, in the constructor's order:
    // subscribe, unsubscribe, data, kind by kind.
    std::shared_ptr<MarketCollectorInteractor> handle(new MarketCollectorInteractor(
        std::move(aggregated.subscribe_tx), std::move(aggregated.unsubscribe_tx), std::move(aggregated.data_rx),
        std::move(books.subscribe_tx), std::move(books.unsubscribe_tx), std::move(books.data_rx),
        std::move(candles.subscribe_tx), std::move(candles.unsubscribe_tx), std::move(candles.data_rx),
        std::move(trades.subscribe_tx), std::move(trades.unsubscribe_tx), std::move(trades.data_rx)));
    aggregated.spawn(shared);
    books.spawn(shared);
    candles.spawn(shared);
    trades.spawn(shared);
    return handle;
}

} // namespace market_collector::market_collector
