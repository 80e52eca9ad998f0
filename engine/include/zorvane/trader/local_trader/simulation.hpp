#pragma once

// The rules of the simulated market: when a resting order trades, at which
// price and for how much, when a stop triggers, and how the balances move on
// a closing fill. Pure functions of the trader state and the market data, so
// that each rule can be checked on its own.
//
//   order       trades when                                   at
//   Market      every pass                                    its own price (fixed when placed)
//   Limit buy   candle: low <= limit, in a later candle       the lower of limit and open
//               trades: a trade at or below the limit         the limit
//   Limit sell  candle: high >= limit, in a later candle      the higher of limit and open
//               trades: a trade at or above the limit         the limit
//   Stop        trigger reached (below); then as Market/Limit stop-market: trigger (or the open when the
//                                                             candle gapped past it), moved by the slippage
//
// A stop under a strategy order that holds nothing yet is a stop entry: it
// triggers by its own direction and, once triggered, is an entry like any
// other (margin and fee booked at the price it trades at, a position opened
// as it fills).
//
// A pass fills at most the traded volume (the candle's, or the last trade's).

#include <optional>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/order/order_id.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "zorvane/error.hpp"
#include "zorvane/strategy/order_state.hpp"
#include "zorvane/trader/market/market_data.hpp"
#include "zorvane/trader/trader.hpp"
#include "zorvane/trader/trader_state.hpp"

namespace zorvane::trader::local_trader {

// One order an execution pass may fill.
struct PendingOrder {
    vx_core::domain::exchanges::entities::order::OrderRequest request;
    vx_core::utils::time::UtcDateTime created_at{};
    std::string id;               // strategy order id
    double filled_quantity = 0.0; // already traded
};

// The update announcing or ending an order, with the fields every simulated
// update takes from its request.
vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update_from(
    const vx_core::domain::exchanges::entities::order::OrderRequest& request, const TraderState& state);

std::string debug_string(const PendingOrder& order);
std::string debug_string(const std::vector<PendingOrder>& orders);

struct Execution {
    double price = 0.0;
    double volume = 0.0; // traded volume available to this order in this pass
};

// Whether the order trades against the market now, and how.
std::optional<Execution> executable(const vx_core::domain::exchanges::entities::order::OrderRequest& request,
                                    vx_core::utils::time::UtcDateTime created_at, const market::MarketData& market);

// A stop above its order price triggers on a rise to its trigger, one below
// on a fall; with equal prices, on a candle whose range holds the trigger, or
// at once without a candle. A candle that opens past the trigger triggers it.
bool stop_triggered(const StopKey& key, const market::MarketData& market);

// The price a triggered stop-market fills from, before slippage: the trigger,
// or the candle's open when the candle opened past the trigger.
double stop_fill_base(const StopKey& key, const market::MarketData& market);

// A stop entry's trigger: an Up stop on a rise to its trigger (a candle's
// high), a Down stop on a fall to it (a candle's low).
bool entry_stop_triggered(const vx_core::domain::exchanges::entities::order::OrderRequest& request, double trigger,
                          const market::MarketData& market);

// The price a triggered stop-market entry fills from, before slippage: the
// trigger, or the candle's open when the candle opened past it.
double entry_stop_fill_base(const vx_core::domain::exchanges::entities::order::OrderRequest& request, double trigger,
                            const market::MarketData& market);

// The slippage in percent, signed for the side: positive for buys.
double signed_slippage(const TraderState& state, vx_core::domain::exchanges::entities::order::OrderSide side);

// Entries of unfilled or partly filled entries, and the Market and Limit
// exits of positions being closed that have not filled yet, in pool order. With executable_only, the orders the
// current market cannot fill are left out.
std::vector<PendingOrder> collect_pending_orders(const TraderState& state, bool executable_only);

// Converts every triggered stop order into a market or limit order, records it
// in the pool with a Created update (published), and appends it to `pending`.
// Exit stops of strategy orders whose position is not open yet stay in the
// book. A triggered stop entry the equity no longer covers is rejected
// (published as Rejected) and forgotten.
Result<void> trigger_stop_orders(TraderState& state, OrderUpdateSender& order_update_tx,
                                 OpenedTradeSender& opened_trade_tx, ClosedTradeSender& closed_trade_tx,
                                 std::vector<PendingOrder>& pending);

// Books one closing fill: its realised profit on the wallet and available
// balances, and the margin reserved for the closed part back on the available
// balance: exactly the entry's reservation in proportion, so that a flat
// position leaves available and wallet balance equal. The exit's fee was
// taken when the exit was created.
Result<void> book_exit_fill(TraderState& state, const strategy::OrderState& order, double fill, double price,
                            double fees);

// Settles the fee of one fill at the price it filled at: the difference from
// what `order` reserved for that part (at its limit, or the last price for a
// market order) goes back to, or is taken from, both balances.
void rebase_fill_fee(TraderState& state, const strategy::Order& order, double fill, double price, double rate);

// The quantity of the position still open: opened minus closed.
double open_quantity(const strategy::OrderState& order);

// The quantity one exit order has filled: its own pieces among the closed trades.
double filled_by(const strategy::OrderState& order,
                 const vx_core::domain::exchanges::entities::order::ClientOrderId& client_order_id);

// Gives back the fee reserved for the unfilled part of every exit of the
// finished strategy orders that the clean-up is about to withdraw.
void release_withdrawn_exits(TraderState& state);

// Takes a waiting stop order out of the book; its request and the key it
// waited under (its trigger), if it was there.
struct TakenStop {
    StopKey key;
    vx_core::domain::exchanges::entities::order::OrderRequest request;
};
std::optional<TakenStop> take_stop_order(
    TraderState& state, const vx_core::domain::exchanges::entities::order::ClientOrderId& client_order_id);

// Forgets a strategy order entirely: pool entry, register entries, stop
// orders, and the current entry when it is this one.
void remove_strategy_order(TraderState& state, const std::string& id);

// The books of one cancelled order of strategy order `id`: a waiting stop
// leaves the stop book (a stop market's request then carries its trigger as
// its price), a triggered stop exit the pool holds leaves both as an exit
// does; an entry that has not traded leaves the pool with its
// reserved margin and fee given back; a partly filled entry keeps its filled
// part as the position; an exit gives back the fee of its unfilled part.
// Returns the cancelled order's request as it was placed and what of it had
// filled. An order that has already filled fails with "Order with {} has
// already been filled" (`order_id`'s debug text in the placeholder, made only
// then) and changes nothing.
struct Withdrawn {
    vx_core::domain::exchanges::entities::order::OrderRequest request;
    double filled = 0.0;
};
Result<Withdrawn> withdraw_cancelled(
    TraderState& state, const vx_core::domain::exchanges::entities::order::ClientOrderId& client_order_id,
    const std::string& id, const vx_core::domain::exchanges::entities::order::OrderId& order_id);

} // namespace zorvane::trader::local_trader
