/*
 * Implements the strategy commands by forwarding them to the free functions in common, handing
 * over the strategy itself and, where behaviour differs between strategies, rules_. Those
 * functions call back into the strategy: entry ends in order, and close goes through cancel and
 * then market_order. Position, performance and market data come straight from the owned trader.
 */
#include "zorvane/strategy/common/command_strategy.hpp"

#include <utility>

#include "zorvane/strategy/common/orders.hpp"

namespace zorvane::strategy::common {

// Takes sole ownership of the trader and keeps its own copy of the rules, which later commands
// pass on by value.
CommandStrategy::CommandStrategy(CommandRules rules, OrderSize order_size,
                                 std::optional<std::shared_ptr<notification::Notification>> notification,
                                 std::unique_ptr<trader::StatefulTrader> trader)
    : state_{order_size}, trader_(std::move(trader)), notification_(std::move(notification)), rules_(rules) {}

Task<Result<void>> CommandStrategy::init() { co_return Result<void>(); }

// The commands hand back their own work's task rather than await it in one
// of theirs: a coroutine frame and its resumptions fewer per order.

Task<Result<void>> CommandStrategy::update(trader::market::MarketDataUpdate update) {
    return trader_->update(std::move(update));
}

Task<Result<strategy::OrderResponse>> CommandStrategy::market_order(OrderParams params) {
    // The returned task still refers to this strategy, so the strategy must outlive it. The
    // common:: prefix is needed, as the plain name would find this member.
    return common::market_order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> CommandStrategy::limit_order(OrderParams params) {
    return common::limit_order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> CommandStrategy::stop_order(OrderParams params) {
    return common::stop_order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> CommandStrategy::entry(OrderParams params) {
    return common::entry(*this, std::move(params), rules_);
}

Task<Result<void>> CommandStrategy::exit(std::string id, OrderSize size, std::optional<double> tp,
                                         std::optional<double> sl) {
    // Take profit is placed before stop loss, so a failure on the second leaves the first
    // standing.
    return common::exit(*this, std::move(id), size, tp, sl, rules_);
}

Task<Result<strategy::OrderResponse>> CommandStrategy::order(OrderParams params) {
    return common::order(*this, std::move(params));
}

Task<Result<strategy::OrderResponse>> CommandStrategy::cancel(std::string id) {
    return common::cancel(*this, std::move(id));
}

Task<Result<void>> CommandStrategy::close(std::string id, OrderSize size) {
    // A percentage size is a share of the position: 0.5 of a position of 4 closes 2, before
    // cutting to the quantity step. The size is planned before resting orders are cancelled.
    return common::close(*this, std::move(id), size, rules_);
}

// An order that fails to close is logged and the loop moves on, so success does not prove that the
// position is flat.
Task<Result<void>> CommandStrategy::close_all() { return common::close_all(*this, rules_); }

Result<double> CommandStrategy::get_order_size() const { return common::get_order_size(*this, state_.order_size); }

Result<double> CommandStrategy::get_current_equity() const { return common::get_current_equity(*this); }

Result<double> CommandStrategy::get_current_available_balance() const {
    return common::get_current_available_balance(*this);
}

Result<double> CommandStrategy::get_current_wallet_balance() const {
    return common::get_current_wallet_balance(*this);
}

trader::trade::Position CommandStrategy::position() const { return trader_->position(); }

Result<statistics::Performance> CommandStrategy::performance() const { return trader_->performance(); }

} // namespace zorvane::strategy::common
