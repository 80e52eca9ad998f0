#include "vx_core/domain/exchanges/aggregation/market_aggregator.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "vx_core/domain/exchanges/aggregation/local_order_book.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/log/rate_limited.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/nothrow.hpp"
#include "vx_core/runtime/spawn.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/sync/next_or.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_core::domain::exchanges::market_aggregator {
namespace {

namespace asio = boost::asio;
namespace ent = entities;
using ent::market::UnifiedOrderBook;
using local_order_book::LocalOrderBook;

using vx_core::runtime::nothrow;
constexpr std::string_view kClosedChannel = "sending on a closed channel";

struct MergeTexts {
    std::string_view forward_failed; // the send error's text
    std::string_view ended;
};

constexpr MergeTexts kBookTexts{"Failed to forward order book response: {}",
                                "Order book channel closed in aggregated order book"};
constexpr MergeTexts kTradeTexts{"Failed to forward trade response: {}", "Trade channel closed in aggregated trade"};
constexpr MergeTexts kCandleTexts{"Failed to forward candle response: {}", "Candle channel closed in aggregated candle"};

// Each task on a strand of its own: the `||` waits below need one.
void spawn(const asio::any_io_executor& executor, asio::awaitable<void> task) {
    runtime::spawn_logged(asio::make_strand(executor), kTarget, "Market aggregator task", std::move(task));
}

// Copies one client's stream into the merged channel, waiting for room,
// until the merged receiver goes or the stream ends.
template <typename T>
asio::awaitable<void> forward_task(md::StreamReceiver<T> in, sync::mpsc::Sender<T> out, MergeTexts texts) {
    using Kind = typename sync::NextOr<T>::Kind;
    while (!out.is_closed()) {
        auto next = co_await sync::next_or(in, out.closed(nothrow));
        if (next.kind == Kind::Other)
            break;
        if (next.kind == Kind::Aborted)
            continue;
        if (next.kind == Kind::Ended) {
            // The merged stream ends with its last source, so its reader
            // learns that nothing more comes.
            VX_ERROR(kTarget, "{}", texts.ended);
            break;
        }
        auto [error, sent] = co_await out.send(std::move(*next.item), nothrow);
        if (!error && !sent)
            VX_ERROR(kTarget, fmt::runtime(texts.forward_failed), kClosedChannel);
    }
}

template <typename T, typename Source, typename Open>
MergedResult<T> merge(asio::any_io_executor executor, std::size_t capacity, std::vector<Source> sources, Open open,
                      MergeTexts texts) {
    auto [sender, receiver] = sync::mpsc::channel<T>(capacity);
    for (auto& source : sources) {
        if (source.client == nullptr)
            co_return std::unexpected(md::MarketDataError::unknown(utils::Error("No market data client given")));
        auto stream = co_await open(*source.client, std::move(source.subscriptions));
        if (!stream)
            co_return std::unexpected(std::move(stream.error()));
        spawn(executor, forward_task<T>(std::move(*stream), sender, texts));
    }
    co_return std::move(receiver);
}

// ---- aggregated order book ----------------------------------------------------

struct BookEntry {
    BookEntry(ent::Exchange e, std::uint8_t price_precision, std::uint8_t quantity_precision, LostConnections lost_)
        : exchange(e), lost(std::move(lost_)), book(price_precision, quantity_precision) {
        if (lost)
            seen_losses = lost->count();
    }

    const ent::Exchange exchange;
    const LostConnections lost;
    std::mutex mutex;
    // Guarded by `mutex`.
    LocalOrderBook book;
    std::uint64_t seen_losses = 0;
    bool awaiting_snapshot = false;

    // With `mutex` held: after a lost connection the levels are gone until
    // a snapshot comes.
    void notice_lost_connection() {
        if (!lost)
            return;
        const auto losses = lost->count();
        if (losses == seen_losses)
            return;
        seen_losses = losses;
        book.reset();
        if (!awaiting_snapshot)
            VX_WARN(kTarget, "{} lost its connection: its levels are left out of the aggregated order book until its "
                             "next snapshot",
                    ent::to_string(exchange));
        awaiting_snapshot = true;
    }
};

// Fixed once the first task starts; each book behind its own lock.
struct AggregatedBooks {
    std::vector<std::unique_ptr<BookEntry>> entries;
    std::uint64_t depth = 0;

