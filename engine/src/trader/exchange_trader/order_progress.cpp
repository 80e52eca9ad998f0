/*
 * Decides which order updates are news, so that repeats and steps backwards are dropped. Each
 * order is held once in `orders_`, under its client id or its exchange id, and `find` moves it
 * when the preferred id turns up later. `status_rank` orders the statuses, and `admit` compares an
 * update with the held order before writing it in. `advance` builds on `admit` and can split an
 * ending into a fill and an end. Ended orders are queued in `ends_`, so that late pushes are still
 * recognised.
 */
#include "zorvane/trader/exchange_trader/order_progress.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vx_core/domain/exchanges/entities/order/order_id.hpp"
#include "vx_core/log/log.hpp"
#include "zorvane/trader/common/order_pool.hpp"
#include "zorvane/trader/exchange_trader/exchange_trader.hpp"

namespace zorvane::trader::exchange_trader {

namespace {

using vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate;
using vx_core::domain::exchanges::entities::order::OrderStatus;

// Quantities are venue decimals read into doubles: equal within a hair.
bool same_quantity(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)}); }

} // namespace

// `admit` refuses a drop in rank: Active (1) after PartiallyFilled (2) is a step back. Statuses
// that share a rank may follow each other, as Created and Active do. An empty result marks a
// status that says nothing of how far the order has come.
std::optional<int> status_rank(OrderStatus status) noexcept {
    switch (status) {
    case OrderStatus::Untriggered:
        return 0;
    case OrderStatus::Created:
    case OrderStatus::Triggered:
    case OrderStatus::Active:
        return 1;
    case OrderStatus::PartiallyFilled:
        return 2;
    case OrderStatus::Filled:
    case OrderStatus::Cancelled:
    case OrderStatus::PartiallyFilledCancelled:
    case OrderStatus::Rejected:
    case OrderStatus::Deactivated:
        return OrderProgress::kEnded;
    case OrderStatus::Updated:
    case OrderStatus::CancelRejected:
    case OrderStatus::ReplaceRejected:
    case OrderStatus::UselessStatus:
        break;
    }
    return std::nullopt;
}

// A cancel of 10 with 4 filled becomes a PartiallyFilled of 4 with 6 remaining.
UnifiedOrderUpdate fill_before_cancel(const UnifiedOrderUpdate& cancelled) {
    UnifiedOrderUpdate fill = cancelled;
    fill.status = OrderStatus::PartiallyFilled;
    fill.remain_size = std::max(0.0, cancelled.size - cancelled.filled_size);
    return fill;
}

UnifiedOrderUpdate as_told_to_strategy(UnifiedOrderUpdate update) {
    if (update.status == OrderStatus::Cancelled && update.filled_size > 0.0 && !same_quantity(update.filled_size, 0.0))
        update.status = OrderStatus::PartiallyFilledCancelled;
    return update;
}

// Picks the id an order is stored under. The client id serves if it is the only one or verifies
// against `bot_id_`; otherwise the exchange's id does. Without a `bot_id_`, an order with both ids
// goes under the exchange's.
bool OrderProgress::keyed_by_client(const std::string& client_order_id,
                                    const std::string& exchange_order_id) const {
    if (client_order_id.empty())
        return false;
    if (exchange_order_id.empty())
        return true;
    using vx_core::domain::exchanges::entities::order::ClientOrderId;
    return bot_id_ && ClientOrderId::verify_bot_id(client_order_id, *bot_id_);
}

// This lookup can change the map: an open order found under its other id gets the missing id
// filled in and moves to `key`. So `key` must be the one that `keyed_by_client` chooses for the
// same two ids.
std::unordered_map<std::string, HeldOrder>::iterator OrderProgress::find(const std::string& key,
                                                                         const std::string& client_order_id,
                                                                         const std::string& exchange_order_id) {
    auto found = orders_.find(key);
    if (found != orders_.end())
        return found;
    const bool by_client = keyed_by_client(client_order_id, exchange_order_id);
    const std::string& other = by_client ? exchange_order_id : client_order_id;
    if (other.empty())
        return orders_.end();
    const auto before = orders_.find(other);
    if (before == orders_.end())
        return orders_.end();
    // Only an open order told without this id is taken for the same one: an
    // ended one's text may be shared by any later order not of ours.
    HeldOrder& held = before->second;
    std::string& missing = by_client ? held.client_order_id : held.exchange_order_id;
    if (!missing.empty() || status_rank(held.status).value_or(0) >= kEnded)
        return orders_.end();
    missing = by_client ? client_order_id : exchange_order_id;
    // Moving the node keeps the HeldOrder itself in place, so references to it stay valid. `ends_`
    // needs no change, because an ended order has been turned away above.
    auto node = orders_.extract(before);
    node.key() = key;
    return orders_.insert(std::move(node)).position;
}

void OrderProgress::accepted(HeldOrder order) {
    std::string key = key_of(order);
    // An update may have come first: what it told stays.
    if (find(key, order.client_order_id, order.exchange_order_id) == orders_.end())
        orders_.emplace(std::move(key), std::move(order));
}

bool OrderProgress::admit(const UnifiedOrderUpdate& u) { return admit(u, false); }

