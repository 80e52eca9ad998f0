#include "zorvane/trader/exchange_trader/exchange_trader.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_set>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "client/client.hpp"
#include "vx_core/cache/in_memory_cache.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/latency_probe.hpp"
#include "vx_core/runtime/rehearsal.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_state_query.hpp"
#include "vx_core/sync/oneshot.hpp"
#include "vx_core/sync/tap.hpp"
#include "vx_core/sync/watch.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/precision/precision.hpp"
#include "zorvane/trader/common/clean_up.hpp"
#include "zorvane/trader/common/market_update.hpp"
#include "zorvane/trader/common/order_pool.hpp"
#include "zorvane/trader/common/placement.hpp"
#include "zorvane/trader/common/quantity.hpp"
#include "zorvane/trader/common/statistics.hpp"
#include "zorvane/trader/exchange_trader/order_progress.hpp"
#include "zorvane/trader/exchange_trader/reconciliation.hpp"
#include "zorvane/trader/local_trader/simulation.hpp"
#include "zorvane/trader/relay.hpp"
#include "zorvane/trader/trade/condense.hpp"
#include "zorvane/utils/log_err.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::trader::exchange_trader {

namespace {

namespace asio = boost::asio;
namespace entities = vx_core::domain::exchanges::entities;
using namespace boost::asio::experimental::awaitable_operators;
using entities::market::UnifiedOrderUpdate;
using entities::order::CancelOrderRequest;
using entities::order::ClientOrderId;
using entities::order::ExchangeOrderId;
using entities::order::OrderId;
using entities::order::OrderRequest;
using entities::order::OrderStatus;
using entities::order::OrderType;
using vx_core::domain::exchanges::rest_caller::OrderResponse;
using vx_core::utils::display_float;
using vx_core::utils::precision::round_with_precision;
using Kind = strategy::OrderState::Kind;

constexpr RelayTexts kOrderUpdateRelay{kLogTarget, "Failed to receive order update from ExchangeTrader: {}",
                                       "Failed to forward order update to client's order update channel: {}"};
constexpr RelayTexts kOpenedTradeRelay{kLogTarget, "Failed to received opened trade from ExchangeTrader: {}",
                                       "Failed to forward opened trade to client's opened trade channel: {}"};
constexpr RelayTexts kClosedTradeRelay{kLogTarget, "Failed to receive close trade from ExchangeTrader: {}",
                                       "Failed to forward closed trade to client's closed trade channel: {}"};
constexpr RelayTexts kMarketUpdateRelay{kLogTarget, "Failed to receive market updates from ExchangeTrader: {}",
                                        "Failed to forward market update to client's market update channel: {}"};

template <typename T, typename E>
Result<T> logged(std::expected<T, E> result) {
    if (result) {
        if constexpr (std::is_void_v<T>)
            return {};
        else
            return std::move(*result);
    }
    return utils::log_err(Result<T>(std::unexpected(Error::from(std::move(result.error())))));
}

std::mutex g_reconnect_mutex;
vx_core::client::ws::models::ReconnectOptions g_reconnect;

// The settings of the trader's private stream: five tries, 1 s apart, 10 s
// each; a heartbeat every 20 s.
struct StreamSettings {
    static vx_core::client::ws::models::SubscriptionOptions subscription() { return {}; }
};

Result<void> logged_failure(std::string message) { return utils::log_err(Result<void>(fail(std::move(message)))); }

using Connections = vx_core::sync::watch::Receiver<std::uint64_t>;

// Whether the order a triggered stop places is told under the stop's own
// client order id, which is how a stop entry is booked once it triggers.
// Gate.io ties it back only on futures, whose stream follows the trigger
// orders; its spot and options markets take no stop entry that way.
bool follows_triggered_stop_entries(entities::Exchange exchange) {
    switch (exchange) {
    case entities::Exchange::GateIoSpot:
    case entities::Exchange::GateIoSpotMargin:
    case entities::Exchange::GateIoOption: return false;
    default: return true;
    }
}

// The default reconnect options, counting the connections of the stream (for
// a market whose client does not count its completed sessions).
vx_core::client::ws::models::ReconnectOptions counting_reconnect(std::optional<Connections>& connections) {
    auto [tx, rx] = vx_core::sync::watch::channel<std::uint64_t>(0);
    connections.emplace(std::move(rx));
    auto counter = std::make_shared<vx_core::sync::watch::Sender<std::uint64_t>>(std::move(tx));
    vx_core::client::ws::models::ReconnectOptions options = stream_reconnect_options();
    options.on_connect = [counter] { counter->send_modify([](std::uint64_t& count) { ++count; }); };
    return options;
}

// The update of an order placed by `request` at `price`, with `status` and
// nothing filled; ids and times are the caller's.
UnifiedOrderUpdate waiting_update(const OrderRequest& request, double price, OrderStatus status,
                                  entities::Exchange exchange) {
    UnifiedOrderUpdate update;
    update.exchange = exchange;
    update.symbol = request.currency_pair;
    update.order_type = request.order_type;
    update.side = request.side;
    update.time_in_force = request.time_in_force;
    update.is_reduce_only = request.reduce_only;
    update.is_hedge_mode = request.hedge_mode;
    update.size = request.quantity;
    update.remain_size = request.quantity;
    update.filled_size = 0.0;
    update.price = price;
    update.client_order_id = request.client_order_id ? request.client_order_id->value : std::string();
    update.status = status;
    return update;
}

} // namespace

struct ExchangeTrader::GivenUp {
    OrderRequest request;
    std::string id;     // the strategy order's
    double price = 0.0; // the price its margin and fee were counted at
    bool entry = false; // an entry (a stop entry included), not an exit
};

// How far every order of the account has come; shared by the stream's task,
// the reconciliation and the placement, which run on different threads.
struct ExchangeTrader::Progress {
    explicit Progress(const boost::uuids::uuid& bot_id) : orders(bot_id) {}

    std::mutex mutex;
    OrderProgress orders;

    // The venue's own word (its stream, or the catch-up after a reconnection).
    bool admit(const UnifiedOrderUpdate& update) {
        std::lock_guard lock(mutex);
        if (!orders.admit(update))
            return false;
        heard(update);
        return true;
    }
    bool admit_answer(const UnifiedOrderUpdate& update) {
        std::lock_guard lock(mutex);
        return orders.admit_answer(update);
    }
    OrderProgress::Steps advance(UnifiedOrderUpdate update) {
        std::lock_guard lock(mutex);
        auto steps = orders.advance(std::move(update));
        for (const UnifiedOrderUpdate& step : steps)
            heard(step);
        return steps;
    }

    // The stream's word of an order whose placement's answer was lost, for
    // whoever asks the venue about it meanwhile: the venue holds the order
    // once its stream tells anything of it, whatever its order query says
    // (a query may lag the venue's matching by seconds).
    using Word = std::optional<HeldOrder>;
    struct Watch {
        std::uint64_t ticket = 0;
        vx_core::sync::watch::Sender<Word> tx;
    };
    std::unordered_map<std::string, Watch> watched; // by client order id
    std::uint64_t tickets = 0;

    // Watches `client_order_id` from now; an update told before is heard at once.
    std::pair<std::uint64_t, vx_core::sync::watch::Receiver<Word>> watch(const std::string& client_order_id) {
        std::lock_guard lock(mutex);
        auto [tx, rx] = vx_core::sync::watch::channel<Word>(orders.told(client_order_id));
        const std::uint64_t ticket = ++tickets;
        watched.insert_or_assign(client_order_id, Watch{ticket, std::move(tx)});
        return {ticket, std::move(rx)};
    }
    void unwatch(const std::string& client_order_id, std::uint64_t ticket) {
        std::lock_guard lock(mutex);
        if (const auto found = watched.find(client_order_id); found != watched.end() && found->second.ticket == ticket)
            watched.erase(found);
    }

    // Placements given up as not placed (the venue twice did not know them),
    // kept a while so that the venue's later word of one is booked, not
    // dropped: by client order id, oldest first, bounded.
    struct Abandoned {
        GivenUp order;
        std::chrono::steady_clock::time_point at;
    };
    std::unordered_map<std::string, Abandoned> given_up;
    std::deque<std::pair<std::string, std::chrono::steady_clock::time_point>> given_up_order;
    std::atomic<bool> any_given_up{false};