    BookEntry* find(ent::Exchange exchange) const {
        for (const auto& entry : entries)
            if (entry->exchange == exchange)
                return entry.get();
        return nullptr;
    }

    BookUpdates updates() const {
        const auto now = static_cast<std::int64_t>(utils::time::get_current_timestamp_in_seconds());
        const std::size_t limit = depth > std::numeric_limits<std::size_t>::max()
                                      ? std::numeric_limits<std::size_t>::max()
                                      : static_cast<std::size_t>(depth);
        BookUpdates out;
        out.reserve(entries.size());
        for (const auto& entry : entries) {
            ent::market::UnifiedLocalOrderBookUpdate update;
            update.depth = depth;
            update.timestamp = now;
            update.exchange = entry->exchange;
            std::lock_guard lock(entry->mutex);
            entry->notice_lost_connection();
            const LocalOrderBook& book = entry->book;
            update.bids.reserve(std::min(limit, book.bid_count()));
            update.asks.reserve(std::min(limit, book.ask_count()));
            book.visit_bids(limit, [&](double price, double quantity) { update.bids.push_back({price, quantity}); });
            book.visit_asks(limit, [&](double price, double quantity) { update.asks.push_back({price, quantity}); });
            update.best_bid = book.best_bid() ? book.best_bid()->price : 0.0;
            update.best_ask = book.best_ask() ? book.best_ask()->price : 0.0;
            update.spread = book.spread().value_or(0.0);
            out.push_back(std::move(update));
        }
        return out;
    }
};

void apply(BookEntry& entry, const UnifiedOrderBook& message) {
    std::lock_guard lock(entry.mutex);
    entry.notice_lost_connection();
    // A whole message under one lock: a list never shows half of one.
    if (message.data_type == ent::market::OrderBookDataType::Snapshot) {
        entry.book.reset();
        entry.awaiting_snapshot = false;
    } else if (entry.awaiting_snapshot) {
        return; // a delta on a book that is not there
    }
    for (const auto& level : message.bids)
        entry.book.update(level, false);
    for (const auto& level : message.asks)
        entry.book.update(level, true);
}

// One exchange's stream into its book; after every message the lists of all
// books go out. A reader that is behind gets the newest list when it comes
// back; the lists in between are dropped.
asio::awaitable<void> book_task(md::StreamReceiver<UnifiedOrderBook> in, sync::mpsc::Sender<BookUpdates> out,
                                std::shared_ptr<const AggregatedBooks> books, BookEntry* entry) {
    using namespace asio::experimental::awaitable_operators;
    log::RateLimited dropped(log::Level::Warn, kTarget);
    std::uint64_t dropped_count = 0;
    std::optional<BookUpdates> pending;
    bool open = true;

    const auto drop_pending = [&] {
        ++dropped_count;
        dropped.log([&] {
            return fmt::format("Aggregated order book reader is behind: dropped older updates after a {} message ({} so far)",
                               ent::to_string(entry->exchange), dropped_count);
        });
    };
    // false: nobody listens any more.
    const auto publish = [&]() -> bool {
        if (pending)
            drop_pending();
        auto sent = out.try_send(books->updates());
        if (sent) {
            pending.reset();
            return true;
        }
        if (sent.error().kind == sync::TrySendErrorKind::Closed)
            return false;
        pending = std::move(sent.error().value);
        return true;
    };
    const auto ended = [&] {
        VX_ERROR(kTarget, "Order book channel closed in aggregated order book");
        open = false;
    };

    const bool losses = entry->lost != nullptr;
    // Completes when the exchange's connection is lost. Polled on a timer: a
    // wait on the loss watch cannot be called off when the reader goes first,
    // and would keep this task and its book for ever.
    const auto loss = [&]() -> asio::awaitable<void> {
        asio::steady_timer tick(co_await asio::this_coro::executor);
        for (;;) {
            tick.expires_after(std::chrono::milliseconds(20));
            auto [error] = co_await tick.async_wait(asio::as_tuple(asio::use_awaitable));
            if (error)
                co_return; // called off: the other side of the wait finished
            std::lock_guard lock(entry->mutex);
            if (entry->lost->count() != entry->seen_losses)
                co_return;
        }
    };

    // A stream with messages queued never suspends this task; without a
    // turn now and then the reader's task waiting behind it on this thread
    // never runs, and the lists pile up and are dropped while it is idle.
    constexpr unsigned kTurnEvery = 64;
    unsigned since_turn = 0;
    const auto take_turn = [&]() -> asio::awaitable<void> {
        if (++since_turn < kTurnEvery)
            co_return;
        since_turn = 0;
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    };

    using Kind = sync::NextOr<UnifiedOrderBook>::Kind;
    while (!out.is_closed()) {
        if (pending && open) {
            if (auto ready = in.try_recv()) {
                apply(*entry, *ready);
                if (!publish())
                    break;
                co_await take_turn();
                continue;
            }
            auto next = co_await (in.recv(nothrow) || out.send(std::move(*pending), nothrow));
            pending.reset();
            if (next.index() == 1) {
                auto& [error, sent] = std::get<1>(next);
                if (!error && !sent)
                    break;
                if (error)
                    pending = books->updates();
                continue;
            }
            // A newer message came first: the unsent list is superseded.
            auto& [error, message] = std::get<0>(next);
            if (!error && message)
                apply(*entry, *message);
            else if (!error)
                ended();
            pending = books->updates();
            if (!error && message)
                drop_pending();
            continue;
        }
        if (pending) {
            // The stream ended: its last picture still goes out.
            auto [error, sent] = co_await out.send(std::move(*pending), nothrow);
            pending.reset();
            if (!error && !sent)
                break;
            continue;
        }
        if (!open)
            break;
        // Waiting for a message, a lost connection is shown at once.
        // (Two statements: g++ 12 frees a co_await inside ?: twice.)
        sync::NextOr<UnifiedOrderBook> next;
        if (losses)
            next = co_await sync::next_or(in, out.closed(nothrow) || loss());
        else
            next = co_await sync::next_or(in, out.closed(nothrow));
        if (next.kind == Kind::Other) {
            // The reader went, or the exchange lost its connection.
            if (out.is_closed() || !losses || !publish())
                break;
            continue;
        }
        if (next.kind == Kind::Ended)
            ended();
        if (next.kind != Kind::Item)
            continue;
        apply(*entry, *next.item);
        if (!publish())
            break;
        co_await take_turn();
    }
}

} // namespace

