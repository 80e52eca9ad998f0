#pragma once

// The order pool's state machine: every order update that passed
// verify_order_update advances one strategy order (entry created, filled in
// pieces, exits created, position closed in pieces), books the fee and margin
// of new orders, and records and publishes the trades the fills make.

#include <string_view>

#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "zorvane/error.hpp"
#include "zorvane/trader/trader.hpp"
#include "zorvane/trader/trader_state.hpp"

namespace zorvane::trader::common {

inline constexpr std::string_view kLogTarget = "zorvane::trader::common";

// An end that leaves part of the order untraded: cancelled (with or without
// fills before), rejected, or deactivated. What it filled is booked; the
// rest of what it reserved goes back.
bool ends_unfilled(vx_core::domain::exchanges::entities::order::OrderStatus status) noexcept;

// Within what a strategy order's position counts as closed: half a quantity
// step (quantity_tolerance), as for any two quantities; but where the venue
// took the entry's fee from the coins bought, what is held is no multiple of
// the step, and what a close leaves below one step is dust the account still
// holds: only float noise is forgiven then, and the books keep the dust open.
double closing_tolerance(const vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo& info,
                         const strategy::OrderState& order, double quantity);

// Unknown client order ids and updates for orders the pool has not seen
// created are logged and accepted without change. Invalid (state, status)
// pairs are refused with "[HANDLE_ORDER_POOL_UPDATE] Invalid order update: {}"
// and change nothing. A trade send that finds no receiver is ignored.
Result<void> handle_order_pool_update(TraderState& state,
                                      vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update,
                                      OpenedTradeSender& opened_trade_tx, ClosedTradeSender& closed_trade_tx);

} // namespace zorvane::trader::common
