#include "zorvane/strategy/common/commands.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/float_text.hpp"
#include "zorvane/trader/common/quantity.hpp"
#include "zorvane/trader/trade/condense.hpp"
#include "zorvane/utils/together.hpp"

namespace zorvane::strategy::common {

namespace {

namespace entities = vx_core::domain::exchanges::entities;
using entities::order::CancelOrderRequest;
using entities::order::Direction;
using entities::order::OrderSide;
using vx_core::utils::display_float;
using Kind = OrderState::Kind;

// Where a strategy order stands: the side and entry price of what it holds
// (or, before any fill, of its entry order) and the quantity still open.
struct Standing {
    OrderSide side = OrderSide::Buy;
    double price = 0.0;
    double remaining = 0.0;
    double opened = 0.0; // condensed opened quantity
};

Result<trader::trade::OpenedSummary> opened_summary(const OrderState& order, const CommandRules& rules) {
    auto summary = trader::trade::summarize_opened_trades(order.opened_trades);
    if (!summary)
        return std::unexpected(std::move(summary.error()));
    if (!*summary)
        return fail(std::string(rules.opened_trades_empty));
    return **summary;
}

Result<double> closed_quantity(const OrderState& order, const CommandRules& rules) {
    auto closed = trader::trade::closed_quantity(order.closed_trades);
    if (!closed)
        return std::unexpected(std::move(closed.error()));
    if (!*closed && !rules.closed_trades_empty.empty())
        return fail(std::string(rules.closed_trades_empty));
    return closed->value_or(0.0);
}

double position_quantity(const StatefulStrategy& strategy, OrderSide side) {
    const trader::trade::Position position = strategy.position();
    return side == OrderSide::Buy ? position.long_.quantity : position.short_.quantity;
}

double tolerance_of(const StatefulStrategy& strategy) {
    return trader::common::quantity_tolerance(strategy.trader().state().symbol_info);
}

// The market order that closes `quantity` of a position: the opposite side,
// as in one-way mode. In hedge mode it is also reduce-only, which is how the
// venues tell a close of the long (a reduce-only sell) from an opening short.
OrderParams closing_order(const std::string& id, OrderSide position_side, double quantity, bool hedge_mode) {
    OrderParams params;
    params.id = id;
    params.side = inverse_order_side(position_side);
    params.quantity = quantity;
    params.hedge = hedge_mode;
    params.reduce = hedge_mode;
    return params;
}

// A venue that keeps stops apart cancels one there at once.
CancelOrderRequest cancel_request(const entities::order::OrderRequest& order) {
    CancelOrderRequest request;
    request.order_id = *order.client_order_id;
    request.currency_pair = order.currency_pair;
    request.stop_order = order.order_type.is_stop();
    return request;
}

CancelOrderRequest stop_cancel(const trader::StopOrder& stop) {
    CancelOrderRequest request;
    request.order_id = stop.first;
    request.currency_pair = stop.second.currency_pair;
    request.stop_order = stop.second.order_type.is_stop();
    return request;
}

// The stop orders of strategy order `id` waiting in the stop book, each with its client order id.
std::vector<entities::order::OrderRequest> waiting_stop_orders(const trader::TraderState& state,
                                                               const std::string& id) {
    std::vector<entities::order::OrderRequest> stops;
    for (const auto& [key, list] : state.stop_orders)
        for (const trader::StopOrder& stop : list) {
            const auto* registered = state.order_metadata.find(stop.first);
            if (registered != nullptr && registered->first == id) {
                stops.push_back(stop.second);
                stops.back().client_order_id = stop.first;
            }
        }
    return stops;
}

Result<void> log_failure(std::string_view target, std::string message) {
    VX_ERROR(target, "{}", message);
    return fail(std::move(message));
}

// Whether an entry's reversal keeps a pending stop order.
bool survives_reversal(const trader::StopOrder& stop, const trader::OrderMetadata& metadata,
                       const std::string& open_entry, CommandRules::ReversalStops rule) {
    if (rule == CommandRules::ReversalStops::OfOpenEntry) {
        const auto* registered = metadata.find(stop.first);
        return registered == nullptr || registered->first != open_entry;
    }
    const auto& client_order_id = stop.second.client_order_id;
    if (!client_order_id)
        return false;
    const auto* registered = metadata.find(*client_order_id);
    return registered != nullptr && registered->first != open_entry;
}

// The cancels `cancel` sends for strategy order `id`: the stops of a stop
// entry still waiting for its trigger, what rests of its entry, or its exits.
Result<std::vector<CancelOrderRequest>> resting_orders(const StatefulStrategy& strategy, const std::string& id) {
    const OrderState* order = strategy.trader().state().order_pool.find(id);
    std::vector<CancelOrderRequest> requests;
    if (order == nullptr) {
        // A stop entry still waiting for its trigger is known only to the stop book.
        for (const entities::order::OrderRequest& stop : waiting_stop_orders(strategy.trader().state(), id))
            requests.push_back(cancel_request(stop));
        if (requests.empty())
            return fail(fmt::format("Order '{}' cannot be found in the order pool", id));
        return requests;
    }
    switch (order->kind) {
    case Kind::OpenCreated:
    case Kind::OpenPartiallyFilled:
        if (!order->entry_order.params.client_order_id)
            return fail(fmt::format("Entry order for '{}' does not have a client_order_id", id));
        requests.push_back(cancel_request(order->entry_order.params));
        return requests;
    case Kind::OpenFilled:
        return fail(fmt::format("Order '{}' has already been filled", id));
    case Kind::CloseCreated:
    case Kind::ClosePartiallyFilled:
        for (const Order& exit_order : order->exit_orders)
            if (exit_order.params.client_order_id)
                requests.push_back(cancel_request(exit_order.params));
        if (requests.empty())
            return fail(fmt::format("No exit orders in '{}' order", id));
        return requests;
    case Kind::CloseFilled:
        break;
    }
    return fail(fmt::format("Order '{}' has already been closed", id));
}

using CancelAnswer = std::optional<Result<OrderResponse>>;

Task<void> cancel_into(trader::StatefulTrader& trader, CancelOrderRequest request, CancelAnswer& answer) {
    answer = co_await trader.cancel_order(std::move(request));
}

// One task per cancel, through the trader (its books follow the venue's
// answers); each answer lands in its slot of `answers`, in request order.
std::vector<Task<void>> cancel_tasks(trader::StatefulTrader& trader, std::vector<CancelOrderRequest> requests,
                                     std::vector<CancelAnswer>& answers) {
    answers.assign(requests.size(), std::nullopt);
    std::vector<Task<void>> tasks;
    tasks.reserve(requests.size() + 1);
    for (std::size_t i = 0; i < requests.size(); ++i)
        tasks.push_back(cancel_into(trader, std::move(requests[i]), answers[i]));
    return tasks;
}

// A flip's withdrawal, in one round trip: the cancels of what rests of the
// open entry (`own`, through the trader) and of the stops the books drop
// (straight to the venue) go out together. What the books drop must not
// stay at the venue: a stop loss left there would open the opposite
// position when it triggers. It leaves the books once the cancels are
// answered: the trader finds a waiting stop entry there when it cancels one.
Task<void> withdraw_for_flip(StatefulStrategy& strategy, const std::string& open_id, bool holds,
                             std::vector<CancelOrderRequest> own, CommandRules::ReversalStops rule) {
    std::vector<CancelOrderRequest> dropped;
    std::set<std::string> dropped_ids;
    {
        const trader::TraderState& state = strategy.trader().state();
        for (const auto& [key, list] : state.stop_orders)
            for (const trader::StopOrder& stop : list) {
                if (survives_reversal(stop, state.order_metadata, open_id, rule))
                    continue;
                dropped_ids.insert(stop.first.value);
                // A waiting stop entry's own cancels are among `own`.
                const auto* registered = state.order_metadata.find(stop.first);
                if (holds || registered == nullptr || registered->first != open_id)
                    dropped.push_back(stop_cancel(stop));
            }
    }
    std::vector<std::string> own_ids;
    for (const CancelOrderRequest& request : own)
        own_ids.push_back(request.order_id.to_string());
    std::vector<CancelAnswer> answers;
    std::vector<Task<void>> withdrawals = cancel_tasks(strategy.trader_mut(), std::move(own), answers);
    if (!dropped.empty())
        withdrawals.push_back(strategy.trader_mut().withdraw_stop_orders(std::move(dropped)));
    co_await utils::together(std::move(withdrawals));
    // Each failure by itself, as the trader's withdrawal logs the dropped stops'.
    for (std::size_t i = 0; i < answers.size(); ++i)
        if (answers[i] && !*answers[i])
            VX_ERROR(kLogTarget, "Failed to cancel order {}: {}", own_ids[i], answers[i]->error());
    trader::TraderState& state = strategy.trader_mut().state_mut();
    for (auto book = state.stop_orders.begin(); book != state.stop_orders.end();) {
        std::erase_if(book->second,
                      [&](const trader::StopOrder& stop) { return dropped_ids.contains(stop.first.value); });
        book = book->second.empty() ? state.stop_orders.erase(book) : std::next(book);
    }
}

// A close's market order, checked before anything of the order is cancelled.
struct ClosePlan {
    OrderSide side = OrderSide::Buy; // of the position
    double quantity = 0.0;           // to close, cut to the quantity step
    double open = 0.0;               // what is left open of the entry
    bool hedge_mode = false;
};

Result<ClosePlan> plan_close(const StatefulStrategy& strategy, const std::string& id, const OrderSize& size,
                             const CommandRules& rules) {
    const OrderState* order = strategy.trader().state().order_pool.find(id);
    double closed = 0.0;
    if (order != nullptr && order->is(Kind::ClosePartiallyFilled)) {
        auto quantity = closed_quantity(*order, rules);
        if (!quantity)
            return std::unexpected(std::move(quantity.error()));
        closed = *quantity;
    }
    if (order == nullptr)
        return fail(fmt::format("Order '{}' cannot be found in the order pool", id));
    if (order->is(Kind::OpenCreated))
        return fail(fmt::format("Order '{}' has not been filled yet", id));
    if (order->is(Kind::CloseFilled))
        return fail(fmt::format("Order '{}' has already been closed", id));
    auto summary = opened_summary(*order, rules);
    if (!summary)
        return std::unexpected(std::move(summary.error()));

    double quantity = 0.0;
    if (size.unit == OrderSize::Unit::Percentage) {
        quantity = size.value * position_quantity(strategy, summary->side);
    } else {
        auto sized = get_order_size(strategy, size);
        if (!sized)
            return std::unexpected(std::move(sized.error()));
        quantity = *sized;
    }
    if (auto checked = check_quantity(strategy, quantity); !checked)
        return std::unexpected(std::move(checked.error()));
    quantity = trader::common::cut_to_step(strategy.trader().state().symbol_info.quantity_precision, quantity);
    return ClosePlan{summary->side, quantity, summary->quantity - closed, order->entry_order.params.hedge_mode};
}

// The close's market order, once what rested of the order was cancelled.
Task<Result<void>> place_close(StatefulStrategy& strategy, const std::string& id, const ClosePlan& plan) {
    if (plan.quantity > plan.open + tolerance_of(strategy))
        co_return fail("Cannot close more than the opened trade quantity");
    auto placed = co_await strategy.market_order(closing_order(id, plan.side, plan.quantity, plan.hedge_mode));
    if (!placed)
        co_return std::unexpected(std::move(placed.error()));
    co_return Result<void>();
}

} // namespace

Task<Result<OrderResponse>> entry(StatefulStrategy& strategy, OrderParams params, CommandRules rules) {
    // Checked before a flip closes the current entry: a refused entry changes nothing.
    if (auto checked = check_order_values(strategy, params); !checked)
        co_return std::unexpected(
            log_failure(rules.failure_log_target,
                        fmt::format("Failed entry order {}: {}", params.id, checked.error().message()))
                .error());
    const std::optional<OrderParams> current = strategy.trader().state().current_entry_order;
    if (current) {
        if (current->id == params.id)
            co_return fail(fmt::format("Order with id '{}' already exists", params.id));
        if (current->side == params.side)
            co_return fail(fmt::format("Order with side '{}' already exists", params.side));

        // Flip: withdraw what rests of the current entry and the stops the
        // books drop, all at once, then close it at market and enter. A stop
        // entry that has not triggered holds nothing: withdrawing it is the
        // whole flip. Only a close that goes ahead cancels what rests of a
        // held entry.
        const std::string open_id = current->id;
        const bool holds = strategy.trader().state().order_pool.contains(open_id);
        std::optional<Result<ClosePlan>> plan;
        std::vector<CancelOrderRequest> own;
        if (holds) {
            plan = plan_close(strategy, open_id, OrderSize::base(current->quantity), rules);
            if (*plan)
                if (auto resting = resting_orders(strategy, open_id))
                    own = std::move(*resting);
        } else if (auto waiting = resting_orders(strategy, open_id)) {
            own = std::move(*waiting);
        } else {
            VX_WARN(kLogTarget, "[ENTRY_ORDER] Withdrawing the waiting stop entry '{}': {}", open_id, waiting.error());
        }
        co_await withdraw_for_flip(strategy, open_id, holds, std::move(own), rules.reversal_stops);
        if (holds) {
            OrderParams inverted = *current;
            inverted.side = inverse_order_side(inverted.side);
            VX_INFO(kLogTarget, "[EXIT_ORDER] Placing exit order: {}", debug_string(inverted));
            Result<void> closed;
            if (*plan)
                closed = co_await place_close(strategy, open_id, **plan);
            else
                closed = std::unexpected(plan->error());
            if (!closed)
                co_return std::unexpected(
                    log_failure(rules.failure_log_target,
                                fmt::format("Failed closing order {}: {}", params.id, closed.error().message()))
                        .error());
        }
        strategy.trader_mut().state_mut().current_entry_order.reset();
    }
    VX_INFO(kLogTarget, "[ENTRY_ORDER] Placing entry order: {}", debug_string(params));
    auto placed = co_await strategy.order(params);
    if (!placed)
        co_return std::unexpected(
            log_failure(rules.failure_log_target,
                        fmt::format("Failed entry order {}: {}", params.id, placed.error().message()))
                .error());
    strategy.trader_mut().state_mut().current_entry_order = std::move(params);
    co_return placed;
}

namespace {

// The exit orders to place, checked in the order they are placed: a stop loss
// that fails its check fails only after the take profit was placed.
struct ExitPlan {
    std::optional<OrderParams> take_profit;
    std::optional<Result<OrderParams>> stop_loss;
};

Result<ExitPlan> plan_exit(const StatefulStrategy& strategy, const std::string& id, const OrderSize& size,
                           std::optional<double> tp, std::optional<double> sl, const CommandRules& rules) {
    const OrderState* order = strategy.trader().state().order_pool.find(id);
    if (order == nullptr)
        return fail(fmt::format("Failed to find entry order with id '{}'", id));
    // Both prices are checked before either order is placed.
    if (tp)
        if (auto checked = check_price("tp", *tp); !checked)
            return std::unexpected(std::move(checked.error()));
    if (sl)
        if (auto checked = check_price("sl", *sl); !checked)
            return std::unexpected(std::move(checked.error()));

    Standing standing;
    switch (order->kind) {
    case Kind::OpenCreated:
        // Exits may be prepared before the entry fills.
        standing.side = order->entry_order.params.side;
        standing.price = order->entry_order.params.price;
        standing.remaining = order->entry_order.params.quantity;
        break;
    case Kind::OpenPartiallyFilled:
    case Kind::OpenFilled:
    case Kind::CloseCreated:
    case Kind::ClosePartiallyFilled: {
        auto summary = opened_summary(*order, rules);
        if (!summary)
            return std::unexpected(std::move(summary.error()));
        standing.side = summary->side;
        standing.price = summary->entry_price;
        standing.remaining = summary->quantity;
        if (order->is(Kind::ClosePartiallyFilled)) {
            auto closed = closed_quantity(*order, rules);
            if (!closed)
                return std::unexpected(std::move(closed.error()));
            standing.remaining -= *closed;
        }
        break;
    }
    case Kind::CloseFilled:
        return fail("Cannot place exit orders when the entry orders are not filled yet or already exiting");
    }

    double quantity = size.value;
    if (size.unit == OrderSize::Unit::Quote)
        return fail("Quote order size as exit is not supported");
    if (size.unit == OrderSize::Unit::Percentage)
        quantity = size.value * position_quantity(strategy, standing.side);
    if (!(quantity > 0.0))
        return fail("Order size must be greater than 0");
    if (quantity > standing.remaining + tolerance_of(strategy))
        return fail("Order size must be less than or equal to the remaining quantity");

    const bool long_position = standing.side == OrderSide::Buy;
    // A hedge-mode entry's exits are hedge and reduce-only, as its close is:
    // only that is a close of the entry's own position to the venues.
    const bool hedge_mode = order->entry_order.params.hedge_mode;
    const std::string entry_price = display_float(standing.price);
    ExitPlan plan;
    if (tp) {
        if (long_position && !(*tp > standing.price))
            return fail(fmt::format("Take profit price must be higher than '{}' since it is a buy order", entry_price));
        if (!long_position && !(*tp < standing.price))
            return fail(fmt::format("Take profit price must be lower than '{}' since it is a sell order", entry_price));
        OrderParams take_profit;
        take_profit.id = id;
        take_profit.side = inverse_order_side(standing.side);
        take_profit.quantity = quantity;
        take_profit.limit = *tp;
        take_profit.hedge = hedge_mode;
        take_profit.reduce = true;
        plan.take_profit = std::move(take_profit);
    }
    if (sl) {
        if (long_position && !(*sl < standing.price))
            plan.stop_loss =
                fail(fmt::format("Stop loss price must be lower than '{}' since it is a buy order", entry_price));
        else if (!long_position && !(*sl > standing.price))
            plan.stop_loss =
                fail(fmt::format("Stop loss price must be higher than '{}' since it is a sell order", entry_price));
        else {
            OrderParams stop_loss;
            stop_loss.id = id;
            stop_loss.side = inverse_order_side(standing.side);
            stop_loss.quantity = quantity;
            stop_loss.stop = StopParams{*sl, long_position ? Direction::Down : Direction::Up};
            stop_loss.hedge = hedge_mode;
            stop_loss.reduce = hedge_mode;
            plan.stop_loss = std::move(stop_loss);
        }
    }
    return plan;
}

} // namespace

Task<Result<void>> exit(StatefulStrategy& strategy, std::string id, OrderSize size, std::optional<double> tp,
                        std::optional<double> sl, CommandRules rules) {
    auto plan = plan_exit(strategy, id, size, tp, sl, rules);
    if (!plan)
        co_return std::unexpected(std::move(plan.error()));
    if (plan->take_profit) {
        auto placed = co_await strategy.order(std::move(*plan->take_profit));
        if (!placed)
            co_return std::unexpected(std::move(placed.error()));
    }
    if (plan->stop_loss) {
        if (!*plan->stop_loss)
            co_return std::unexpected(std::move(plan->stop_loss->error()));
        auto placed = co_await strategy.order(std::move(**plan->stop_loss));
        if (!placed)
            co_return std::unexpected(std::move(placed.error()));
    }
    co_return Result<void>();
}

Task<Result<void>> close(StatefulStrategy& strategy, std::string id, OrderSize size, CommandRules rules) {
    // Checked before anything is cancelled.
    auto plan = plan_close(strategy, id, size, rules);
    if (!plan)
        co_return std::unexpected(std::move(plan.error()));
    // Whatever of the order still rests goes first; an entry already filled
    // has nothing to cancel, which is fine here.
    auto cancelled = co_await strategy.cancel(id);
    (void)cancelled;
    co_return co_await place_close(strategy, id, *plan);
}

Task<Result<void>> close_all(StatefulStrategy& strategy, CommandRules rules) {
    // A copy: the orders placed below change the pool while the loop runs.
    const trader::OrderPool pool = strategy.trader().state().order_pool;
    for (const auto& [id, order] : pool) {
        if (!order.is(Kind::OpenPartiallyFilled) && !order.is(Kind::OpenFilled))
            continue;
        auto summary = opened_summary(order, rules);
        if (!summary) {
            VX_ERROR(rules.failure_log_target, "{}", summary.error().message());
            continue;
        }
        auto cancelled = co_await strategy.cancel(id);
        (void)cancelled;
        auto placed = co_await strategy.market_order(
            closing_order(id, summary->side, summary->quantity, order.entry_order.params.hedge_mode));
        if (!placed)
            VX_ERROR(rules.failure_log_target, "{}", placed.error().message());
    }
    co_return Result<void>();
}

Task<Result<OrderResponse>> cancel(StatefulStrategy& strategy, std::string id) {
    auto requests = resting_orders(strategy, id);
    if (!requests)
        co_return std::unexpected(std::move(requests.error()));
    // Several go out together; the answer of the last one is the command's.
    std::vector<CancelAnswer> answers;
    co_await utils::together(cancel_tasks(strategy.trader_mut(), std::move(*requests), answers));
    co_return std::move(*answers.back());
}

} // namespace zorvane::strategy::common