std::string debug_string(const OrderBookSubscriptionParams& params) {
    std::string extra = "None";
    if (params.extra_params) {
        std::vector<std::string> pairs;
        for (const auto& [key, value] : *params.extra_params)
            pairs.push_back(fmt::format("{:?}: {:?}", key, value));
        extra = fmt::format("Some({{{}}})", fmt::join(pairs, ", "));
    }
    const auto optional = [](const std::optional<std::uint64_t>& v) {
        return v ? fmt::format("Some({})", *v) : std::string("None");
    };
    return fmt::format("OrderBookSubscriptionParams {{ depth: {}, speed: {}, extra_params: {} }}",
                       optional(params.depth), optional(params.speed), extra);
}

md::SubscriptionParams to_subscription_params(const OrderBookSubscriptionParams& params) {
    md::SubscriptionParams out = params.extra_params.value_or(md::SubscriptionParams{});
    if (params.depth)
        out["depth"] = std::to_string(*params.depth);
    if (params.speed)
        out["speed"] = std::to_string(*params.speed);
    return out;
}

MarketAggregator::MarketAggregator(std::size_t capacity) : MarketAggregator(runtime::executor(), capacity) {}

MarketAggregator::MarketAggregator(asio::any_io_executor executor, std::size_t capacity)
    : executor_(std::move(executor)), capacity_(capacity == 0 ? 1 : capacity) {}