    void give_up(const std::string& client_order_id, GivenUp order) {
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        forget_given_up(now);
        if (given_up_order.size() >= kKeepGivenUp) {
            erase_given_up(given_up_order.front());
            given_up_order.pop_front();
        }
        given_up.insert_or_assign(client_order_id, Abandoned{std::move(order), now});
        given_up_order.emplace_back(client_order_id, now);
        any_given_up.store(true, std::memory_order_relaxed);
    }
    // Whether any placement was ever given up: every update asks, and most
    // runs give none up.
    bool has_given_up() const noexcept { return any_given_up.load(std::memory_order_relaxed); }
    // The same for an order kept as waiting until the venue twice did not
    // know it: its end is the trader's own, so the venue's later word is news.
    void give_up_waiting(const HeldOrder& order, GivenUp given) {
        {
            std::lock_guard lock(mutex);
            orders.reopen(orders.key_of(order));
        }
        give_up(order.client_order_id, std::move(given));
    }
    // Those still remembered, to ask the venue about after a reconnection:
    // the stream may have told one while it was down.
    struct Remembered {
        std::string client_order_id;
        entities::CurrencyPair symbol;
        bool stop = false;
    };
    std::vector<Remembered> remembered() {
        std::lock_guard lock(mutex);
        forget_given_up(std::chrono::steady_clock::now());
        std::vector<Remembered> out;
        out.reserve(given_up.size());
        for (const auto& [client_order_id, abandoned] : given_up)
            out.push_back({client_order_id, abandoned.order.request.currency_pair,
                           abandoned.order.request.order_type.is_stop()});
        return out;
    }
    std::optional<GivenUp> take_given_up(const std::string& client_order_id) {
        std::lock_guard lock(mutex);
        if (given_up.empty())
            return std::nullopt;
        forget_given_up(std::chrono::steady_clock::now());
        const auto found = given_up.find(client_order_id);
        if (found == given_up.end())
            return std::nullopt;
        GivenUp order = std::move(found->second.order);
        given_up.erase(found);
        return order;
    }

private:
    void heard(const UnifiedOrderUpdate& update) {
        if (watched.empty())
            return;
        const auto found = watched.find(update.client_order_id);
        if (found == watched.end())
            return;
        HeldOrder word{update.client_order_id, update.exchange_order_id, update.symbol, update.status,
                       update.filled_size, true};
        found->second.tx.send_modify([&](Word& told) {
            if (!told)
                told = std::move(word);
        });
    }
    void forget_given_up(std::chrono::steady_clock::time_point now) {
        while (!given_up_order.empty() && now - given_up_order.front().second >= kSettleFor) {
            erase_given_up(given_up_order.front());
            given_up_order.pop_front();
        }
    }
    void erase_given_up(const std::pair<std::string, std::chrono::steady_clock::time_point>& entry) {
        if (const auto found = given_up.find(entry.first); found != given_up.end() && found->second.at == entry.second)
            given_up.erase(found);
    }

public:
    // Orders placed or listed by hand (the Python Trader), by the key their
    // updates carry: caught up like the run's own, whatever their client ids.
    std::unordered_set<std::string> by_hand;

    void accepted(HeldOrder order) {
        std::lock_guard lock(mutex);
        orders.accepted(std::move(order));
    }
    void follow(HeldOrder order) {
        std::lock_guard lock(mutex);
        by_hand.insert(orders.key_of(order));
        orders.accepted(std::move(order));
    }
    bool keyed_by_client(const HeldOrder& order) {
        std::lock_guard lock(mutex);
        return orders.keyed_by_client(order.client_order_id, order.exchange_order_id);
    }
    std::vector<HeldOrder> open_orders_of(const boost::uuids::uuid& bot_id) {
        std::lock_guard lock(mutex);
        return orders.open_orders([&](const HeldOrder& order) {
            return by_hand.contains(orders.key_of(order)) || ClientOrderId::verify_bot_id(order.client_order_id, bot_id);
        });
    }
};

namespace {

using Progress = std::shared_ptr<ExchangeTrader::Progress>;

// What the order stream missed while it was down, asked of the venue and put
// on the trader's channel as if the stream had told it.
Task<void> reconcile_missed(const SharedRestClient& rest, const Progress& progress, const boost::uuids::uuid& bot_id,
                            const entities::CurrencyPair& symbol, OrderUpdateSender& destination) {
    const std::vector<HeldOrder> held = progress->open_orders_of(bot_id);
    const auto* query = dynamic_cast<const vx_core::domain::exchanges::rest_caller::OrderStateQuery*>(rest.get());
    std::vector<OrderAnswer> answers;
    answers.reserve(held.size());
    for (const HeldOrder& order : held) {
        if (query == nullptr) {
            answers.emplace_back(std::unexpected(std::string(
                "the venue's REST client cannot be asked for one order's state")));
            continue;
        }
        // Asked by the id it is known by: another order may share a client id not of ours.
        OrderId id = progress->keyed_by_client(order) ? OrderId(ClientOrderId(order.client_order_id))
                                                      : OrderId(ExchangeOrderId(order.exchange_order_id));
        auto state = co_await query->unified_order_state(order.symbol, std::move(id));
        if (state)
            answers.emplace_back(std::move(*state));
        else
            answers.emplace_back(std::unexpected(to_string(state.error())));
    }
    const Reconciliation result = reconcile(held, answers);
    for (const Unreconciled& order : result.unreconciled)
        VX_WARN(kLogTarget, "[RECONCILE] Order {} could not be reconciled after the order stream reconnected: {}",
                order.order_id, order.reason);
    std::size_t applied = 0;
    const auto apply = [&](const UnifiedOrderUpdate& update) {
        if (!progress->admit(update))
            return; // the stream told it meanwhile
        if (auto sent = destination.send(as_told_to_strategy(update)); !sent)
            VX_ERROR(kLogTarget, "Failed to forward order update to internal ExchangeTrader's order update channel: {}",
                     to_string(sent.error()));
        ++applied;
    };
    for (const UnifiedOrderUpdate& update : result.updates)
        apply(update);
    // A placement given up as not placed whose late word came while the
    // stream was down: asked by its client order id, booked as that word
    // would have been where the venue holds it. One it does not know yet
    // stays remembered, for the stream to tell.
    const auto given_up = query == nullptr ? std::vector<ExchangeTrader::Progress::Remembered>()
                                           : progress->remembered();
    for (const auto& order : given_up) {
        auto state = co_await query->unified_order_state(order.symbol, OrderId(ClientOrderId(order.client_order_id)));
        if (!state) {
            VX_WARN(kLogTarget,
                    "[RECONCILE] Order {}, given up as not placed, could not be asked of the venue after the order "
                    "stream reconnected: {}",
                    order.client_order_id, to_string(state.error()));
            continue;
        }
        if (*state)
            for (const UnifiedOrderUpdate& update : given_up_steps(**state, order.stop))
                apply(update);
    }
    auto positions = co_await rest->unified_get_open_positions(symbol, std::nullopt);
    std::string position = "unknown";
    if (!positions) {
        position = fmt::format("unknown ({})", to_string(positions.error()));
    } else {
        double quantity = 0.0;
        for (const auto& open : *positions)
            quantity += open.quantity;
        position = display_float(quantity);
    }
    VX_INFO(kLogTarget,
            "[RECONCILE] The order stream reconnected: {} open order(s) and {} given up asked, {} missed update(s) "
            "applied, {} not reconciled; the venue's position in {} is {}",
            held.size(), given_up.size(), applied, result.unreconciled.size(), to_string(symbol), position);
}

// The account's order updates onto the trader's channel until the trader
// ends, each one only if it moves its order forward; after every
// reconnection, what the stream missed.
Task<void> serve_orders(vx_core::sync::mpsc::Receiver<UnifiedOrderUpdate> source, OrderUpdateSender destination,
                        vx_core::sync::OneshotReceiver<std::monostate> stop, Connections connections, Progress progress,
                        SharedRestClient rest, boost::uuids::uuid bot_id, entities::CurrencyPair symbol) {
    const auto pass_on = [&](UnifiedOrderUpdate&& update) {
        vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::OrderStream);
        for (auto& step : progress->advance(std::move(update))) {
            if (auto sent = destination.send(as_told_to_strategy(std::move(step))); !sent)
                VX_ERROR(kLogTarget,
                         "Failed to forward order update to internal ExchangeTrader's order update channel: {}",
                         to_string(sent.error()));
        }
    };
    // Where the stream converts on this lane, it hands each update over
    // itself (after those it queued before): a task's wake-up less per push.
    // Let go of before anything this frame holds.
    using OrderTap = vx_core::sync::Tap<UnifiedOrderUpdate>;
    auto tap = std::static_pointer_cast<OrderTap>(source.attachment(&vx_core::sync::tap_key<UnifiedOrderUpdate>));
    struct Untap {
        std::shared_ptr<OrderTap>& tap;
        ~Untap() {
            if (tap)
                tap->release();
        }
    } untap{tap};
    auto forward = [&]() -> Task<void> {
        if (tap && vx_core::runtime::same_lane(tap->executor, co_await asio::this_coro::executor)) {
            while (auto ready = source.try_recv())
                pass_on(std::move(*ready));
            tap->take = [&pass_on](UnifiedOrderUpdate&& update) { pass_on(std::move(update)); };
        } else {
            tap.reset();
        }
        // The end of the stream (and anything not handed over) still comes here.
        while (auto update = co_await source.recv())
            pass_on(std::move(*update));
        // A failed stream ends the channel for all its feeders.
        if (tap)
            tap->release();
        VX_ERROR(kLogTarget, "Failed to receive order update from the order listener");
        if (auto why = source.failure())
            destination.fail(std::move(*why));
    };
    auto reconcile_after_reconnection = [&]() -> Task<void> {
        std::uint64_t seen = *connections.borrow_and_update();
        for (;;) {
            if (auto changed = co_await connections.changed(); !changed) {
                // The stream is gone for good; the forwarding side reports it.
                asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
                (void)co_await never.async_wait(asio::as_tuple(asio::use_awaitable));
                co_return;
            }
            const std::uint64_t count = *connections.borrow_and_update();
            // The first session is the one the stream was opened on.
            const bool reconnected = count > 1 && count != seen;
            seen = count;
            if (reconnected)
                co_await reconcile_missed(rest, progress, bot_id, symbol, destination);
        }
    };
    auto stopped = [&]() -> Task<void> { (void)co_await stop.recv(); };
    co_await (forward() || reconcile_after_reconnection() || stopped());
}

