/*
 * Works out which updates were missed by comparing held orders with the venue's current reports.
 * `reconcile` pairs the two lists by index and gives each order either nothing, the missing
 * updates in order, or an entry with the reason it could not be matched up. `given_up_steps` has
 * no held state to start from and builds an order's story from its beginning. Both rely on
 * `missed_steps` for the steps between two states.
 */
#include "zorvane/trader/exchange_trader/reconciliation.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vx_core/utils/float_text.hpp"

namespace zorvane::trader::exchange_trader {

namespace {

using vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate;
using vx_core::domain::exchanges::entities::order::OrderStatus;
using vx_core::utils::display_float;

// The difference must exceed the tolerance: 5.0000000001 against 5 differs by 1e-10, under the
// limit of about 5e-9, and is not more.
bool more_filled(double venue, double told) { return venue - told > 1e-9 * std::max({1.0, venue, told}); }

UnifiedOrderUpdate step(const UnifiedOrderUpdate& venue, OrderStatus status) {
    UnifiedOrderUpdate out = venue;
    out.status = status;
    return out;
}

// The missed steps of an order from `last` to the venue's `venue`, its
// state and fill moved on.
void missed_steps(OrderStatus last, const UnifiedOrderUpdate& venue, bool filled_more,
                  std::vector<UnifiedOrderUpdate>& out) {
    // A stop that traded was triggered first.
    if (last == OrderStatus::Untriggered && status_rank(venue.status).value_or(0) >= 1 &&
        venue.status != OrderStatus::Triggered && (filled_more || venue.status == OrderStatus::Created))
        out.push_back(step(venue, OrderStatus::Triggered));
    // With 1 told and a venue report of Cancelled with 3 of 5 filled, this adds a PartiallyFilled
    // of 3 with 2 remaining before the cancel.
    if (venue.status == OrderStatus::Cancelled && filled_more)
        out.push_back(fill_before_cancel(venue));
    out.push_back(venue);
}

} // namespace

Reconciliation reconcile(std::span<const HeldOrder> held, std::span<const OrderAnswer> answers) {
    Reconciliation out;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const HeldOrder& order = held[i];
        const std::string& id = order.client_order_id.empty() ? order.exchange_order_id : order.client_order_id;
        const auto unreconciled = [&](std::string reason) { out.unreconciled.push_back({id, std::move(reason)}); };
        if (i >= answers.size()) {
            unreconciled("no answer from the venue");
            continue;
        }
        const OrderAnswer& answer = answers[i];
        if (!answer) {
            unreconciled(answer.error());
            continue;
        }
        if (!*answer) {
            unreconciled("the venue does not know the order");
            continue;
        }
        const UnifiedOrderUpdate& venue = **answer;
        const auto rank = status_rank(venue.status);
        const int last = status_rank(order.status).value_or(0);
        if (!rank) {
            unreconciled(fmt::format("the venue reports it {}", debug_string(venue.status)));
            continue;
        }
        const bool filled_more = more_filled(venue.filled_size, order.filled);
        // A report behind what was told is not turned into updates, since that would move the
        // order backwards; it is handed back with both states in the reason.
        if (*rank < last || more_filled(order.filled, venue.filled_size)) {
            unreconciled(fmt::format("the venue reports it {} with {} filled, behind the {} with {} filled told "
                                     "before",
                                     debug_string(venue.status), display_float(venue.filled_size),
                                     debug_string(order.status), display_float(order.filled)));
            continue;
        }
        if (*rank == last && !filled_more && venue.status == order.status)
            continue; // nothing missed
        missed_steps(order.status, venue, filled_more, out.updates);
    }
    return out;
}

// Gives nothing for a status without a rank or for an order that ended unfilled. A stop reported
// Filled with 4 of 4 yields three steps: Untriggered with 0 filled and 4 remaining, Triggered,
// then Filled.
std::vector<UnifiedOrderUpdate> given_up_steps(const UnifiedOrderUpdate& venue, bool stop) {
    std::vector<UnifiedOrderUpdate> out;
    const auto rank = status_rank(venue.status);
    const bool filled = more_filled(venue.filled_size, 0.0);
    if (!rank || (*rank >= OrderProgress::kEnded && !filled))
        return out;
    if (stop) {
        UnifiedOrderUpdate waiting = step(venue, OrderStatus::Untriggered);
        waiting.filled_size = 0.0;
        waiting.remain_size = venue.size;
        out.push_back(std::move(waiting));
        if (venue.status == OrderStatus::Untriggered)
            return out;
    }
    missed_steps(stop ? OrderStatus::Untriggered : OrderStatus::Created, venue, filled, out);
    return out;
}

} // namespace zorvane::trader::exchange_trader
