#pragma once

// How far each order of the account has come, as its updates told: a status
// only moves forward (New, then fills, then an end), and the filled quantity
// only grows. The exchange trader puts every update through one of these
// before its books and its subscribers see it, so that a stale push arriving
// late (New after Filled) or the same fill told twice (the stream's and the
// reconciliation's) changes nothing.
//
// An ended order is kept only so that such a late push finds it: the most
// recent ended orders are, for a while (a bounded number, for at most an
// hour), and older ones are forgotten, so that a long run on a busy account
// (every bot's orders go through here) does not grow without end.
//
// An order is known by its client order id only when that id is the bot's
// own (it carries the bot's stamp): such an update may come before the
// placement's answer names the exchange's id. Any other order is known by
// the exchange's id, since a venue may give every order not placed with an
// id of ours one shared text (Gate.io's "web", "app", "api" or "-").

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <boost/container/static_vector.hpp>
#include <boost/uuid/uuid.hpp>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"

namespace zorvane::trader::exchange_trader {

// The place of a status in an order's life: waiting for its trigger 0,
// resting (New, Triggered, Active) 1, partly filled 2, ended 3; statuses that
// say nothing about the order's progress (Updated, CancelRejected, ...) have
// none.
std::optional<int> status_rank(vx_core::domain::exchanges::entities::order::OrderStatus status) noexcept;

// The fill an order's end tells, as the update the stream would have told
// it in: PartiallyFilled to the ended order's filled quantity, the rest
// remaining.
vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate fill_before_cancel(
    const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& cancelled);

// Some venues end a partly filled order as plain Cancelled, others as
// PartiallyFilledCancelled; the strategy is told the latter from every venue
// (and from the simulated trader), so that one status has one meaning.
vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate as_told_to_strategy(
    vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update);

// One order as far as its updates went.
struct HeldOrder {
    std::string client_order_id;
    std::string exchange_order_id;
    vx_core::domain::exchanges::entities::CurrencyPair symbol;
    vx_core::domain::exchanges::entities::order::OrderStatus status =
        vx_core::domain::exchanges::entities::order::OrderStatus::Created;
    double filled = 0.0;
    // Whether an update of it was admitted, rather than only its acceptance.
    bool told = false;
    // Whether what it was last told in came from the venue's answer to a
    // question about it: the stream's own telling of the same is no news.
    bool answered = false;
};

class OrderProgress {
public:
    using Clock = std::chrono::steady_clock::time_point (*)();

    static constexpr std::size_t kKeepEnded = 100'000;
    static constexpr std::chrono::steady_clock::duration kKeepEndedFor = std::chrono::hours(1);

    // Without a bot, no client order id is the bot's own.
    explicit OrderProgress(std::size_t keep_ended = kKeepEnded,
                           std::chrono::steady_clock::duration keep_ended_for = kKeepEndedFor,
                           Clock clock = &std::chrono::steady_clock::now)
        : keep_ended_(keep_ended), keep_ended_for_(keep_ended_for), clock_(clock) {}
    explicit OrderProgress(const boost::uuids::uuid& bot_id, std::size_t keep_ended = kKeepEnded,
                           std::chrono::steady_clock::duration keep_ended_for = kKeepEndedFor,
                           Clock clock = &std::chrono::steady_clock::now)
        : bot_id_(bot_id), keep_ended_(keep_ended), keep_ended_for_(keep_ended_for), clock_(clock) {}

    // Whether the order is known by its client order id: the id is the
    // bot's own, or the order has no exchange id to be known by.
    bool keyed_by_client(const std::string& client_order_id, const std::string& exchange_order_id) const;
    // The id the order is known by.
    const std::string& key_of(const std::string& client_order_id, const std::string& exchange_order_id) const {
        return keyed_by_client(client_order_id, exchange_order_id) ? client_order_id : exchange_order_id;
    }
    const std::string& key_of(const HeldOrder& order) const {
        return key_of(order.client_order_id, order.exchange_order_id);
    }

    // An order the exchange accepted: its progress starts at `status`
    // (Created, or Untriggered for a stop), so the stream's later New for it
    // is no step back, while a fill told before that New is kept.
    void accepted(HeldOrder order);

    // Whether the update moves its order forward (or tells it for the first
    // time); it is then recorded. A step back, a fill smaller than one
    // already told, the same fill again, and anything after the order ended
    // are refused.
    bool admit(const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& update);
    // The same for an order's state the venue gave when asked: one the order
    // was told in already (its status, its fill) is no news, where the
    // stream's New after the placement's acceptance is.
    bool admit_answer(const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& update);

    // The order of this client order id as its updates told it, when one was
    // admitted (not only its acceptance): the venue's word that it holds it.
    std::optional<HeldOrder> told(const std::string& client_order_id) const;
    // Forgets an order, by the id it is known by, that the trader ended
    // itself (the venue twice did not know it), so that the venue's later
    // word of it is news, not a step back.
    void reopen(const std::string& key);

    // The updates that take the order to `update`, each admitted: none when
    // it is refused, else the update itself, after its fill_before_cancel
    // where an end short of a whole fill (cancelled, cancelled after a
    // partial fill, rejected, deactivated) tells fills that no update told
    // before (the fill's own update lost), so that the fill is booked before
    // the rest is given back.
    // Taken by value: an admitted update moves on without a copy. At most
    // two, held in place: no allocation per update.
    using Steps = boost::container::static_vector<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate, 2>;
    Steps advance(vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update);

    // The orders that have not ended and that pass `mine` (called with the
    // order's client order id, or with the whole held order).
    template <typename Mine>
    std::vector<HeldOrder> open_orders(Mine&& mine) const {
        std::vector<HeldOrder> out;
        for (const auto& [key, order] : orders_) {
            if (status_rank(order.status).value_or(0) >= kEnded)
                continue;
            bool taken = false;
            if constexpr (std::is_invocable_r_v<bool, Mine&, const HeldOrder&>)
                taken = mine(order);
            else
                taken = mine(order.client_order_id);
            if (taken)
                out.push_back(order);
        }
        return out;
    }

    static constexpr int kEnded = 3;

    // Orders held now, ended or not.
    std::size_t size() const noexcept { return orders_.size(); }

private:
    // `key`'s order has just ended: remembered among the recent ends, and the
    // ends past their keeping forgotten.
    void ended(const std::string& key);
    bool admit(const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& update, bool answer);
    // The held order of the update, found by the id it is known by, or,
    // when an earlier update told it under its other id alone (no exchange
    // id yet, or no client id), filed anew under this one; end() when none.
    std::unordered_map<std::string, HeldOrder>::iterator find(const std::string& key,
                                                              const std::string& client_order_id,
                                                              const std::string& exchange_order_id);

    struct End {
        std::string key;
        std::chrono::steady_clock::time_point at;
    };

    std::optional<boost::uuids::uuid> bot_id_;
    std::unordered_map<std::string, HeldOrder> orders_;
    std::deque<End> ends_; // oldest first
    std::size_t keep_ended_;
    std::chrono::steady_clock::duration keep_ended_for_;
    Clock clock_;
};

} // namespace zorvane::trader::exchange_trader
