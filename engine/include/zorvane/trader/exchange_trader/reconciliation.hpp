#pragma once

// What an order stream missed while it was down, from the venue's REST
// answers about the orders the trader held open: the updates that take each
// order from where its updates left it to where the venue says it is, in the
// order the stream would have told them. Pure: the trader asks the venue and
// applies the result.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "zorvane/trader/exchange_trader/order_progress.hpp"

namespace zorvane::trader::exchange_trader {

// The venue's present state of one held order; none when the venue does not
// know the order; the failure's text when it could not be asked.
using OrderAnswer =
    std::expected<std::optional<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate>, std::string>;

struct Unreconciled {
    std::string order_id; // the client order id, else the exchange's
    std::string reason;
};

struct Reconciliation {
    std::vector<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate> updates;
    std::vector<Unreconciled> unreconciled;
};

// `answers[i]` is the venue's answer about `held[i]`. An order the venue
// shows where its updates left it gives nothing. One that moved on gives its
// missed steps: a stop that traded is Triggered first; an order cancelled
// after fills the stream has not told is PartiallyFilled to that quantity
// first, then Cancelled; otherwise the venue's state itself. An answer that
// is missing, failed, or behind what the updates told is unreconciled.
Reconciliation reconcile(std::span<const HeldOrder> held, std::span<const OrderAnswer> answers);

// The steps the stream would have told of an order given up as not placed
// (the venue had twice not known it) that the venue, asked after a
// reconnection, holds after all in the state `venue`: a stop's wait first
// (`stop`), then as `reconcile` steps an order on from there. None for one
// that ended with nothing filled: it changes nothing in the books.
std::vector<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate> given_up_steps(
    const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& venue, bool stop);

} // namespace zorvane::trader::exchange_trader