MergedResult<UnifiedOrderBook> MarketAggregator::order_book(std::vector<OrderBookSource> sources) const {
    auto open = [](const md::UnifiedMarketData& client,
                   std::vector<std::pair<ent::CurrencyPair, OrderBookSubscriptionParams>> subscriptions) {
        std::vector<md::SymbolSubscription> requests;
        for (auto& [pair, params] : subscriptions)
            requests.push_back({std::move(pair), to_subscription_params(params)});
        return client.unified_order_book(std::move(requests));
    };
    return merge<UnifiedOrderBook>(executor_, capacity_, std::move(sources), open, kBookTexts);
}

MergedResult<ent::market::UnifiedPublicTrade> MarketAggregator::trade(std::vector<TradeSource> sources) const {
    auto open = [](const md::UnifiedMarketData& client, std::vector<md::SymbolSubscription> subscriptions) {
        return client.unified_trade(std::move(subscriptions));
    };
    return merge<ent::market::UnifiedPublicTrade>(executor_, capacity_, std::move(sources), open, kTradeTexts);
}

MergedResult<ent::market::UnifiedCandle> MarketAggregator::candle(std::vector<CandleSource> sources) const {
    auto open = [](const md::UnifiedMarketData& client, std::vector<md::CandleSubscription> subscriptions) {
        return client.unified_candle(std::move(subscriptions));
    };
    return merge<ent::market::UnifiedCandle>(executor_, capacity_, std::move(sources), open, kCandleTexts);
}

MergedResult<BookUpdates> MarketAggregator::aggregated_order_book(std::vector<AggregatedSource> sources,
                                                                  ent::CurrencyPair symbol, std::uint64_t depth) const {
    using md::MarketDataError;
    using utils::Error;
    // Symbol information per exchange first: nothing is subscribed unless
    // every exchange knows the symbol.
    std::unordered_map<ent::Exchange, ent::market::UnifiedSymbolInfo> infos;
    for (const auto& source : sources) {
        if (source.client == nullptr || source.rest == nullptr)
            co_return std::unexpected(MarketDataError::unknown(Error("No market data or REST client given")));
        const ent::Exchange exchange = source.rest->exchange();
        if (source.client->exchange() != exchange)
            co_return std::unexpected(
                MarketDataError::unknown(Error("Exchange mismatch between websocket client and rest client")));
        std::string name;
        if (source.params.extra_params) {
            const auto found = source.params.extra_params->find(std::string(kStrategyNameParam));
            if (found != source.params.extra_params->end())
                name = found->second;
        }
        if (name.empty())
            name = symbol.symbol_by_exchange(exchange);
        auto info = co_await source.rest->unified_symbol_info(symbol, std::nullopt);
        if (!info)
            co_return std::unexpected(MarketDataError(std::move(info.error())));
        const auto found = info->find(name);
        if (found == info->end())
            co_return std::unexpected(MarketDataError::unknown(Error(fmt::format("Failed to find symbol info for {}", name))));
        infos.insert_or_assign(exchange, found->second);
    }

    auto books = std::make_shared<AggregatedBooks>();
    books->depth = depth;
    for (const auto& source : sources) {
        const ent::Exchange exchange = source.client->exchange();
        if (books->find(exchange) != nullptr)
            continue;
        const auto& info = infos.at(exchange);
        books->entries.push_back(
            std::make_unique<BookEntry>(exchange, info.price_precision, info.quantity_precision, source.lost));
    }

    auto [sender, receiver] = sync::mpsc::channel<BookUpdates>(capacity_);
    for (const auto& source : sources) {
        // Built apart: g++ 12 cannot keep a braced list in a coroutine frame.
        std::vector<md::SymbolSubscription> request;
        request.push_back(md::SymbolSubscription{symbol, to_subscription_params(source.params)});
        auto stream = co_await source.client->unified_order_book(std::move(request));
        if (!stream)
            co_return std::unexpected(std::move(stream.error()));
        BookEntry* entry = books->find(source.client->exchange());
        spawn(executor_, book_task(std::move(*stream), sender, books, entry));
    }
    co_return std::move(receiver);
}

} // namespace vx_core::domain::exchanges::market_aggregator