// Whether a failed placement may still stand at the venue.
bool outcome_unknown(const vx_core::domain::exchanges::rest_caller::UnifiedRestClientError& error) {
    const auto* exchange = error.exchange_error();
    return exchange != nullptr && exchange->outcome_unknown();
}

using OrderStateQuery = vx_core::domain::exchanges::rest_caller::OrderStateQuery;
constexpr std::string_view kCannotAsk = "the venue's REST client cannot be asked for one order's state";

// One question about an order, given up at `until`.
Task<OrderAnswer> ask_once(const OrderStateQuery& query, const entities::CurrencyPair& symbol,
                           const ClientOrderId& client_order_id, std::chrono::steady_clock::time_point until) {
    asio::steady_timer limit(co_await asio::this_coro::executor, until);
    auto outcome = co_await (query.unified_order_state(symbol, OrderId(client_order_id)) ||
                             limit.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (outcome.index() == 1)
        co_return std::unexpected(std::string("no answer in time"));
    auto& state = std::get<0>(outcome);
    if (!state)
        co_return std::unexpected(to_string(state.error()));
    co_return std::move(*state);
}

// What the venue says of an order whose placement's answer was lost.
struct VenueWord {
    enum class Kind { Holds, DoesNotHold, Silent };
    Kind kind = Kind::Silent;
    std::optional<UnifiedOrderUpdate> state; // Holds, by its order query
    std::optional<HeldOrder> heard;          // Holds, by its stream
    std::string why;                         // Silent: the last failure

    const std::string& exchange_order_id() const { return state ? state->exchange_order_id : heard->exchange_order_id; }
    OrderStatus status() const { return state ? state->status : heard->status; }
};

// What the venue's stream tells of one order while it is asked about,
// watched for as long as this lives.
class Hearing {
public:
    Hearing(const std::shared_ptr<ExchangeTrader::Progress>& progress, const std::string& client_order_id)
        : progress_(progress), client_order_id_(client_order_id) {
        auto [ticket, rx] = progress->watch(client_order_id);
        ticket_ = ticket;
        rx_.emplace(std::move(rx));
    }
    ~Hearing() {
        if (const auto progress = progress_.lock())
            progress->unwatch(client_order_id_, ticket_);
    }
    Hearing(const Hearing&) = delete;
    Hearing& operator=(const Hearing&) = delete;

    // The stream's first word of the order, if it told one.
    std::optional<HeldOrder> heard() {
        if (!rx_)
            return std::nullopt;
        std::optional<HeldOrder> word = *rx_->borrow_and_update();
        return word;
    }
    // Ends when the stream tells something; never without a watch.
    Task<void> news() {
        if (rx_) {
            if (auto changed = co_await rx_->changed(); changed)
                co_return;
            rx_.reset();
        }
        asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
        (void)co_await never.async_wait(asio::as_tuple(asio::use_awaitable));
    }

private:
    std::weak_ptr<ExchangeTrader::Progress> progress_;
    std::string client_order_id_;
    std::uint64_t ticket_ = 0;
    std::optional<vx_core::sync::watch::Receiver<ExchangeTrader::Progress::Word>> rx_;
};

// The venue holds the order where its stream told anything of it.
std::optional<VenueWord> stream_word(Hearing& hearing) {
    if (auto word = hearing.heard())
        return VenueWord{VenueWord::Kind::Holds, std::nullopt, std::move(word), {}};
    return std::nullopt;
}

// Asks `ask` every `pause` until the venue holds the order, or twice does
// not know it, or `until` comes. The stream's word of the order outranks
// the query's: whenever it comes, the venue holds the order. `ask` gives
// nothing when nobody is left to ask for the order (the trader is gone):
// Silent then.
template <class Ask>
Task<VenueWord> question(Ask ask, std::chrono::steady_clock::time_point until, std::chrono::milliseconds pause,
                         bool pause_first, Hearing& hearing) {
    int not_known = 0;
    std::string why = "no answer in time";
    for (bool first = true; std::chrono::steady_clock::now() < until; first = false) {
        if (auto word = stream_word(hearing))
            co_return std::move(*word);
        if (!first || pause_first) {
            if (std::chrono::steady_clock::now() + pause >= until)
                break;
            asio::steady_timer wait(co_await asio::this_coro::executor, pause);
            (void)co_await (wait.async_wait(asio::as_tuple(asio::use_awaitable)) || hearing.news());
            if (auto word = stream_word(hearing))
                co_return std::move(*word);
        }
        auto asked = co_await (ask() || hearing.news());
        if (asked.index() == 1)
            continue; // the stream told it: heard next round
        std::optional<OrderAnswer> answer = std::move(std::get<0>(asked));
        if (!answer)
            co_return VenueWord{VenueWord::Kind::Silent, std::nullopt, std::nullopt, "nobody left to ask"};
        if (*answer && **answer)
            co_return VenueWord{VenueWord::Kind::Holds, std::move(***answer), std::nullopt, {}};
        if (*answer && ++not_known >= 2) {
            if (auto word = stream_word(hearing))
                co_return std::move(*word);
            co_return VenueWord{VenueWord::Kind::DoesNotHold, std::nullopt, std::nullopt, {}};
        }
        if (!*answer)
            why = std::move(answer->error());
    }
    if (auto word = stream_word(hearing))
        co_return std::move(*word);
    co_return VenueWord{VenueWord::Kind::Silent, std::nullopt, std::nullopt, std::move(why)};
}

// Asks as a placement does: at once, then `pause` apart, until `until`.
Task<VenueWord> ask_venue(const SharedRestClient& rest, const entities::CurrencyPair& symbol,
                          const ClientOrderId& client_order_id, std::chrono::steady_clock::time_point until,
                          std::chrono::milliseconds pause, Hearing& hearing) {
    const auto* query = dynamic_cast<const OrderStateQuery*>(rest.get());
    if (query == nullptr) {
        if (auto word = stream_word(hearing))
            co_return std::move(*word);
        co_return VenueWord{VenueWord::Kind::Silent, std::nullopt, std::nullopt, std::string(kCannotAsk)};
    }
    auto ask = [&]() -> Task<std::optional<OrderAnswer>> {
        co_return co_await ask_once(*query, symbol, client_order_id, until);
    };
    co_return co_await question(ask, until, pause, false, hearing);
}

// The refusal of a placement whose answer said nothing, once the venue has
// twice not known the order.
std::string not_placed(std::string_view reason, const ClientOrderId& client_order_id) {
    return fmt::format("{}; the venue does not hold order {}: it was not placed", reason, client_order_id.value);
}

// Tells `update`, the venue's answer about an order, on the trader's channel
// as the stream would: once, whichever of the two told it first.
void tell(ExchangeTrader::Progress& progress, OrderUpdateSender& destination, const UnifiedOrderUpdate& update) {
    if (!progress.admit_answer(update))
        return; // told meanwhile
    if (auto sent = destination.send(as_told_to_strategy(update)); !sent)
        VX_ERROR(kLogTarget, "Failed to forward order update to internal ExchangeTrader's order update channel: {}",
                 to_string(sent.error()));
}

// An order kept in the books as `waiting` while nobody could say whether the
// venue took it: asked until the venue holds it (its state is told) or twice
// does not know it (it is told Rejected, and withdrawn), for a bounded time.
// Ends with the trader.
Task<void> settle(std::weak_ptr<ExchangeTrader::Progress> progress_of, std::weak_ptr<const SharedRestClient::element_type> rest_of,
                  OrderUpdateSender destination, UnifiedOrderUpdate waiting, ExchangeTrader::GivenUp given,
                  std::chrono::milliseconds pause) {
    if (const auto rest = rest_of.lock(); dynamic_cast<const OrderStateQuery*>(rest.get()) == nullptr)
        co_return; // nothing to ask: the catch-up and the order's pushes settle it
    std::optional<Hearing> hearing;
    if (const auto progress = progress_of.lock())
        hearing.emplace(progress, waiting.client_order_id);
    else
        co_return;
    const ClientOrderId client_order_id(waiting.client_order_id);
    const auto give_up = std::chrono::steady_clock::now() + kSettleFor;
    auto ask = [&]() -> Task<std::optional<OrderAnswer>> {
        const auto rest = rest_of.lock();
        const auto* query = dynamic_cast<const OrderStateQuery*>(rest.get());
        if (query == nullptr || progress_of.expired())
            co_return std::nullopt;
        co_return co_await ask_once(*query, waiting.symbol, client_order_id, give_up);
    };
    auto word = co_await question(ask, give_up, pause, true, *hearing);
    const auto progress = progress_of.lock();
    if (!progress)
        co_return;
    switch (word.kind) {
    case VenueWord::Kind::Holds:
        VX_INFO(kLogTarget, "[PLACE_ORDER] The venue {} order {} (exchange id {}), {}: it was placed",
                word.state ? "holds" : "'s stream tells", waiting.client_order_id, word.exchange_order_id(),
                debug_string(word.status()));
        // What the stream told is booked as it came.
        if (word.state)
            tell(*progress, destination, *word.state);
        co_return;
    case VenueWord::Kind::DoesNotHold: {
        VX_WARN(kLogTarget, "[PLACE_ORDER] The venue does not hold order {}: it was not placed, and is withdrawn",
                waiting.client_order_id);
        UnifiedOrderUpdate rejected = std::move(waiting);
        rejected.status = OrderStatus::Rejected;
        rejected.remain_size = 0.0;
        rejected.updated_time = std::chrono::time_point_cast<vx_core::utils::time::UtcDateTime::duration>(
            std::chrono::system_clock::now());
        const HeldOrder ended{rejected.client_order_id, rejected.exchange_order_id, rejected.symbol,
                              OrderStatus::Rejected, 0.0};
        tell(*progress, destination, rejected);
        progress->give_up_waiting(ended, std::move(given));
        co_return;
    }
    case VenueWord::Kind::Silent: break;
    }
    if (!rest_of.expired())
        VX_ERROR(kLogTarget,
                 "[PLACE_ORDER] Order {} was asked of the venue for {} minutes without an answer ({}); it stays in "
                 "the books as waiting until the venue tells what became of it",
                 waiting.client_order_id, kSettleFor.count(), word.why);
}

} // namespace

