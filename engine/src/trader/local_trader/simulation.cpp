/*
 * Simulates how an exchange treats orders, judged against the current candle or, without one, the
 * last price. Stop orders wait in a stop book until trigger_stop_orders turns them into market or
 * limit orders, hands them to the order pool and adds them to the pending list;
 * collect_pending_orders builds such a list from the pool itself. The remaining functions settle
 * money when orders fill or are withdrawn. They all work on one TraderState, whose pool, order
 * metadata, stop book and current entry order refer to a strategy order by the same id. Balances
 * change in place in the last entry of each balance list, so those lists must not be empty.
 */
#include "zorvane/trader/local_trader/simulation.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"
#include "zorvane/trader/common/order_pool.hpp"
#include "zorvane/trader/common/quantity.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"
#include "zorvane/trader/trade/condense.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::trader::local_trader {

namespace {

namespace entities = vx_core::domain::exchanges::entities;
using entities::market::UnifiedOrderUpdate;
using entities::order::ClientOrderId;
using entities::order::OrderRequest;
using entities::order::OrderSide;
using entities::order::OrderStatus;
using entities::order::OrderType;
using vx_core::utils::display_float;
using vx_core::utils::time::UtcDateTime;
using Kind = strategy::OrderState::Kind;

bool is_market_or_limit(const OrderRequest& request) {
    const auto kind = request.order_type.kind();
    return kind == OrderType::Kind::Market || kind == OrderType::Kind::Limit;
}

// The fee goes back to both balances, the margin only to the available one, because reserved
// margin never leaves the wallet. With a fee of 2 and a margin of 100 the wallet gains 2 and the
// available balance 102.
void refund(TraderState& s, double fee, double margin) {
    s.wallet_balances.back().value += fee;
    s.available_balances.back().value += fee + margin;
}

// A failed sum and an order without closed trades both come out as 0. Code that must tell them
// apart, such as book_exit_fill, calls trade::closed_quantity directly.
double closed_so_far(const strategy::OrderState& order) {
    const auto closed = trade::closed_quantity(order.closed_trades);
    return closed && *closed ? **closed : 0.0;
}

double opened_so_far(const strategy::OrderState& order) {
    const auto opened = trade::summarize_opened_trades(order.opened_trades);
    return opened && *opened ? (*opened)->quantity : 0.0;
}

} // namespace

// The floor at zero keeps rounding in the two sums from yielding a negative position: 1.0 opened
// and 1.0000001 closed gives 0.
double open_quantity(const strategy::OrderState& order) {
    return std::max(0.0, opened_so_far(order) - closed_so_far(order));
}

// Several exits can close one position, so only the closed trades carrying this client order id
// count. An id with no trades gives 0.
double filled_by(const strategy::OrderState& order, const ClientOrderId& client_order_id) {
    double filled = 0.0;
    for (const auto& trade : order.closed_trades)
        if (trade.client_order_id == client_order_id)
            filled += trade.quantity;
    return filled;
}

// Copies only what the request and state know. Size, price, status, times and the exchange order
// id keep their defaults until the caller sets them, as stop_update does. A missing client order
// id becomes an empty string.
UnifiedOrderUpdate update_from(const OrderRequest& request, const TraderState& s) {
    UnifiedOrderUpdate u;
    u.symbol = request.currency_pair;
    u.order_type = request.order_type;
    u.side = request.side;
    u.time_in_force = request.time_in_force;
    u.client_order_id = request.client_order_id ? request.client_order_id->value : std::string();
    u.exchange = s.exchange;
    u.is_reduce_only = request.reduce_only;
    u.is_hedge_mode = request.hedge_mode;
    return u;
}

std::string debug_string(const PendingOrder& o) {
    return fmt::format("PendingOrder {{ request: {}, created_at: {}, id: {}, filled_quantity: {} }}",
                       entities::order::debug_string(o.request), vx_core::utils::debug_text(o.created_at),
                       vx_core::utils::debug_text(o.id), vx_core::utils::debug_text(o.filled_quantity));
}

std::string debug_string(const std::vector<PendingOrder>& orders) { return vx_core::utils::debug_text(orders); }

