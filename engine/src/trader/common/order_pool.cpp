#include "zorvane/trader/common/order_pool.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/float_text.hpp"
#include "zorvane/trader/common/quantity.hpp"
#include "zorvane/trader/trade/condense.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::trader::common {

namespace {

using vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate;
using vx_core::domain::exchanges::entities::order::ClientOrderId;
using vx_core::domain::exchanges::entities::order::ExchangeOrderId;
using vx_core::domain::exchanges::entities::order::ExtraParams;
using vx_core::domain::exchanges::entities::order::OrderRequest;
using vx_core::domain::exchanges::entities::order::OrderSide;
using vx_core::domain::exchanges::entities::order::OrderStatus;
using vx_core::domain::exchanges::entities::order::OrderType;
using vx_core::utils::display_float;
using Kind = strategy::OrderState::Kind;

Result<void> invalid(const UnifiedOrderUpdate& u) {
    return fail(fmt::format("[HANDLE_ORDER_POOL_UPDATE] Invalid order update: {}", debug_string(u)));
}

bool is_fill(OrderStatus status) {
    return status == OrderStatus::PartiallyFilled || status == OrderStatus::PartiallyFilledCancelled ||
           status == OrderStatus::Filled;
}

OrderRequest request_from(const UnifiedOrderUpdate& u, OrderSide side) {
    OrderRequest r;
    r.currency_pair = u.symbol;
    r.side = side;
    r.order_type = u.order_type;
    r.time_in_force = u.time_in_force;
    r.quantity = u.size;
    r.client_order_id = ClientOrderId(u.client_order_id);
    r.price = u.price;
    r.reduce_only = u.is_reduce_only;
    r.post_only = false;
    r.hedge_mode = u.is_hedge_mode;
    return r;
}

// Everything one update needs besides the pool entry.
struct Context {
    TraderState& s;
    const UnifiedOrderUpdate& u;
    OpenedTradeSender& opened_tx;
    ClosedTradeSender& closed_tx;
    const std::string& id;
    double fee;
    double margin;
    double tolerance;
};

trade::ClosedTrade closed_piece(const Context& c, const trade::OpenedSummary& position, double quantity) {
    return trade::ClosedTrade{c.id,
                              ExchangeOrderId(c.u.exchange_order_id),
                              ClientOrderId(c.u.client_order_id),
                              quantity,
                              position.entry_price,
                              c.u.price,
                              position.entry_time,
                              c.u.updated_time,
                              c.u.side};
}

// Every piece of a fill is a trade: recorded in the trader's list and published.
void publish(const Context& c, strategy::OrderState& st, trade::OpenedTrade t) {
    st.opened_trades.push_back(t);
    c.s.opened_trades.push_back(t);
    (void)c.opened_tx.send(std::move(t));
}

void publish(const Context& c, strategy::OrderState& st, trade::ClosedTrade t) {
    st.closed_trades.push_back(t);
    c.s.closed_trades.push_back(t);
    (void)c.closed_tx.send(std::move(t));
}

// The base-coin fee of an entry's fills so far; a fee never shrinks.
double base_fee_of(const Context& c, const strategy::OrderState& st) {
    return std::max(c.u.base_fee.value_or(0.0), st.entry_order.base_fee);
}

// A fill of an entry: `filled` more of it traded, of which the account
// holds what the venue's fee in the base coin leaves. The trade costs what
// was paid for all of it, so its price is the quote paid per coin held: the
// fee is counted once, by the coins it took, and no fee rate is charged on
// top (the exchange trader's settlement leaves the quote alone for it).
// False when the fill holds too little to book; it is then counted with
// the next one.
bool book_opened(const Context& c, strategy::OrderState& st, double filled) {
    const double fee = base_fee_of(c, st) - st.entry_order.base_fee;
    const double held = filled - fee;
    if (!(held > 0.0) || (held < c.tolerance && !st.opened_trades.empty()))
        return false;
    st.entry_order.base_fee += fee;
    publish(c, st, trade::OpenedTrade{c.id, held, c.u.price * filled / held, c.u.updated_time, c.u.side});
    return true;
}

// The entry price is the one the books count the profit from (on an inverse
// market, the mean of the pieces' reciprocal prices).
Result<trade::OpenedSummary> position_of(const Context& c, const strategy::OrderState& st, std::string_view missing) {
    auto summary = trade::summarize_opened_trades(st.opened_trades);
    if (!summary)
        return std::unexpected(std::move(summary.error()));
    if (!*summary)
        return fail(std::string(missing));
    (*summary)->entry_price = c.s.valuation.entry_price(st.opened_trades, (*summary)->entry_price);
    return **summary;
}

// A new entry order.
void create_entry(const Context& c) {
    c.s.wallet_balances.back().value -= c.fee;
    auto& available = c.s.available_balances.back().value;
    available -= c.fee;
    available -= c.margin;
    strategy::Order entry{request_from(c.u, c.u.side), c.s.market.current_time, c.fee, c.margin};
    c.s.order_pool.insert_or_assign(c.id, strategy::OrderState::open_created(std::move(entry)));
    VX_INFO(kLogTarget,
            "[NEW_OPEN_ORDER] Created a new order in the order pool with id '{}', paid '{}' fees and '{}' margin, "
            "available balance '{}', bot_id: {}",
            c.id, display_float(c.fee), display_float(c.margin), display_float(available),
            utils::uuid_text(c.s.bot_id));
}

// Whether an entry is filled: all of it traded, or the venue says it ended
// filled with another quantity (a market buy stated in the quote coin buys
// what that quote buys at the price it meets).
bool entry_complete(const Context& c, const strategy::OrderState& st, double filled) {
    return same_quantity(st.entry_order.params.quantity, filled, c.tolerance) ||
           (c.u.status == OrderStatus::Filled && filled >= c.tolerance);
}

// First fill of an entry.
Result<void> fill_open_created(const Context& c, strategy::OrderState& st) {
    const double filled = c.u.filled_size;
    const bool complete = entry_complete(c, st, filled);
    if (!complete && filled < c.tolerance)
        return {}; // nothing traded yet
    if (complete)
        VX_INFO(kLogTarget, "[ORDER_FILLED] '{}' OrderStatus::OpenCreated -> OrderStatus::OpenFilled", c.id);
    else
        VX_INFO(kLogTarget, "[ORDER_PARTIALLY_FILLED] '{}' OrderStatus::OpenCreated -> OrderStatus::OpenPartiallyFilled",
                c.id);
    if (!book_opened(c, st, filled))
        return {}; // the fee took all of it: nothing held yet
    // The remainder of the entry trades no earlier than the next market time.
    st.entry_order.created_at = c.s.market.current_time;
    st.kind = complete ? Kind::OpenFilled : Kind::OpenPartiallyFilled;
    return {};
}

// A later fill of a partly filled entry: what the cumulative filled size
// adds to what the trades so far hold and paid in the base coin.
Result<void> fill_open_partially_filled(const Context& c, strategy::OrderState& st) {
    auto position = position_of(c, st, "Opened trades should not be empty");
    if (!position)
        return std::unexpected(std::move(position.error()));
    const double filled = c.u.filled_size;
    const double added = filled - (position->quantity + st.entry_order.base_fee);
    const bool complete = entry_complete(c, st, filled);
    if (complete)
        VX_INFO(kLogTarget, "[ORDER_FILLED] OrderStatus::OpenPartiallyFilled({}) -> OrderStatus::Filled({})",
                display_float(position->quantity), display_float(filled));
    else
        VX_INFO(kLogTarget,
                "[ORDER_PARTIALLY_FILLED] OrderStatus::OpenPartiallyFilled({}) -> OrderStatus::OpenPartiallyFilled({})",
                display_float(position->quantity), display_float(filled));
    if (added >= c.tolerance)
        (void)book_opened(c, st, added);
    if (complete)
        st.kind = Kind::OpenFilled;
    return {};
}

Result<void> create_exit(const Context& c, strategy::OrderState& st) {
    auto position = position_of(c, st, "Opened trade must be populated before closing trade");
    if (!position)
        return std::unexpected(std::move(position.error()));
    if (c.u.side == position->side)
        return fail("Opened trade side must be different from the exit trade side");
    if (c.u.size > position->quantity + c.tolerance)
        return fail("Exit trade quantity must not be bigger than the opened trade quantity");
    // A stop exit is announced when created and again when triggered: one order, one fee.
    const bool known = std::any_of(st.exit_orders.begin(), st.exit_orders.end(), [&](const strategy::Order& o) {
        return o.params.client_order_id && o.params.client_order_id->value == c.u.client_order_id;
    });
    if (known)
        return {};
    c.s.wallet_balances.back().value -= c.fee;
    auto& available = c.s.available_balances.back().value;
    available -= c.fee;
    strategy::Order exit{request_from(c.u, opposite(position->side)), c.s.market.current_time, c.fee, 0.0};
    exit.params.extra_params = ExtraParams{{"id", c.id}};
    VX_INFO(kLogTarget,
            "[NEW_EXIT_ORDER] Created a new exit order for id '{}', paid '{}' fees, available balance: '{}', "
            "bot_id: {}",
            c.id, display_float(c.fee), display_float(available), utils::uuid_text(c.s.bot_id));
    if (st.kind == Kind::OpenFilled) {
        VX_INFO(kLogTarget, "[ORDER_CREATED] '{}' {} -> OrderStatus::CloseCreated", c.id, to_string(st));
        st.kind = Kind::CloseCreated;
    }
    st.exit_orders.push_back(std::move(exit));
    return {};
}

// First fill against the position.
Result<void> fill_close_created(const Context& c, strategy::OrderState& st) {
    auto position = position_of(c, st, "Opened trade must be populated before closing trade");
    if (!position)
        return std::unexpected(std::move(position.error()));
    const double filled = c.u.filled_size;
    const bool complete =
        same_quantity(position->quantity, filled, closing_tolerance(c.s.symbol_info, st, position->quantity));
    if (!complete && filled < c.tolerance)
        return {};
    if (complete)
        VX_INFO(kLogTarget, "[ORDER_FILLED] '{}' OrderStatus::CloseCreated -> OrderStatus::CloseFilled", c.id);
    else
        VX_INFO(kLogTarget,
                "[ORDER_PARTIALLY_FILLED] '{}' OrderStatus::CloseCreated -> OrderStatus::ClosePartiallyFilled", c.id);
    st.entry_order.created_at = c.s.market.current_time;
    st.kind = complete ? Kind::CloseFilled : Kind::ClosePartiallyFilled;
    publish(c, st, closed_piece(c, *position, std::min(filled, position->quantity)));
    return {};
}

// A later fill against a partly closed position. An update's filled size is
// cumulative for its own order, so the piece is what it adds to the trades of
// that order; several exits of one position each count their own fills.
Result<void> fill_close_partially_filled(const Context& c, strategy::OrderState& st) {
    auto position = position_of(c, st, "Opened trade must be populated before closing trade");
    if (!position)
        return std::unexpected(std::move(position.error()));
    auto closed = trade::closed_quantity(st.closed_trades);
    if (!closed)
        return std::unexpected(std::move(closed.error()));
    if (!*closed)
        return fail("Closed trades should not be empty during OrderState::ClosePartiallyFilled");
    const double closed_before = **closed;
    double closed_by_order = 0.0;
    for (const auto& t : st.closed_trades)
        if (t.client_order_id.value == c.u.client_order_id)
            closed_by_order += t.quantity;
    const double added = std::min(c.u.filled_size - closed_by_order, position->quantity - closed_before);
    const bool complete = same_quantity(closed_before + added, position->quantity,
                                        closing_tolerance(c.s.symbol_info, st, position->quantity));
    VX_INFO(kLogTarget, "[CLOSE_ORDER_FILLED] OrderStatus::ClosePartiallyFilled({}) -> {}({})",
            display_float(closed_before),
            complete ? "OrderStatus::CloseFilled" : "OrderStatus::ClosePartiallyFilled",
            display_float(c.u.filled_size));
    if (added >= c.tolerance)
        publish(c, st, closed_piece(c, *position, added));
    if (complete)
        st.kind = Kind::CloseFilled;
    return {};
}

} // namespace