vx_core::client::ws::models::ReconnectOptions stream_reconnect_options() {
    std::lock_guard lock(g_reconnect_mutex);
    return g_reconnect;
}

void set_stream_reconnect_options(vx_core::client::ws::models::ReconnectOptions options) {
    std::lock_guard lock(g_reconnect_mutex);
    g_reconnect = std::move(options);
}

struct ExchangeTrader::OrderStream {
    bool open = false;
    // Dropped with the trader: the forwarding task ends and the stream with it.
    std::optional<vx_core::sync::OneshotSender<std::monostate>> stop;
    // The account's private listeners: orders, positions and wallet, on one
    // connection (OKX: a second one for its algo orders).
    vx_exchanges::client::Client::PrivateListeners listeners;
    // Their sessions (or connections) so far, counted from the first: a
    // reconnection of any of their connections counts.
    std::optional<vx_core::sync::watch::Receiver<std::uint64_t>> connections;
};

Task<Result<entities::balance::UnifiedBalance>> get_wallet_balance(const SharedRestClient& rest,
                                                                   entities::Exchange exchange,
                                                                   const entities::CurrencyPair& symbol) {
    const bool spot_or_linear = entities::is_spot(exchange) || entities::is_linear(exchange);
    const bool inverse = entities::is_inverse(exchange);
    std::string coin;
    if (spot_or_linear && !inverse)
        coin = symbol.quote;
    else if (inverse && !spot_or_linear)
        coin = symbol.base;
    else
        co_return fail(fmt::format("Invalid exchange {} (cannot be inverse and spot/linear at the same time)", exchange));

    // Each connector asks the wallet its market trades from.
    std::optional<entities::order::ExtraParams> extra;
    std::vector<std::string> coins;
    coins.push_back(coin);
    auto balances = co_await rest->unified_get_wallet_balance(std::move(coins), std::move(extra));
    if (!balances)
        co_return std::unexpected(Error::from(std::move(balances.error())));
    for (auto& balance : *balances)
        if (balance.coin == coin)
            co_return std::move(balance);
    co_return fail(fmt::format("Failed to fetch {} balance", coin));
}

ExchangeTrader::ExchangeTrader(entities::ExchangeCredentials credential, vx_core::cache::SharedCache cache,
                               SharedRestClient rest, TraderState state, TraderChannels channels)
    : credential_(std::move(credential)), cache_(std::move(cache)), rest_(std::move(rest)),
      order_update_tx_(std::move(channels.order_update.first)),
      opened_trade_tx_(std::move(channels.opened_trade.first)),
      closed_trade_tx_(std::move(channels.closed_trade.first)),
      market_update_tx_(std::move(channels.market_update.first)), own_(channels),
      order_stream_(std::make_unique<OrderStream>()),
      progress_(std::make_shared<Progress>(state.bot_id)), state_(std::move(state)) {}

ExchangeTrader::~ExchangeTrader() = default;

void ExchangeTrader::rehearse_like(const OrderRequest& request) {
    if (!vx_core::runtime::on_lane_thread() || vx_core::runtime::busy_poll().count() == 0)
        return;
    if (rehearsed_) {
        // Orders placed from another lane are not rehearsed: the request
        // stays the rehearsing lane's own.
        if (rehearsed_->lane == std::this_thread::get_id())
            rehearsed_->request = request;
        return;
    }
    rehearsed_ = std::make_shared<Rehearsed>(Rehearsed{rest_, request, std::this_thread::get_id()});
    // The lane holds the rehearsal only as long as this trader lives.
    vx_core::runtime::rehearse_while_idle(
        rehearsed_, [weak = std::weak_ptr<const Rehearsed>(rehearsed_)]() -> boost::asio::awaitable<void> {
            const auto held = weak.lock();
            if (!held)
                co_return;
            (void)co_await held->rest->unified_create_order(held->request);
        });
}

Task<Result<std::unique_ptr<ExchangeTrader>>> ExchangeTrader::create(
    entities::ExchangeCredentials credential, std::optional<vx_core::cache::SharedCache> cache,
    const strategy::live_strategy::LiveStrategyParams& params) {
    vx_core::cache::SharedCache shared =
        cache ? std::move(*cache) : std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(1000);
    auto client = co_await vx_exchanges::client::Client::unified_rest_client(credential, shared);
    if (!client) {
        auto failed = logged_failure(fmt::format("Failed creating an exchange rest client: {}", client.error()));
        co_return std::unexpected(std::move(failed.error()));
    }
    SharedRestClient rest(std::move(*client));

    auto balance = co_await exchange_trader::get_wallet_balance(rest, params.exchange, params.symbol);
    if (!balance)
        co_return std::unexpected(std::move(balance.error()));
    if (balance->available_balance < params.initial_capital)
        co_return fail(fmt::format("Insufficient balance: specified initial capital of {} but only has {} on {}",
                                   display_float(params.initial_capital), display_float(balance->available_balance),
                                   balance->exchange));

    TraderState state;
    state.bot_id = utils::new_uuid_v4();
    state.exchange = credential.exchange();
    state.initial_capital = params.initial_capital;
    state.leverage = params.leverage;
    state.maker_fees = params.comission;
    state.taker_fees = params.comission;
    const auto now = std::chrono::time_point_cast<vx_core::utils::time::UtcDateTime::duration>(
        std::chrono::system_clock::now());
    state.market.current_time = now;
    state.wallet_balances = {{params.initial_capital, now}};
    state.available_balances = {{params.initial_capital, now}};
    state.equities = {{params.initial_capital, now}};
    state.drawdowns = {{0.0, now}};

    auto symbols = co_await rest->unified_symbol_info(params.symbol, std::nullopt);
    if (!symbols)
        co_return std::unexpected(Error::from(std::move(symbols.error())));
    const auto found = symbols->find(params.symbol.symbol_by_exchange(params.exchange));
    if (found == symbols->end())
        co_return fail(fmt::format("Failed to find symbol info for '{}'", to_string(params.symbol)));
    state.symbol_info = found->second;
    // An inverse market's books are in its margin coin, as its capital and balance are.
    auto valuation = common::Valuation::of_market(state.symbol_info);
    if (!valuation)
        co_return std::unexpected(std::move(valuation.error()));
    state.valuation = *valuation;
    co_return std::unique_ptr<ExchangeTrader>(
        new ExchangeTrader(std::move(credential), std::move(shared), std::move(rest), std::move(state), TraderChannels{}));
}

std::string ExchangeTrader::debug_string() const {
    return fmt::format("ExchangeTrader {{ rest: {}, credential: {}, cache: \"{}\", state: \"TraderState\" }}",
                       rest_->debug_string(), entities::debug_string(credential_),
                       "Arc<Box<dyn Cache<String, String>>>");
}

// ---------------------------------------------------------------- market data

Task<Result<void>> ExchangeTrader::update(market::MarketDataUpdate update) {
    if (auto done = common::update(state_, market_update_tx_, update); !done)
        co_return done;
    co_return co_await handle_order_execution(std::nullopt, opened_trade_tx_, closed_trade_tx_);
}

Task<Result<void>> ExchangeTrader::handle_order_execution(std::optional<OrderUpdateSender>, OpenedTradeSender,
                                                          ClosedTradeSender) {
    // Fills happen on the exchange and arrive as order updates.
    co_return Result<void>();
}

// ---------------------------------------------------------------- order updates

Result<void> ExchangeTrader::withdraw_cancelled_update(const UnifiedOrderUpdate& update) {
    const OrderMetadataEntry* registered = state_.order_metadata.find(std::string_view(update.client_order_id));
    if (registered == nullptr) {
        // Placed elsewhere, or already withdrawn: nothing of ours to give back.
        VX_DEBUG(kLogTarget, "[CANCELLED_ORDER] No order registered for {}", update.client_order_id);
        return {};
    }
    const std::string id = registered->first;
    const ClientOrderId cid(update.client_order_id);
    auto withdrawn = local_trader::withdraw_cancelled(state_, cid, id, OrderId(cid));
    if (!withdrawn) {
        VX_WARN(kLogTarget, "[CANCELLED_ORDER] {}", withdrawn.error());
        return {};
    }
    VX_INFO(kLogTarget, "[CANCELLED_ORDER] Withdrew the rest of order {} of '{}' ({})", update.client_order_id, id,
            entities::order::debug_string(update.status));
    return {};
}