// Returns the price an order would trade at together with the market volume, or nothing if it
// cannot trade now. Stop types fall to the default branch: they must first be converted by
// trigger_stop_orders.
std::optional<Execution> executable(const OrderRequest& request, UtcDateTime created_at,
                                    const market::MarketData& market) {
    switch (request.order_type.kind()) {
    case OrderType::Kind::Market:
        // A market order trades at the price in its own request, not at the last price, so whoever
        // creates it must already have put the slipped price there. Its age is not checked either.
        return Execution{request.price, market.last_volume};
    case OrderType::Kind::Limit: {
        const double limit = request.price;
        const bool buy = request.side == OrderSide::Buy;
        if (const auto& candle = market.candle) {
            // Only a candle after the order's own can fill it.
            if (!(market.current_time > created_at))
                return std::nullopt;
            // A candle that opened past the limit fills at its open, the better price.
            if (buy && candle->low <= limit)
                return Execution{std::min(limit, candle->open), candle->volume};
            // The sell case mirrors the buy. A sell limit at 100 with open 103 and high 104 fills
            // at 103; with open 97 and high 101 it fills at 100. A buy limit at 100 with open 98
            // fills at 98, and with open 102 and low 99 at 100.
            if (!buy && candle->high >= limit)
                return Execution{std::max(limit, candle->open), candle->volume};
            return std::nullopt;
        }
        // With no candle there is no open to improve on, so the fill is at the limit itself, and
        // the creation time plays no part.
        if (buy ? market.last_price <= limit : market.last_price >= limit)
            return Execution{limit, market.last_volume};
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// The direction follows from where the trigger lies relative to the order price. For an order
// price of 100, a trigger of 110 needs a high of at least 110, and a trigger of 90 needs a low of
// at most 90.
bool stop_triggered(const StopKey& key, const market::MarketData& market) {
    const double p = key.order_price;
    const double t = key.trigger_price;
    if (const auto& candle = market.candle) {
        if (t > p)
            return candle->high >= t;
        if (t < p)
            return candle->low <= t;
        // A trigger equal to the order price has no direction, so the candle's range must contain
        // it.
        return candle->low <= t && t <= candle->high;
    }
    const double last = market.last_price;
    return (t >= p && last >= t) || (t <= p && last <= t);
}

double stop_fill_base(const StopKey& key, const market::MarketData& market) {
    const double p = key.order_price;
    const double t = key.trigger_price;
    if (const auto& candle = market.candle) {
        // A candle that opens beyond the trigger never traded at it on the way, so the fill starts
        // from the open. With order price 100 and trigger 110, an open of 112 gives 112, while an
        // open of 105 gives 110.
        if ((t > p && candle->open > t) || (t < p && candle->open < t))
            return candle->open;
    }
    return t;
}

// Slippage is a percentage that works against the trader: a buy pays more, a sell receives less.
// At 0.5 a base of 200 becomes 201 for a buy and 199 for a sell.
double signed_slippage(const TraderState& state, OrderSide side) {
    return side == OrderSide::Buy ? state.slippage : -state.slippage;
}

// Lists the orders of the pool that still have something to trade, as copies that do not follow
// later changes to the pool. With executable_only set, an order is kept only if executable finds a
// price for it in the current market.
std::vector<PendingOrder> collect_pending_orders(const TraderState& s, bool executable_only) {
    std::vector<PendingOrder> pending;
    const double tolerance = common::quantity_tolerance(s.symbol_info);
    const auto add = [&](const OrderRequest& request, UtcDateTime created_at, const std::string& id, double filled) {
        if (executable_only && !executable(request, created_at, s.market))
            return;
        pending.push_back(PendingOrder{request, created_at, id, filled});
    };
    for (const auto& [id, order] : s.order_pool) {
        switch (order.kind) {
        case Kind::OpenCreated:
            add(order.entry_order.params, order.entry_order.created_at, id, 0.0);
            break;
        case Kind::OpenPartiallyFilled:
            // The filled quantity travels with the order so that the reader can work out what is
            // left of the entry.
            add(order.entry_order.params, order.entry_order.created_at, id, opened_so_far(order));
            break;
        case Kind::CloseCreated:
        case Kind::ClosePartiallyFilled: {
            for (const strategy::Order& exit : order.exit_orders) {
                // Exits of other types cannot be executed as they are, and without a client order
                // id an exit's own fills cannot be told from those of its siblings.
                if (!is_market_or_limit(exit.params) || !exit.params.client_order_id)
                    continue;
                // Each exit counts its own fills; an exit that is done waits for the clean-up.
                const double filled = filled_by(order, *exit.params.client_order_id);
                // The tolerance treats a rounding remainder as done: for a quantity of 1 and a
                // tolerance of 0.001, a fill of 0.9995 counts as complete.
                if (filled > exit.params.quantity - tolerance)
                    continue;
                // An exit trades no earlier than the candle after its own, and
                // after a partial close no earlier than the candle after that.
                add(exit.params, std::max(order.entry_order.created_at, exit.created_at), id, filled);
            }
            break;
        }
        case Kind::OpenFilled:
        case Kind::CloseFilled:
            break;
        }
    }
    return pending;
}

// A stop entry has no position to measure against, so its order type gives the direction. Touching
// the trigger exactly is enough.
bool entry_stop_triggered(const OrderRequest& request, double trigger, const market::MarketData& market) {
    const bool rises = request.order_type.trigger_direction() == entities::order::Direction::Up;
    if (const auto& candle = market.candle)
        return rises ? candle->high >= trigger : candle->low <= trigger;
    return rises ? market.last_price >= trigger : market.last_price <= trigger;
}

double entry_stop_fill_base(const OrderRequest& request, double trigger, const market::MarketData& market) {
    const bool rises = request.order_type.trigger_direction() == entities::order::Direction::Up;
    // The same gap rule as for exit stops, by the type's direction: a rising trigger of 50 with an
    // open of 52 fills from 52, with an open of 49 from 50.
    if (const auto& candle = market.candle)
        if (rises ? candle->open > trigger : candle->open < trigger)
            return candle->open;
    return trigger;
}

namespace {

// Describes the order as wholly unfilled, stamped with the market's time instead of the clock's.
// Each call draws a new exchange order id, so call it once per order and pass that update on. The
// client order id comes from the stop book's entry, not from the request.
UnifiedOrderUpdate stop_update(const TraderState& s, const OrderRequest& request, const ClientOrderId& client_order_id,
                               OrderStatus status) {
    UnifiedOrderUpdate u = update_from(request, s);
    u.exchange_order_id = utils::uuid_text(utils::new_uuid_v4());
    u.order_time = s.market.current_time;
    u.updated_time = s.market.current_time;
    u.size = request.quantity;
    u.filled_size = 0.0;
    u.remain_size = request.quantity;
    u.price = request.price;
    u.client_order_id = client_order_id.value;
    u.status = status;
    return u;
}

// What a triggered stop entry costs at the price it now trades at. The
// equity may have fallen since it was placed, and the position's margin is
// the one at this price, not at the candle's close.
struct EntryCost {
    double margin = 0.0;
    double fee = 0.0;
};

// Expects the request after conversion, since its type selects the maker or taker rate and its
// price sets the notional. A notional of 1000 at leverage 10 needs a margin of 100; leverage must
// not be zero.
EntryCost entry_cost(const TraderState& s, const OrderRequest& converted) {
    const bool is_limit = converted.order_type.kind() == OrderType::Kind::Limit;
    const double rate = is_limit ? s.maker_fees : s.taker_fees;
    return EntryCost{s.valuation.notional(converted.quantity, converted.price) / s.leverage,
                     s.valuation.fee(rate, converted.quantity, converted.price)};
}

// The margin and fee are checked against the first of the two balances, the equity, not the
// available one.
Result<void> check_entry_margin(const TraderState& s, const EntryCost& cost) {
    const auto balances = common::equity_and_available(s);
    if (!balances)
        return std::unexpected(balances.error());
    return common::check_margin(kLogTarget, cost.margin, cost.fee, balances->first);
}

// The pool reserves a market entry at the last price; a triggered stop
// trades at its own, so its reservation moves there. The close then gives
// back this margin, and a fill at this price leaves the fee as it is.
Result<void> reserve_at_fill_price(TraderState& s, const std::string& id, const EntryCost& cost) {
    // The order exists only once the pool has taken the Created update, so this must run after
    // handle_order_pool_update.
    strategy::OrderState* order = s.order_pool.find(id);
    if (order == nullptr)
        return fail(fmt::format("[STOP_ORDER_EXECUTION] The triggered stop entry '{}' is not in the order pool", id));
    strategy::Order& entry = order->entry_order;
    // Only the difference is moved, since the pool has already taken its own reservation. Going
    // from fee 1 and margin 100 to fee 1.5 and margin 110 takes 0.5 from the wallet and 10.5 from
    // the available balance; a lower cost gives money back through negative changes.
    const double fee_change = cost.fee - entry.reserved_fee;
    const double margin_change = cost.margin - entry.reserved_margin;
    s.wallet_balances.back().value -= fee_change;
    s.available_balances.back().value -= fee_change + margin_change;
    entry.reserved_fee = cost.fee;
    entry.reserved_margin = cost.margin;
    VX_INFO(kLogTarget,
            "[STOP_ORDER_EXECUTION] Stop entry '{}' reserves '{}' fees and '{}' margin at its price '{}', available "
            "balance '{}'",
            id, display_float(cost.fee), display_float(cost.margin), display_float(entry.params.price),
            display_float(s.available_balances.back().value));
    return {};
}

// A stop entry the books cannot take ends as the venue would end it:
// rejected, told to the strategy, and forgotten.
Result<void> reject_stop_entry(TraderState& s, OrderUpdateSender& order_update_tx, const OrderRequest& converted,
                               const ClientOrderId& client_order_id, const std::string& id, const Error& why) {
    VX_ERROR(kLogTarget, "[STOP_ORDER_EXECUTION] Rejected triggered stop entry '{}': {}", id, why);
    s.order_metadata.erase(client_order_id);
    // The current entry is cleared only when it is this very order and the pool does not hold it;
    // otherwise the state would go on pointing at an order that no longer exists.
    if (s.current_entry_order && s.current_entry_order->id == id && !s.order_pool.contains(id))
        s.current_entry_order.reset();
    // A rejection is a normal outcome and returns success. Only a failed send is reported as an
    // error.
    if (auto sent = order_update_tx.send(stop_update(s, converted, client_order_id, OrderStatus::Rejected)); !sent)
        return fail(to_string(sent.error()));
    return {};
}

} // namespace

// Each triggered stop goes through fixed steps: convert, check margin (entries only), enter the
// pool, correct the reservation (entries only), tell the strategy, then join the pending list. An
// order's fill is not decided here.
Result<void> trigger_stop_orders(TraderState& s, OrderUpdateSender& order_update_tx,
                                 OpenedTradeSender& opened_trade_tx, ClosedTradeSender& closed_trade_tx,
                                 std::vector<PendingOrder>& pending) {
    if (s.stop_orders.empty())
        return {};
    // The keys are copied because the loop erases entries from the stop book, which would
    // invalidate an iterator walking it.
    std::vector<StopKey> keys;
    keys.reserve(s.stop_orders.size());
    for (const auto& [key, list] : s.stop_orders)
        keys.push_back(key);

    for (const StopKey& key : keys) {
        const auto book = s.stop_orders.find(key);
        if (book == s.stop_orders.end())
            continue;
        // An exit stop triggers by where its trigger lies from its order
        // price; a stop entry, which has no position yet, by its own direction.
        const bool exit_triggered = stop_triggered(key, s.market);
        // Works on a copy, so the book's own list stays unchanged until all stops of this key are
        // decided. Whatever is not put into waiting leaves the book.
        const std::vector<StopOrder> list = book->second;
        std::vector<StopOrder> waiting;
        for (const auto& [client_order_id, request] : list) {
            // Both trigger tests are made up front because whether the stop is an entry or an exit
            // is known only after the lookups below.
            const bool entry_triggered = entry_stop_triggered(request, key.trigger_price, s.market);
            if (!exit_triggered && !entry_triggered) {
                waiting.emplace_back(client_order_id, request);
                continue;
            }
            const OrderMetadataEntry* registered = s.order_metadata.find(client_order_id);
            if (registered == nullptr) {
                // Without metadata the stop cannot be told to be an entry or an exit. It stays
                // while only the entry test holds and is dropped once the exit test does.
                if (!exit_triggered) {
                    waiting.emplace_back(client_order_id, request);
                    continue;
                }
                VX_ERROR(kLogTarget, "[STOP_ORDER_EXECUTION] Dropping unregistered stop order {}",
                         entities::order::debug_string(request));
                continue;
            }
            const std::string id = registered->first;
            const strategy::OrderState* order = s.order_pool.find(id);
            // An id that is registered but has no order in the pool belongs to an entry that has
            // not been placed yet; a pooled id means the stop is an exit.
            const bool is_entry = order == nullptr;
            // Now that the kind is known, only its own test counts. An exit for which just the
            // entry test held goes back to waiting.
            if (is_entry ? !entry_triggered : !exit_triggered) {
                waiting.emplace_back(client_order_id, request);
                continue;
            }
            // A stop prepared before its entry filled waits until there is a position to protect.
            if (!is_entry && (order->is(Kind::OpenCreated) || order->is(Kind::OpenPartiallyFilled))) {
                waiting.emplace_back(client_order_id, request);
                continue;
            }
            // A converted stop is a new order: none of the position's closed part is its own.
            const double filled = 0.0;

            OrderRequest converted = request;
            // Replaces the request's extra parameters as a whole. The strategy order's id goes
            // with the converted order, so that it can be tied back to its pool entry.
            converted.extra_params =
                entities::order::ExtraParams{{"id", id}, {"market_price", display_float(key.trigger_price)}};
            VX_INFO(kLogTarget, "[STOP_ORDER_EXECUTION] Executing stop order {}",
                    entities::order::debug_string(converted));
            switch (request.order_type.kind()) {
            case OrderType::Kind::StopMarket: {
                const double base = is_entry ? entry_stop_fill_base(request, key.trigger_price, s.market)
                                             : stop_fill_base(key, s.market);
                converted.order_type = OrderType::market();
                // The slipped price must be stored here because executable later fills a market
                // order at exactly this price.
                converted.price = base * (1.0 + signed_slippage(s, converted.side) / 100.0);
                break;
            }
            case OrderType::Kind::StopLimit:
                // The limit price stays as it was, so a triggered stop limit can still remain
                // unfilled if the market does not reach it.
                converted.order_type = OrderType::limit();
                break;
            default:
                VX_ERROR(kLogTarget, "[STOP_ORDER_EXECUTION] Dropping stop order of type {}: only stop-market and "
                         "stop-limit orders trigger",
                         entities::order::debug_string(request.order_type));
                // This continues the loop over the stops, not the switch; as the stop is not in
                // waiting, it leaves the book.
                continue;
            }
            // Computed after the conversion, when the final type and price are set.
            const EntryCost cost = entry_cost(s, converted);
            if (is_entry) {
                if (auto covered = check_entry_margin(s, cost); !covered) {
                    if (auto rejected =
                            reject_stop_entry(s, order_update_tx, converted, client_order_id, id, covered.error());
                        !rejected)
                        return rejected;
                    // A rejected entry is not kept in waiting, and the remaining stops are still
                    // processed.
                    continue;
                }
            }

            UnifiedOrderUpdate created = stop_update(s, converted, client_order_id, OrderStatus::Created);
            if (auto pooled = common::handle_order_pool_update(s, created, opened_trade_tx, closed_trade_tx); !pooled)
                return pooled;
            if (is_entry)
                if (auto reserved = reserve_at_fill_price(s, id, cost); !reserved)
                    return reserved;
            if (auto sent = order_update_tx.send(std::move(created)); !sent)
                return fail(to_string(sent.error()));
            // The creation time is the current market time, and executable lets a limit order fill
            // only on a later candle. A converted stop limit therefore cannot fill on the candle
            // that triggered it, whereas a converted stop market can.
            pending.push_back(PendingOrder{std::move(converted), s.market.current_time, id, filled});
        }
        if (waiting.size() == list.size())
            continue; // nothing of this key triggered
        if (waiting.empty()) {
            s.stop_orders.erase(book);
            VX_INFO(kLogTarget, "[COMPLETE_STOP_ORDER] Completed stop orders at entry price {} and trigger price {}",
                    display_float(key.order_price), display_float(key.trigger_price));
        } else {
            book->second = std::move(waiting);
        }
    }
    return {};
}

// Books profit and released margin for one exit fill; the fee is only logged here. Call it before
// the fill is added to the order's closed trades, because their sum is taken as the quantity
// closed before this piece. Without an opened position it fails and leaves the balances alone.
Result<void> book_exit_fill(TraderState& s, const strategy::OrderState& order, double fill, double price,
                            double fees) {
    const auto position = trade::summarize_opened_trades(order.opened_trades);
    if (!position)
        return std::unexpected(position.error());
    if (!*position)
        return fail("Opened trade must be populated before closing trade");
    const auto closed = trade::closed_quantity(order.closed_trades);
    if (!closed)
        return std::unexpected(closed.error());
    const double quantity = (*position)->quantity;
    const double closed_before = closed->value_or(0.0);
    const double open = quantity - closed_before;
    // Each piece books its share; the pieces of a full close add up to one whole close.
    const double piece = std::clamp(fill, 0.0, std::max(open, 0.0));
    const double entry = s.valuation.entry_price(order.opened_trades, (*position)->entry_price);
    const double profit = s.valuation.pnl((*position)->side, piece, entry, price);
    // The margin comes back as it was reserved, not at the fill price: the
    // shares given back so far telescope to the whole reservation at the last piece.
    const double reserved = order.entry_order.reserved_margin;
    // Gives the margin released in total once a given quantity is closed. With 100 reserved for a
    // quantity of 10, closing 4 releases 40, and closing the other 6 releases 100 - 40 = 60.
    // Within the tolerance of a full close it returns the whole reservation, so no rounding
    // remainder stays locked.
    const auto released_at = [&](double closed_quantity) {
        if (closed_quantity >= quantity - common::quantity_tolerance(s.symbol_info))
            return reserved;
        return quantity > 0.0 ? reserved * closed_quantity / quantity : 0.0;
    };
    const double margin = released_at(closed_before + piece) - released_at(closed_before);
    double& wallet = s.wallet_balances.back().value;
    double& available = s.available_balances.back().value;
    VX_DEBUG(kLogTarget,
             "[COST_CALCULATION] wallet_balance(before): {}, available_balance(before): {}, fees: {}, entry_margin: {}, "
             "pnl: {}",
             display_float(wallet), display_float(available), display_float(fees), display_float(margin),
             display_float(profit));
    // The margin returns to the available balance only, as the wallet still contains it; profit,
    // or loss as a negative amount, changes both.
    available += profit + margin;
    wallet += profit;
    VX_DEBUG(kLogTarget, "[COST_CALCULATION] wallet_balance(before): {}, available_balance(after): {}",
             display_float(wallet), display_float(available));
    return {};
}

// Swaps the fee reserved for this piece for the fee at its actual price. With 10 reserved for a
// quantity of 10, a fill of 4 had 4 reserved; if it really costs 3.6, both balances gain 0.4. The
// order's reserved fee is left unchanged, so later pieces still take their share of the full
// amount.
void rebase_fill_fee(TraderState& s, const strategy::Order& order, double fill, double price, double rate) {
    // Written as negated comparisons so that NaN is turned away as well as zero and negative
    // values; it also keeps the division below valid.
    if (!(order.params.quantity > 0.0) || !(fill > 0.0))
        return;
    const double reserved = order.reserved_fee * std::min(1.0, fill / order.params.quantity);
    const double charged = s.valuation.notional(fill, price) * rate;
    s.wallet_balances.back().value += reserved - charged;
    s.available_balances.back().value += reserved - charged;
}

// Once a position is fully closed, its other exits can no longer trade, so the fee reserved for
// their unfilled part is returned. An exit with 4 of 10 filled and a reserved fee of 5 gives back
// 3 and keeps 2. The orders themselves stay in the pool.
void release_withdrawn_exits(TraderState& s) {
    for (auto& [id, order] : s.order_pool) {
        if (!order.is(Kind::CloseFilled))
            continue;
        for (strategy::Order& exit : order.exit_orders) {
            // A quantity of zero would make the filled share below a division by zero.
            if (!exit.params.client_order_id || exit.params.quantity <= 0.0)
                continue;
            const double filled = filled_by(order, *exit.params.client_order_id);
            const double share = std::clamp(1.0 - filled / exit.params.quantity, 0.0, 1.0);
            const double fee = exit.reserved_fee * share;
            s.wallet_balances.back().value += fee;
            s.available_balances.back().value += fee;
            exit.reserved_fee -= fee;
        }
    }
}

// Removes the first stop with this client order id from the book and hands it over with its key. A
// key whose list becomes empty is removed too, so the book holds no empty lists.
std::optional<TakenStop> take_stop_order(TraderState& s, const ClientOrderId& client_order_id) {
    for (auto book = s.stop_orders.begin(); book != s.stop_orders.end(); ++book) {
        auto& list = book->second;
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const StopOrder& stop) { return stop.first == client_order_id; });
        if (found == list.end())
            continue;
        // Taken out before the erasures, which destroy both the list element and the key.
        TakenStop taken{book->first, std::move(found->second)};
        list.erase(found);
        if (list.empty())
            s.stop_orders.erase(book);
        // Returning at once matters: after the erasure the loop's iterator may no longer be
        // advanced.
        return taken;
    }
    return std::nullopt;
}

// Removes every trace of a strategy order from the pool, the metadata, the stop book and the
// current entry. The id is still read after the pool and metadata entries are gone, so it must not
// refer to a string stored in them.
void remove_strategy_order(TraderState& s, const std::string& id) {
    s.order_pool.erase(id);
    s.order_metadata.erase_if([&](const ClientOrderId&, const OrderMetadataEntry& entry) { return entry.first == id; });
    // The loop header has no increment because erasing already yields the next entry; advancing
    // again would skip one.
    for (auto book = s.stop_orders.begin(); book != s.stop_orders.end();) {
        std::erase_if(book->second, [&](const StopOrder& stop) { return is_stop_of(stop, id); });
        book = book->second.empty() ? s.stop_orders.erase(book) : std::next(book);
    }
    if (s.current_entry_order && s.current_entry_order->id == id)
        s.current_entry_order.reset();
}

// Withdraws one order by client order id and returns its request together with the quantity it had
// filled. A stop still waiting is tried first, then the pool's entry, then its exits. An order
// that is unknown or already filled gives an error.
Result<Withdrawn> withdraw_cancelled(TraderState& s, const ClientOrderId& cid, const std::string& id,
                                        const entities::order::OrderId& order_id) {
    // A stop exit a venue told triggered is an exit of the pool, with the fee
    // its trigger reserved, while the stop book still lists it: ended short
    // of a fill (refused at its trigger), it leaves both.
    const strategy::OrderState* pooled = s.order_pool.find(id);
    const bool triggered_exit =
        pooled != nullptr && std::any_of(pooled->exit_orders.begin(), pooled->exit_orders.end(),
                                         [&](const strategy::Order& o) { return o.params.client_order_id == cid; });
    // A stop order still waiting for its trigger reserved nothing: withdrawing it is enough.
    if (auto stop = take_stop_order(s, cid); stop && !triggered_exit) {
        // A waiting stop entry has no order in the pool, so the current entry ends with it. For a
        // stop exit the pool still holds the id, and the current entry must stay.
        if (s.current_entry_order && s.current_entry_order->id == id && !s.order_pool.contains(id))
            s.current_entry_order.reset();
        // Its price is the one it would have traded from: a stop market's
        // trigger (its request holds the price it was placed at), a stop limit's limit.
        if (stop->request.order_type.kind() == OrderType::Kind::StopMarket)
            stop->request.price = stop->key.trigger_price;
        return Withdrawn{std::move(stop->request), 0.0};
    }

    // The order's text is made only for a failure that quotes it.
    const auto not_in_pool = [&] {
        return fail(fmt::format("Failed to find order with {} in the order pool",
                                entities::order::debug_string(order_id)));
    };
    const auto already_filled = [&] {
        return fail(fmt::format("Order with {} has already been filled", entities::order::debug_string(order_id)));
    };
    strategy::OrderState* order = s.order_pool.find(id);
    if (order == nullptr)
        return not_in_pool();
    if (order->is(Kind::OpenFilled) || order->is(Kind::CloseFilled))
        return already_filled();

    const double tolerance = common::quantity_tolerance(s.symbol_info);
    const bool is_entry = order->entry_order.params.client_order_id == cid;
    Withdrawn cancelled;
    if (is_entry) {
        // An order in a closing state has finished its entry, so there is nothing of the entry
        // left to cancel.
        if (order->is(Kind::CloseCreated) || order->is(Kind::ClosePartiallyFilled))
            return already_filled();
        // Copied now, since remove_strategy_order below destroys the order that the pointer refers
        // to.
        cancelled.request = order->entry_order.params;
        if (order->is(Kind::OpenCreated)) {
            // Nothing traded: the whole reservation comes back and the strategy order is gone.
            refund(s, order->entry_order.reserved_fee, order->entry_order.reserved_margin);
            remove_strategy_order(s, id);
        } else {
            // The filled part stays as the position; the rest of the reservation comes back.
            auto position = trade::summarize_opened_trades(order->opened_trades);
            if (!position)
                return std::unexpected(std::move(position.error()));
            const double filled = *position ? (*position)->quantity : 0.0;
            cancelled.filled = filled;
            // With 4 of 10 filled the open share is 0.6: of a reserved margin of 100, 60 comes
            // back and 40 stays for the position. This must be worked out before the quantity is
            // cut to the filled part.
            const double share = std::clamp(1.0 - filled / order->entry_order.params.quantity, 0.0, 1.0);
            strategy::Order& entry = order->entry_order;
            refund(s, entry.reserved_fee * share, entry.reserved_margin * share);
            // The reservation is reduced only after the refund, which needs the full amounts. What
            // remains is the margin book_exit_fill later releases.
            entry.reserved_fee -= entry.reserved_fee * share;
            entry.reserved_margin -= entry.reserved_margin * share;
            entry.params.quantity = filled;
            order->kind = Kind::OpenFilled;
        }
    } else {
        auto exit = std::find_if(order->exit_orders.begin(), order->exit_orders.end(),
                                 [&](const strategy::Order& o) { return o.params.client_order_id == cid; });
        if (exit == order->exit_orders.end())
            return not_in_pool();
        const double filled = filled_by(*order, cid);
        // A stop that closes the whole position (Binance USD-M's Close-All)
        // is told triggered with no size of its own: it has filled only once it traded.
        const double size = exit->params.quantity;
        // The first condition matters for a size of 0: with nothing filled and a tolerance of
        // 0.001, 0 > -0.001 would already count as filled.
        if (filled >= tolerance && filled > size - tolerance)
            return already_filled();
        // The returned request keeps the exit's original quantity, as the copy is made before the
        // quantity is cut below.
        cancelled = Withdrawn{exit->params, filled};
        const double share = size > 0.0 ? std::clamp(1.0 - filled / size, 0.0, 1.0) : 1.0;
        // An exit reserves only a fee; the position's margin belongs to the entry, hence the zero.
        refund(s, exit->reserved_fee * share, 0.0);
        if (filled < tolerance) {
            order->exit_orders.erase(exit);
        } else {
            exit->reserved_fee -= exit->reserved_fee * share;
            // With the quantity cut to what has traded, collect_pending_orders sees the exit as
            // done, while its fills stay on record.
            exit->params.quantity = filled;
        }
        // With no exit left and nothing closed, the order is an open position again. A partly
        // closed one keeps its state.
        if (order->is(Kind::CloseCreated) && order->exit_orders.empty())
            order->kind = Kind::OpenFilled;
    }
    return cancelled;
}

} // namespace zorvane::trader::local_trader