bool ends_unfilled(OrderStatus status) noexcept {
    return status == OrderStatus::Cancelled || status == OrderStatus::PartiallyFilledCancelled ||
           status == OrderStatus::Rejected || status == OrderStatus::Deactivated;
}

double closing_tolerance(const vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo& info,
                         const strategy::OrderState& order, double quantity) {
    if (order.entry_order.base_fee > 0.0)
        return 1e-9 * std::fabs(quantity);
    return quantity_tolerance(info);
}

Result<void> handle_order_pool_update(TraderState& s, UnifiedOrderUpdate u, OpenedTradeSender& opened_trade_tx,
                                      ClosedTradeSender& closed_trade_tx) {
    if (s.wallet_balances.empty())
        return fail("Wallet balance should exist before executing limit orders");
    if (s.available_balances.empty())
        return fail("Available balance should exist before executing limit orders");

    double price = 0.0;
    double rate = 0.0;
    switch (u.order_type.kind()) {
    case OrderType::Kind::Limit:
    case OrderType::Kind::LimitMaker: // post-only: a limit order that only makes
        price = u.price;
        rate = s.maker_fees;
        break;
    case OrderType::Kind::Market:
        price = s.market.last_price;
        rate = s.taker_fees;
        break;
    default:
        // Stops reach the pool only after they triggered, as market or limit orders.
        return fail(fmt::format("[HANDLE_ORDER_POOL_UPDATE] No price rule for order type {}: {}",
                                debug_string(u.order_type), debug_string(u)));
    }
    const double notional = s.valuation.notional(u.size, price);

    const OrderMetadataEntry* meta = s.order_metadata.find(std::string_view(u.client_order_id));
    if (meta == nullptr) {
        VX_ERROR(kLogTarget,
                 "[HANDLE_ORDER_POOL_UPDATE] Received order update for an unknown or removed order: client order id "
                 "{}, exchange order id {}, status {}",
                 u.client_order_id, u.exchange_order_id, debug_string(u.status));
        return {};
    }
    const std::string id = meta->first;
    const Context c{s, u, opened_trade_tx, closed_trade_tx, id, notional * rate, notional / s.leverage,
                    quantity_tolerance(s.symbol_info)};

    const bool created = u.status == OrderStatus::Created;
    const bool triggered = u.status == OrderStatus::Triggered;
    const bool fill = is_fill(u.status);
    strategy::OrderState* found = s.order_pool.find(id);
    if (found == nullptr) {
        // A stop entry becomes an entry when the venue triggers it; a venue
        // may tell its fill first, without a New between.
        if (!created && (!(triggered || fill) || !holds_stop_order(s.stop_orders, u.client_order_id))) {
            VX_ERROR(kLogTarget, "[HANDLE_ORDER_POOL_UPDATE] Invalid order update: {}", debug_string(u));
            return {};
        }
        create_entry(c);
        if (!fill)
            return {};
        found = s.order_pool.find(id);
    }

    if (!created && !triggered && !fill)
        return invalid(u);

    // Work on a copy so that a refused update leaves the pool as it was.
    strategy::OrderState next = *found;
    // A stop exit the venue filled without telling its trigger first (an
    // order that fills as the stop places it may be pushed filled only): the
    // fill creates the exit too.
    const bool untold_stop_exit =
        fill && holds_stop_order(s.stop_orders, u.client_order_id) &&
        std::none_of(next.exit_orders.begin(), next.exit_orders.end(), [&](const strategy::Order& o) {
            return o.params.client_order_id && o.params.client_order_id->value == u.client_order_id;
        });
    Result<void> done;
    if (untold_stop_exit && (next.kind == Kind::OpenFilled || next.kind == Kind::CloseCreated ||
                             next.kind == Kind::ClosePartiallyFilled)) {
        if (auto exit = create_exit(c, next); !exit)
            return exit;
    }
    switch (next.kind) {
    case Kind::OpenCreated:
        if (created)
            return {};
        if (triggered)
            return invalid(u);
        done = fill_open_created(c, next);
        break;
    case Kind::OpenPartiallyFilled:
        if (created)
            return {};
        if (triggered)
            return invalid(u);
        done = fill_open_partially_filled(c, next);
        break;
    case Kind::OpenFilled:
        if (fill)
            return invalid(u);
        done = create_exit(c, next);
        break;
    case Kind::CloseCreated:
        done = fill ? fill_close_created(c, next) : create_exit(c, next);
        break;
    case Kind::ClosePartiallyFilled:
        done = fill ? fill_close_partially_filled(c, next) : create_exit(c, next);
        break;
    case Kind::CloseFilled:
        if (created)
            return {};
        return invalid(u);
    }
    if (!done)
        return done;
    *s.order_pool.find(id) = std::move(next);
    return {};
}

} // namespace zorvane::trader::common