Result<void> ExchangeTrader::settle_fill(const strategy::OrderState& before, const UnifiedOrderUpdate& update) {
    const ClientOrderId cid(update.client_order_id);
    const OrderMetadataEntry* registered = state_.order_metadata.find(cid);
    if (registered == nullptr)
        return {};
    const strategy::OrderState* after = state_.order_pool.find(registered->first);
    if (after == nullptr)
        return {};
    // The simulated trader's rules: each fill pays its fee at the price it
    // traded at; a closing fill books its profit on both balances and gives
    // the entry's margin back on the available one as the position closes.
    // A post-only order (Binance's LIMIT_MAKER) is a limit order that only makes.
    const auto kind = update.order_type.kind();
    const double rate =
        kind == OrderType::Kind::Limit || kind == OrderType::Kind::LimitMaker ? state_.maker_fees : state_.taker_fees;
    const double price = update.price;
    if (before.entry_order.params.client_order_id == cid) {
        const double opened = local_trader::open_quantity(*after) - local_trader::open_quantity(before);
        if (!(opened > 0.0))
            return {};
        // A fee the venue took from the coins bought is in the trades' price
        // already (the order pool's book_opened): the fee reserved for the
        // whole fill goes back and nothing more is charged.
        if (update.base_fee) {
            const double fee = after->entry_order.base_fee - before.entry_order.base_fee;
            local_trader::rebase_fill_fee(state_, before.entry_order, opened + fee, price, 0.0);
            return {};
        }
        local_trader::rebase_fill_fee(state_, before.entry_order, opened, price, rate);
        return {};
    }
    const double closed = local_trader::filled_by(*after, cid) - local_trader::filled_by(before, cid);
    if (!(closed > 0.0))
        return {};
    const double fee = state_.valuation.fee(rate, closed, price);
    if (auto booked = local_trader::book_exit_fill(state_, before, closed, price, fee); !booked)
        return booked;
    const auto exit = std::find_if(after->exit_orders.begin(), after->exit_orders.end(),
                                   [&](const strategy::Order& o) { return o.params.client_order_id == cid; });
    if (exit != after->exit_orders.end())
        local_trader::rebase_fill_fee(state_, *exit, closed, price, rate);
    return {};
}

Result<void> ExchangeTrader::book_update(const UnifiedOrderUpdate& update, OpenedTradeSender& opened_trade_tx,
                                         ClosedTradeSender& closed_trade_tx) {
    if (auto verified = common::verify_order_update(state_, update); !verified)
        return verified;
    // The strategy order a fill trades for, as it was before.
    std::optional<strategy::OrderState> before;
    if (update.status == OrderStatus::PartiallyFilled || update.status == OrderStatus::Filled ||
        update.status == OrderStatus::PartiallyFilledCancelled)
        if (const OrderMetadataEntry* registered = state_.order_metadata.find(std::string_view(update.client_order_id)))
            if (const strategy::OrderState* order = state_.order_pool.find(registered->first))
                before = *order;
    if (auto pooled = common::handle_order_pool_update(state_, update, opened_trade_tx, closed_trade_tx); !pooled)
        return pooled;
    // A stop entry the venue triggered is an entry now: it leaves the stop book.
    if (!before)
        if (const OrderMetadataEntry* registered = state_.order_metadata.find(std::string_view(update.client_order_id)))
            if (const strategy::OrderState* order = state_.order_pool.find(registered->first);
                order != nullptr && order->entry_order.params.client_order_id == ClientOrderId(update.client_order_id))
                (void)local_trader::take_stop_order(state_, ClientOrderId(update.client_order_id));
    if (before)
        return settle_fill(*before, update);
    return {};
}

namespace {

// What the books hold of one order's fills: an entry's opened quantity with
// the base-coin fee its fills paid, an exit's own closed pieces; none for an
// order the pool does not know.
double booked_fill(const TraderState& s, const ClientOrderId& cid) {
    const OrderMetadataEntry* registered = s.order_metadata.find(cid);
    if (registered == nullptr)
        return 0.0;
    const strategy::OrderState* order = s.order_pool.find(registered->first);
    if (order == nullptr)
        return 0.0;
    if (order->entry_order.params.client_order_id == cid) {
        const auto opened = trade::summarize_opened_trades(order->opened_trades);
        return (opened && *opened ? (*opened)->quantity : 0.0) + order->entry_order.base_fee;
    }
    return local_trader::filled_by(*order, cid);
}

} // namespace

Result<void> ExchangeTrader::end_order(const UnifiedOrderUpdate& update, OpenedTradeSender& opened_trade_tx,
                                       ClosedTradeSender& closed_trade_tx) {
    const ClientOrderId cid(update.client_order_id);
    const double untold = update.filled_size - booked_fill(state_, cid);
    if (untold >= common::quantity_tolerance(state_.symbol_info))
        if (auto booked = book_update(fill_before_cancel(update), opened_trade_tx, closed_trade_tx); !booked)
            return booked;
    return withdraw_cancelled_update(update);
}

Task<Result<void>> ExchangeTrader::handle_order_update(std::optional<OrderUpdateSender> order_update_tx,
                                                       OpenedTradeSender opened_trade_tx,
                                                       ClosedTradeSender closed_trade_tx, UnifiedOrderUpdate update,
                                                       SharedRestClient rest) {
    if (!rest)
        co_return fail("Client must be provided in ExchangeTrader");
    if (auto revived = book_given_up(update); !revived)
        co_return revived;
    if (booked_in_place_.is_copy(update, common::quantity_tolerance(state_.symbol_info))) {
        if (order_update_tx)
            if (auto sent = order_update_tx->send(std::move(update)); !sent)
                co_return fail(to_string(sent.error()));
        co_return Result<void>();
    }
    // An order of this trader ended on the exchange short of a whole fill
    // (by the strategy, by the venue, or by hand) books what it filled and
    // gives back what the rest reserved.
    if (common::ends_unfilled(update.status) &&
        ClientOrderId::verify_bot_id(update.client_order_id, state_.bot_id)) {
        if (auto done = end_order(update, opened_trade_tx, closed_trade_tx); !done)
            co_return done;
    } else if (auto booked = book_update(update, opened_trade_tx, closed_trade_tx); !booked) {
        co_return booked;
    }
    if (order_update_tx)
        if (auto sent = order_update_tx->send(std::move(update)); !sent)
            co_return fail(to_string(sent.error()));
    local_trader::release_withdrawn_exits(state_);
    if (auto done = co_await common::remove_completed_from_order_pool(state_, std::move(rest)); !done)
        co_return done;
    VX_DEBUG(kLogTarget, "[ORDER_POOL] {}", trader::debug_string(state_.order_pool));
    VX_DEBUG(kLogTarget, "[STOP_ORDERS] {}", trader::debug_string(state_.stop_orders));
    co_return Result<void>();
}

Result<void> ExchangeTrader::book_given_up(const UnifiedOrderUpdate& update) {
    if (!progress_->has_given_up())
        return {};
    TraderState& s = state_;
    const std::string& cid = update.client_order_id;
    if (cid.empty())
        return {};
    // Known to the books: not given up, or taken back already.
    if (const OrderMetadataEntry* registered = s.order_metadata.find(std::string_view(cid)))
        if (s.order_pool.contains(registered->first) || holds_stop_order(s.stop_orders, cid))
            return {};
    // An end with nothing filled changes nothing in the books.
    if (common::ends_unfilled(update.status) && !(update.filled_size > 0.0))
        return {};
    std::optional<GivenUp> given = progress_->take_given_up(cid);
    if (!given)
        return {};
    OrderRequest request = std::move(given->request);
    const bool is_stop = request.order_type.is_stop();
    std::string name = given->id;
    if (!given->entry && !s.order_pool.contains(name)) {
        VX_ERROR(kLogTarget,
                 "[PLACE_ORDER] The venue holds exit order {} of '{}' after all (it had twice not known it), {}, but "
                 "'{}' has left the books meanwhile: the order is not booked, and the venue's position may differ "
                 "from the books'",
                 cid, name, entities::order::debug_string(update.status), name);
        return {};
    }
    // The strategy placed another entry under that name meanwhile: this one is booked under a name of its own.
    const bool taken = given->entry && (s.order_pool.contains(name) || holds_stop_order_of(s.stop_orders, name));
    if (taken)
        name = fmt::format("{} (late {})", given->id, cid);
    if (!request.extra_params)
        request.extra_params.emplace();
    request.extra_params->insert_or_assign("id", name);
    VX_WARN(kLogTarget,
            "[PLACE_ORDER] The venue holds order {} of '{}' after all, {} (its order query had twice not known it): "
            "it is booked as the venue tells it{}",
            cid, given->id, entities::order::debug_string(update.status),
            taken ? fmt::format(", as '{}', since '{}' is another order now", name, given->id) : std::string());
    const ClientOrderId client_order_id(cid);
    s.order_metadata.insert_or_assign(client_order_id,
                                      OrderMetadataEntry{name, ExchangeOrderId(update.exchange_order_id)});
    progress_->accepted(HeldOrder{cid, update.exchange_order_id, request.currency_pair,
                                  is_stop ? OrderStatus::Untriggered : OrderStatus::Created, 0.0});
    if (given->entry && !s.current_entry_order) {
        strategy::OrderParams params;
        params.id = name;
        params.side = request.side;
        params.quantity = request.quantity;
        if (request.order_type.kind() == OrderType::Kind::Limit)
            params.limit = request.price;
        params.hedge = request.hedge_mode;
        s.current_entry_order = std::move(params);
    }
    if (is_stop) {
        s.stop_orders[StopKey{given->price, request.order_type.trigger_price()}].emplace_back(client_order_id,
                                                                                             std::move(request));
        return {};
    }
    // As the placement would have booked it: in the books, its margin and fee reserved.
    UnifiedOrderUpdate created = waiting_update(request, given->price, OrderStatus::Created, s.exchange);
    created.exchange_order_id = update.exchange_order_id;
    created.order_time = s.market.current_time;
    created.updated_time = s.market.current_time;
    return book_update(created, opened_trade_tx_, closed_trade_tx_);
}