// An unknown order is recorded from its first ranked update; a held one is measured by rank first
// and by filled size second. A refused update leaves the held status and fill as they were.
// `answer` marks an update that came as the venue's reply rather than over the stream.
bool OrderProgress::admit(const UnifiedOrderUpdate& u, bool answer) {
    const std::string& key = key_of(u.client_order_id, u.exchange_order_id);
    const auto rank = status_rank(u.status);
    auto found = find(key, u.client_order_id, u.exchange_order_id);
    if (found == orders_.end()) {
        if (rank) {
            orders_.emplace(key, HeldOrder{u.client_order_id, u.exchange_order_id, u.symbol, u.status,
                                           u.filled_size, true, answer});
            if (*rank >= kEnded)
                ended(key);
        }
        return true;
    }
    HeldOrder& held = found->second;
    const int last = status_rank(held.status).value_or(0);
    const auto refuse = [&](std::string_view why) {
        VX_DEBUG(kLogTarget,
                 "[ORDER_UPDATE] Dropped the {} update of order {}, exchange id {} ({}): {} after {} with {} filled",
                 debug_string(u.status), u.client_order_id, u.exchange_order_id, why, debug_string(u.status),
                 debug_string(held.status), held.filled);
        return false;
    };
    // Stands before the test for a missing rank, so a CancelRejected that arrives after the end is
    // dropped as well.
    if (last >= kEnded)
        return refuse("the order has ended");
    if (!rank)
        return true; // tells nothing about the order's progress
    if (*rank < last)
        return refuse("a step back");
    if (u.filled_size < held.filled && !same_quantity(u.filled_size, held.filled))
        return refuse("less filled than told before");
    if (*rank == last && *rank >= 2 && u.status == held.status && same_quantity(u.filled_size, held.filled))
        return refuse("told before");
    // The venue's answer told it so already: the stream's push of the same
    // state comes after (a resting or waiting order's too).
    const bool answered = std::exchange(held.answered, false);
    // The mark is used up by the first update that gets this far, whether or not it matches, so it
    // silences at most one push.
    if (!answer && answered && u.status == held.status && same_quantity(u.filled_size, held.filled))
        return refuse("told by the venue's answer");
    held.answered = answer;
    held.status = u.status;
    held.filled = std::max(held.filled, u.filled_size);
    held.told = true;
    if (held.exchange_order_id.empty())
        held.exchange_order_id = u.exchange_order_id;
    if (held.client_order_id.empty())
        held.client_order_id = u.client_order_id;
    if (*rank >= kEnded)
        ended(key); // last: it may forget other orders, not this one
    return true;
}

// Returns false if the answer adds nothing to what was told. Otherwise `admit` sets the answer
// mark, so that the stream's copy of the same state is dropped when it follows.
bool OrderProgress::admit_answer(const UnifiedOrderUpdate& u) {
    const auto found = find(key_of(u.client_order_id, u.exchange_order_id), u.client_order_id, u.exchange_order_id);
    if (found != orders_.end() && found->second.told && found->second.status == u.status &&
        same_quantity(u.filled_size, found->second.filled))
        return false;
    return admit(u, true);
}

std::optional<HeldOrder> OrderProgress::told(const std::string& client_order_id) const {
    if (client_order_id.empty())
        return std::nullopt;
    auto found = orders_.find(client_order_id);
    // An order of a client id not of ours is known by the exchange's id.
    if (found == orders_.end())
        found = std::find_if(orders_.begin(), orders_.end(),
                             [&](const auto& held) { return held.second.client_order_id == client_order_id; });
    if (found == orders_.end() || !found->second.told || found->second.client_order_id != client_order_id)
        return std::nullopt;
    return found->second;
}

void OrderProgress::reopen(const std::string& key) {
    orders_.erase(key);
    // Its end is forgotten too: it must not take a later order of that key with it.
    std::erase_if(ends_, [&](const End& end) { return end.key == key; });
}

// Makes room before queueing: with `keep_ended_` at 3 and three queued, the oldest leaves and the
// new one makes three again. Ages are looked at only here, so an old end stays until another order
// ends.
void OrderProgress::ended(const std::string& key) {
    const auto now = clock_();
    while (!ends_.empty() && (ends_.size() >= keep_ended_ || now - ends_.front().at >= keep_ended_for_)) {
        orders_.erase(ends_.front().key);
        ends_.pop_front();
    }
    if (keep_ended_ == 0) {
        orders_.erase(key);
        return;
    }
    ends_.push_back(End{key, now});
}

// Gives none, one or two steps. If 2 were told and an unfilled ending arrives with 5 of 10 filled,
// a PartiallyFilled of 5 with 5 remaining goes first and the ending second. Admitting the fill
// raises the held figure to 5, which the ending then matches.
OrderProgress::Steps OrderProgress::advance(UnifiedOrderUpdate u) {
    Steps out;
    if (common::ends_unfilled(u.status)) {
        const auto found = find(key_of(u.client_order_id, u.exchange_order_id), u.client_order_id, u.exchange_order_id);
        const double told = found == orders_.end() ? 0.0 : found->second.filled;
        if (u.filled_size > told && !same_quantity(u.filled_size, told)) {
            UnifiedOrderUpdate fill = fill_before_cancel(u);
            if (admit(fill))
                out.push_back(std::move(fill));
        }
    }
    if (admit(u))
        out.push_back(std::move(u));
    return out;
}

} // namespace zorvane::trader::exchange_trader