Task<Result<void>> ExchangeTrader::book_in_place(UnifiedOrderUpdate update) {
    const UnifiedOrderUpdate told = update;
    if (auto handled = co_await handle_order_update(std::nullopt, opened_trade_tx_, closed_trade_tx_, std::move(update),
                                                    rest_);
        !handled)
        co_return handled;
    booked_in_place_.booked(told);
    co_return Result<void>();
}

bool ExchangeTrader::BookedInPlace::is_copy(const UnifiedOrderUpdate& update, double tolerance) {
    const auto found = last.find(update.client_order_id);
    if (found == last.end())
        return false;
    const UnifiedOrderUpdate& booked = found->second;
    const auto rank = status_rank(update.status);
    const auto booked_rank = status_rank(booked.status);
    const bool copy = rank && booked_rank && *rank <= *booked_rank && update.filled_size <= booked.filled_size + tolerance;
    // The copies come in the order they were booked: the last one, or
    // anything beyond it, ends the watch.
    if (!copy || (update.status == booked.status && common::same_quantity(update.filled_size, booked.filled_size,
                                                                          tolerance)))
        last.erase(found);
    return copy;
}

void ExchangeTrader::BookedInPlace::booked(const UnifiedOrderUpdate& update) {
    last.insert_or_assign(update.client_order_id, update);
}

// ---------------------------------------------------------------- placing

Task<ExchangeTrader::Sent> ExchangeTrader::send_order(const OrderRequest& request,
                                                      std::chrono::steady_clock::time_point started) {
    const ClientOrderId client_order_id = *request.client_order_id;
    std::string reason;
    {
        asio::steady_timer answer_limit(co_await asio::this_coro::executor, started + answer_wait_);
        auto outcome = co_await (rest_->unified_create_order(request) ||
                                 answer_limit.async_wait(asio::as_tuple(asio::use_awaitable)));
        if (outcome.index() == 0) {
            auto& response = std::get<0>(outcome);
            if (response)
                co_return Sent{.response = std::move(*response)};
            if (!outcome_unknown(response.error()))
                co_return Sent{.response = logged(std::move(response))};
            reason = to_string(response.error());
        } else {
            reason = fmt::format("no answer within {} ms", answer_wait_.count());
        }
    }
    // Sending it again could trade twice: the venue is asked instead.
    VX_WARN(kLogTarget, "[PLACE_ORDER] The venue's answer to order {} says nothing of it ({}); asking the venue for it",
            client_order_id.value, reason);
    // What the stream told of it before the answer came is heard at once.
    Hearing hearing(progress_, client_order_id.value);
    auto word = co_await ask_venue(rest_, request.currency_pair, client_order_id, started + placement_limit_,
                                   ask_pause_, hearing);
    switch (word.kind) {
    case VenueWord::Kind::Holds: {
        VX_INFO(kLogTarget, "[PLACE_ORDER] The venue {} order {} (exchange id {}), {}: it was placed",
                word.state ? "holds" : "'s stream tells", client_order_id.value, word.exchange_order_id(),
                entities::order::debug_string(word.status()));
        OrderResponse response{state_.exchange, ExchangeOrderId(word.exchange_order_id()), client_order_id, nullptr};
        // What the stream told comes to the books as it came, not again.
        co_return Sent{.response = std::move(response), .asked = std::move(word.state), .questioned = true};
    }
    case VenueWord::Kind::DoesNotHold:
        co_return Sent{.response = std::unexpected(logged_failure(not_placed(reason, client_order_id)).error()),
                       .questioned = true};
    case VenueWord::Kind::Silent: break;
    }
    const std::string unknown = fmt::format("The outcome of order {} is unknown: {}; the venue could not be asked for "
                                            "it ({}). It is kept in the books as waiting for the venue's word, and "
                                            "never sent again",
                                            client_order_id.value, reason, word.why);
    co_return Sent{.response = std::unexpected(logged_failure(unknown).error()), .in_doubt = true, .questioned = true};
}

void ExchangeTrader::tell_asked(UnifiedOrderUpdate state) {
    // The placement's own update of the order is booked first.
    state.exchange = state_.exchange;
    tell(*progress_, order_update_tx_, state);
}

void ExchangeTrader::settle_in_doubt(UnifiedOrderUpdate waiting, GivenUp given, asio::any_io_executor executor) {
    asio::co_spawn(vx_core::runtime::serial_executor(std::move(executor)),
                   settle(progress_, rest_, order_update_tx_, std::move(waiting), std::move(given), settle_pause_),
                   asio::detached);
}

Task<Result<OrderResponse>> ExchangeTrader::place_order(OrderRequest request) {
    vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::PlaceOrder);
    const auto started = std::chrono::steady_clock::now();
    TraderState& s = state_;
    if (s.market.last_price == 0.0)
        co_return fail("No last price available, maybe `place_order` was called before `update`?");

    const ClientOrderId client_order_id =
        request.client_order_id ? *request.client_order_id : ClientOrderId::construct(s.bot_id, s.exchange);
    request.client_order_id = client_order_id;
    request.quantity = round_with_precision(s.symbol_info.quantity_precision, request.quantity);
    request.price = round_with_precision(s.symbol_info.price_precision, request.price);

    double price = 0.0;
    double fee_rate = 0.0;
    const auto kind = request.order_type.kind();
    const bool is_stop = kind == OrderType::Kind::StopMarket || kind == OrderType::Kind::StopLimit;
    if (kind == OrderType::Kind::StopMarket)
        request.order_type = OrderType::stop_market(
            request.order_type.trigger_direction(),
            round_with_precision(s.symbol_info.price_precision, request.order_type.trigger_price()));
    else if (kind == OrderType::Kind::StopLimit)
        request.order_type = OrderType::stop_limit(
            request.order_type.trigger_direction(),
            round_with_precision(s.symbol_info.price_precision, request.order_type.trigger_price()));
    switch (kind) {
    case OrderType::Kind::Market:
    case OrderType::Kind::StopMarket:
        price = round_with_precision(s.symbol_info.price_precision, s.market.last_price);
        fee_rate = s.taker_fees;
        break;
    case OrderType::Kind::Limit:
    case OrderType::Kind::StopLimit:
        price = request.price;
        fee_rate = s.maker_fees;
        break;
    default:
        co_return fail(fmt::format("Order type {} cannot be placed through the exchange trader",
                                   entities::order::debug_string(request.order_type)));
    }
    const double margin = s.valuation.notional(request.quantity, price) / s.leverage;
    const double fee = s.valuation.fee(fee_rate, request.quantity, price);
    const market::MarketData market = s.market;

    const auto balances = common::equity_and_available(s);
    if (!balances)
        co_return std::unexpected(balances.error());
    const auto [equity, available] = *balances;

    if (!request.extra_params)
        co_return fail("`extra_params` must be provided to place_order call");
    const auto id_param = request.extra_params->find("id");
    if (id_param == request.extra_params->end())
        co_return fail("`id` must be provided to place_order call");
    const std::string id = id_param->second;

    const auto register_order = [&](const OrderResponse& response) {
        s.order_metadata.insert_or_assign(client_order_id, OrderMetadataEntry{id, response.exchange_order_id});
        // From here the stream's later New for it is no step back, a fill told before it is.
        progress_->accepted(HeldOrder{client_order_id.value, response.exchange_order_id.value, request.currency_pair,
                                      is_stop ? OrderStatus::Untriggered : OrderStatus::Created, 0.0});
    };

    if (is_stop) {
        // A stop entry opens a position when it triggers: the margin for it is checked as for any entry.
        if (!s.order_pool.contains(id)) {
            if (!follows_triggered_stop_entries(s.exchange))
                co_return fail(fmt::format(
                    "Stop entries are refused on {}: the order its trigger places there cannot be tied back to "
                    "'{}', so the entry would never be booked; nothing was sent",
                    s.exchange, id));
            if (auto covered = common::check_margin(kLogTarget, margin, fee, equity); !covered)
                co_return std::unexpected(std::move(covered.error()));
            request.opens_position = true;
        }
        Sent sent = co_await send_order(request, started);
        const auto given = [&] { return GivenUp{request, id, price, request.opens_position}; };
        if (sent.not_placed())
            progress_->give_up(client_order_id.value, given());
        if (!sent.response && !sent.in_doubt)
            co_return std::unexpected(std::move(sent.response.error()));
        // Only an order the exchange holds, or may hold, enters the stop book.
        s.stop_orders[StopKey{price, request.order_type.trigger_price()}].emplace_back(client_order_id, request);
        if (sent.in_doubt) {
            register_order(OrderResponse{s.exchange, ExchangeOrderId(std::string()), client_order_id, nullptr});
            settle_in_doubt(waiting_update(request, price, OrderStatus::Untriggered, s.exchange), given(),
                            co_await asio::this_coro::executor);
            co_return std::unexpected(std::move(sent.response.error()));
        }
        register_order(*sent.response);
        if (sent.asked)
            tell_asked(std::move(*sent.asked));
        co_return std::move(*sent.response);
    }

    const strategy::OrderState* existing = s.order_pool.find(id);
    if (existing == nullptr)
        if (auto covered = common::check_margin(kLogTarget, margin, fee, equity); !covered)
            co_return std::unexpected(std::move(covered.error()));
    if (existing != nullptr) {
        // A partly closed position takes further exits: closing its rest is not pyramiding.
        if (!existing->is(Kind::OpenFilled) && !existing->is(Kind::CloseCreated) &&
            !existing->is(Kind::ClosePartiallyFilled))
            co_return common::pyramid_refusal(id, existing->entry_order.params.side);
        auto condensed = trade::condense_opened_trades(existing->opened_trades);
        if (!condensed)
            co_return std::unexpected(std::move(condensed.error()));
        if (!*condensed)
            co_return fail("Order filled without opened trades");
        // Cut to the market's step: a spot buy whose fee the venue took from
        // the coins bought holds no multiple of it, and what is left below a
        // step stays held, on the venue and on the books.
        const double held = local_trader::open_quantity(*existing);
        const double wanted = std::min(held, request.quantity);
        request.quantity = common::cut_to_step(s.symbol_info.quantity_precision, wanted);
        // The venue refuses an order below its step too: nothing is sent.
        if (!(request.quantity > 0.0))
            co_return fail(fmt::format(
                "Cannot close {} of '{}': it is below the quantity step {} of {} on {} (holding {})",
                display_float(round_with_precision(s.symbol_info.quantity_precision + 6, wanted)), id,
                display_float(std::pow(10.0, -static_cast<double>(s.symbol_info.quantity_precision))),
                to_string(s.symbol_info.symbol), s.exchange,
                display_float(round_with_precision(s.symbol_info.quantity_precision + 6, held))));
    } else {
        VX_INFO(kLogTarget, "[PLACE_ORDER] equity: {}, available_balance: {}, {}", display_float(equity),
                display_float(available), entities::order::debug_string(request));
    }

    // A market order's fill is waited for: subscribed before the order is
    // sent, so that it cannot pass unseen. Other orders wait for nothing.
    std::optional<OrderUpdateReceiver> updates;
    if (kind == OrderType::Kind::Market) {
        if (auto opened = co_await open_order_stream(); !opened)
            co_return std::unexpected(std::move(opened.error()));
        updates.emplace(order_update_tx_.subscribe());
    }

    vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::CreateOrder);
    Sent sent = co_await send_order(request, started);
    const bool entry = existing == nullptr;
    const auto given = [&] { return GivenUp{request, id, price, entry}; };
    if (sent.not_placed())
        progress_->give_up(client_order_id.value, given());
    if (!sent.response && !sent.in_doubt)
        co_return std::unexpected(std::move(sent.response.error()));
    // An order the venue may hold stays in the books, waiting for its word.
    const OrderResponse placed = sent.response
                                     ? *sent.response
                                     : OrderResponse{s.exchange, ExchangeOrderId(std::string()), client_order_id,
                                                     nullptr};
    register_order(placed);
    if (sent.response && !sent.questioned)
        rehearse_like(request);

    // The exchange holds the order: it is in the books at once, so that it can
    // be cancelled or closed before the stream's New comes back.
    {
        UnifiedOrderUpdate created = waiting_update(request, price, OrderStatus::Created, s.exchange);
        created.exchange_order_id = placed.exchange_order_id.value;
        created.order_time = market.current_time;
        created.updated_time = market.current_time;
        if (sent.in_doubt)
            settle_in_doubt(created, given(), co_await asio::this_coro::executor);
        if (auto handled = co_await handle_order_update(std::nullopt, opened_trade_tx_, closed_trade_tx_,
                                                        std::move(created), rest_);
            !handled)
            co_return std::unexpected(std::move(handled.error()));
    }
    if (sent.in_doubt)
        co_return std::unexpected(std::move(sent.response.error()));
    OrderResponse* response = &*sent.response;
    if (sent.asked)
        tell_asked(std::move(*sent.asked));

    if (kind == OrderType::Kind::Market) {
        const std::string exchange_order_id = response->exchange_order_id.value;
        // Each update of the order is booked as it comes: the run's own copy
        // waits behind the strategy's turn under way, which is this call, and
        // the caller must find the fill in the books when it returns. The
        // order is placed whatever its booking says: a refused update is
        // logged, as the run logs it, and the run's copy is tried again.
        auto filled = [&]() -> Task<void> {
            for (;;) {
                auto update = co_await updates->recv();
                if (!update) {
                    if (update.error().is_closed())
                        co_return;
                    continue;
                }
                if (update->exchange_order_id != exchange_order_id)
                    continue;
                const bool ended = status_rank(update->status).value_or(0) >= OrderProgress::kEnded;
                if (auto booked = co_await book_in_place(std::move(*update)); !booked) {
                    (void)utils::log_err(std::move(booked));
                    co_return;
                }
                if (ended)
                    co_return;
            }
        };
        // After the venue was asked, within what is left of the placement's time.
        auto wait = fill_wait_;
        if (sent.questioned)
            wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  started + placement_limit_ - std::chrono::steady_clock::now()),
                              std::chrono::milliseconds(0), fill_wait_);
        asio::steady_timer deadline(co_await asio::this_coro::executor, wait);
        const auto outcome =
            co_await (filled() || deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
        // The exchange holds the order: sending it again would trade twice.
        if (outcome.index() == 1)
            VX_WARN(kLogTarget,
                    "[PLACE_ORDER] The fill of market order {} ('{}') was not seen within {} ms; it was placed and its "
                    "fill will come through the order updates",
                    exchange_order_id, id, wait.count());
    }

    if (existing == nullptr) {
        const trade::OpenedTrade opened{id, request.quantity, price, market.current_time, request.side};
        VX_INFO(kLogTarget, "[OPEN_TRADE] margin: {}, fees: {}, available_balance: {}, {}", display_float(margin),
                display_float(fee), display_float(available), trade::debug_string(opened));
    }
    co_return std::move(*response);
}

// ---------------------------------------------------------------- cancelling

Task<Result<OrderResponse>> ExchangeTrader::cancel_order(CancelOrderRequest request) {
    TraderState& s = state_;
    const OrderId& order_id = request.order_id;
    const auto registered = find_registered(s.order_metadata, order_id);
    if (!registered)
        co_return fail(fmt::format("Failed cancelling order: cannot find order with '{}'",
                                   entities::order::debug_string(order_id)));
    const ClientOrderId client_order_id = registered->first;
    const std::string id = registered->second.first;
    const ExchangeOrderId exchange_order_id = registered->second.second;
    const strategy::OrderState* order = s.order_pool.find(id);
    // A stop entry the venue holds untriggered has no pool order yet.
    if (order == nullptr && !holds_stop_order(s.stop_orders, client_order_id.value))
        co_return fail(fmt::format("Failed to find order with {} in the order pool",
                                   entities::order::debug_string(order_id)));
    if (order != nullptr && (order->is(Kind::OpenFilled) || order->is(Kind::CloseFilled)))
        co_return fail(fmt::format("Order with {} has already been filled", entities::order::debug_string(order_id)));

    auto cancelled = logged(co_await rest_->unified_cancel_order(std::move(request)));
    if (!cancelled)
        co_return std::unexpected(std::move(cancelled.error()));
    // The clean-up of a closed order sends no second cancel for it.
    if (strategy::OrderState* held = s.order_pool.find(id))
        for (strategy::Order& exit : held->exit_orders)
            if (exit.params.client_order_id == client_order_id)
                exit.cancel_sent = true;
    // The books change when the exchange's Cancelled update comes back.
    co_return OrderResponse{s.exchange, exchange_order_id, client_order_id, nullptr};
}

Task<void> ExchangeTrader::withdraw_stop_orders(std::vector<CancelOrderRequest> requests) {
    co_await common::cancel_at_venue(rest_, std::move(requests));
}

// ---------------------------------------------------------------- queries

Task<Result<std::vector<entities::balance::UnifiedBalance>>> ExchangeTrader::get_wallet_balance(
    std::optional<std::vector<std::string>> coins, std::optional<entities::order::ExtraParams> extra_params) const {
    co_return logged(co_await rest_->unified_get_wallet_balance(std::move(coins), std::move(extra_params)));
}

Task<Result<void>> ExchangeTrader::cancel_all_orders(entities::order::CancelAllOrdersRequest request) {
    co_return logged(co_await rest_->unified_cancel_all_orders(std::move(request)));
}

Task<std::expected<OrderResponse, vx_core::domain::exchanges::rest_caller::UnifiedRestClientError>>
ExchangeTrader::create_order(OrderRequest request) {
    const bool is_stop = request.order_type.is_stop();
    const auto follow = [&](const std::string& client_order_id, const std::string& exchange_order_id) {
        // Followed from here, so that a fill the stream misses is asked for after a reconnection.
        progress_->follow(HeldOrder{client_order_id, exchange_order_id, request.currency_pair,
                                    is_stop ? OrderStatus::Untriggered : OrderStatus::Created, 0.0});
    };
    // An order of unknown outcome can only be asked for by a client order id.
    if (!request.client_order_id)
        request.client_order_id = ClientOrderId::construct(state_.bot_id, state_.exchange);
    auto response = co_await rest_->unified_create_order(request);
    if (response) {
        follow(response->client_order_id.value, response->exchange_order_id.value);
        co_return std::move(*response);
    }
    // An order of unknown outcome is asked for by its client order id, never sent again.
    if (request.client_order_id->value.empty() || !outcome_unknown(response.error()))
        co_return response;
    const ClientOrderId client_order_id = *request.client_order_id;
    const std::string reason = to_string(response.error());
    VX_WARN(kLogTarget, "[PLACE_ORDER] The venue's answer to order {} says nothing of it ({}); asking the venue for it",
            client_order_id.value, reason);
    Hearing hearing(progress_, client_order_id.value);
    auto word = co_await ask_venue(rest_, request.currency_pair, client_order_id,
                                   std::chrono::steady_clock::now() + placement_limit_, ask_pause_, hearing);
    if (word.kind == VenueWord::Kind::Holds) {
        follow(client_order_id.value, word.exchange_order_id());
        co_return OrderResponse{state_.exchange, ExchangeOrderId(word.exchange_order_id()), client_order_id, nullptr};
    }
    if (word.kind == VenueWord::Kind::DoesNotHold)
        co_return std::unexpected(vx_core::utils::Error(not_placed(reason, client_order_id)));
    follow(client_order_id.value, std::string());
    co_return std::unexpected(vx_core::utils::Error(fmt::format(
        "The outcome of order {} is unknown: {}; the venue could not be asked for it ({}). It is followed, and asked "
        "for again after a reconnection of the order stream; it is never sent again",
        client_order_id.value, reason, word.why)));
}

Task<Result<std::vector<vx_core::domain::exchanges::rest_caller::UnifiedGetOrder>>> ExchangeTrader::get_open_orders(
    std::optional<entities::CurrencyPair> symbol, std::optional<entities::order::ExtraParams> extra_params) const {
    auto listed = logged(co_await rest_->unified_get_open_orders(symbol, std::move(extra_params)));
    if (!listed || listed->empty())
        co_return listed;
    // The listed orders are followed too; the catch-up asks for each by its
    // pair, which the venue's symbol text names in its trading rules.
    std::optional<vx_core::domain::exchanges::SymbolInfoMap> rules;
    if (!symbol) {
        auto read = co_await rest_->unified_symbol_info(std::nullopt, std::nullopt);
        if (read)
            rules = std::move(*read);
        else
            VX_WARN(kLogTarget, "The listed open orders are not followed after a reconnection: {}",
                    to_string(read.error()));
    }
    for (const auto& order : *listed) {
        std::optional<entities::CurrencyPair> pair = symbol;
        if (!pair && rules && order.symbol)
            if (const auto found = rules->find(*order.symbol); found != rules->end())
                pair = found->second.symbol;
        if (!pair) {
            VX_WARN(kLogTarget, "Open order {} is not followed after a reconnection: its symbol {} is not known",
                    order.exchange_order_id.value, order.symbol.value_or("(none)"));
            continue;
        }
        progress_->follow(HeldOrder{order.client_order_id.value, order.exchange_order_id.value, *pair,
                                    OrderStatus::Created, 0.0});
    }
    co_return listed;
}

Task<Result<std::vector<entities::position::UnifiedPosition>>> ExchangeTrader::get_open_positions(
    std::optional<entities::CurrencyPair> symbol, std::optional<entities::order::ExtraParams> extra_params) const {
    co_return logged(co_await rest_->unified_get_open_positions(std::move(symbol), std::move(extra_params)));
}

trade::Position ExchangeTrader::position() const { return common::position(state_); }

Result<statistics::Performance> ExchangeTrader::performance() const { return common::performance(state_); }

// ---------------------------------------------------------------- streams

Task<Result<void>> ExchangeTrader::open_private_stream() const {
    if (order_stream_->listeners.orders)
        co_return Result<void>();
    using vx_exchanges::client::Client;
    std::optional<Connections> connections;
    auto reconnect = counting_reconnect(connections);
    auto listeners = co_await Client::unified_private_listeners(credential_, std::nullopt, StreamSettings::subscription(),
                                                                std::move(reconnect),
                                                                vx_core::client::ws::models::HeartbeatOptions{}, cache_);
    if (!listeners)
        co_return fail(to_string(listeners.error()));
    // A second call that raced this one keeps the connection it made.
    if (order_stream_->listeners.orders)
        co_return Result<void>();
    // Sessions count once the login and subscriptions of a connection are
    // through; a market whose client does not tell them counts connections.
    if (listeners->sessions)
        connections = std::move(listeners->sessions);
    order_stream_->listeners = std::move(*listeners);
    order_stream_->connections = std::move(connections);
    co_return Result<void>();
}

Task<Result<void>> ExchangeTrader::open_order_stream() const {
    if (order_stream_->open)
        co_return Result<void>();
    if (auto opened = co_await open_private_stream(); !opened)
        co_return logged_failure(fmt::format("Failed creating an order listener: {}", opened.error()));
    // One entry of no restriction: every symbol of the account's market.
    std::vector<vx_core::domain::exchanges::listener::ListenEntry> entries(1);
    auto channel = co_await order_stream_->listeners.orders->listen_unified_orders(std::move(entries));
    if (!channel)
        co_return logged_failure(fmt::format("Failed establishing an order listener channel: {}", channel.error()));
    // A second call that raced this one finds the stream open.
    if (order_stream_->open)
        co_return Result<void>();
    VX_INFO(kLogTarget, "Subscribed to {} ({})'s private order updates", credential_.exchange(),
            credential_.environment());
    auto [stop_tx, stop_rx] = vx_core::sync::oneshot<std::monostate>();
    order_stream_->stop.emplace(std::move(stop_tx));
    order_stream_->open = true;
    // One thing at a time: the branches of the task's `||` share its receivers.
    asio::co_spawn(vx_core::runtime::serial_executor(co_await asio::this_coro::executor),
                   serve_orders(std::move(*channel), order_update_tx_, std::move(stop_rx),
                                std::move(*order_stream_->connections), progress_, rest_, state_.bot_id,
                                state_.symbol_info.symbol),
                   asio::detached);
    co_return Result<void>();
}

Task<Result<OrderUpdateReceiver>> ExchangeTrader::subscribe_order_update() const {
    if (auto opened = co_await open_order_stream(); !opened)
        co_return std::unexpected(std::move(opened.error()));
    co_return co_await subscribe_relayed(order_update_tx_, kOrderUpdateRelay);
}

Task<Result<OpenedTradeReceiver>> ExchangeTrader::subscribe_opened_trades() const {
    co_return co_await subscribe_relayed(opened_trade_tx_, kOpenedTradeRelay);
}

Task<Result<ClosedTradeReceiver>> ExchangeTrader::subscribe_closed_trades() const {
    co_return co_await subscribe_relayed(closed_trade_tx_, kClosedTradeRelay);
}

Task<Result<MarketUpdateReceiver>> ExchangeTrader::subscribe_market_update() const {
    co_return co_await subscribe_relayed(market_update_tx_, kMarketUpdateRelay);
}

Task<Result<PositionReceiver>> ExchangeTrader::subscribe_position_update() const {
    if (auto opened = co_await open_private_stream(); !opened) {
        auto failed = logged_failure(fmt::format("Failed creating a position listener: {}", opened.error()));
        co_return std::unexpected(std::move(failed.error()));
    }
    const auto& listeners = order_stream_->listeners;
    if (!listeners.positions) {
        const std::string why = listeners.no_positions ? to_string(*listeners.no_positions) : std::string();
        auto failed = logged_failure(fmt::format("Failed creating a position listener: {}", why));
        co_return std::unexpected(std::move(failed.error()));
    }
    VX_INFO(kLogTarget, "Subscribed to {} ({})'s private position updates", credential_.exchange(),
            credential_.environment());
    auto channel = co_await listeners.positions->listen_unified_positions();
    if (!channel) {
        auto failed = logged_failure(fmt::format("Failed creating a position listener channel: {}", channel.error()));
        co_return std::unexpected(std::move(failed.error()));
    }
    co_return std::move(*channel);
}

Task<Result<WalletReceiver>> ExchangeTrader::subscribe_wallet_update() const {
    if (auto opened = co_await open_private_stream(); !opened) {
        auto failed = logged_failure(fmt::format("Failed creating a wallet listener: {}", opened.error()));
        co_return std::unexpected(std::move(failed.error()));
    }
    const auto& listeners = order_stream_->listeners;
    if (!listeners.wallet) {
        const std::string why = listeners.no_wallet ? to_string(*listeners.no_wallet) : std::string();
        auto failed = logged_failure(fmt::format("Failed creating a wallet listener: {}", why));
        co_return std::unexpected(std::move(failed.error()));
    }
    auto channel = co_await listeners.wallet->listen_unified_wallet();
    if (!channel) {
        auto failed = logged_failure(fmt::format("Failed creating a wallet listener channel: {}", channel.error()));
        co_return std::unexpected(std::move(failed.error()));
    }
    VX_INFO(kLogTarget, "Subscribed to {} ({})'s private wallet updates", credential_.exchange(),
            credential_.environment());
    co_return std::move(*channel);
}

} // namespace zorvane::trader::exchange_trader
