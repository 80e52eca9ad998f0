#include "zorvane/trader/common/market_update.hpp"

#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "zorvane/trader/common/order_pool.hpp"
#include "zorvane/trader/trade/condense.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::trader::common {

namespace {

using vx_core::domain::exchanges::entities::order::ClientOrderId;
using vx_core::domain::exchanges::entities::order::OrderSide;
using vx_core::domain::exchanges::entities::order::OrderStatus;
using vx_core::utils::display_float;
using Kind = strategy::OrderState::Kind;

} // namespace

double unrealised_pnl(const TraderState& state) {
    const double last = state.market.last_price;
    double pnl = 0.0;
    for (const auto& [id, order] : state.order_pool) {
        if (order.is(Kind::OpenCreated) || order.is(Kind::CloseFilled))
            continue;
        const auto position = trade::summarize_opened_trades(order.opened_trades);
        if (!position || !*position) {
            if (!position)
                VX_ERROR(kLogTarget, "{}", position.error().message());
            continue;
        }
        double quantity = (*position)->quantity;
        if (order.is(Kind::ClosePartiallyFilled)) {
            // Only what is still open moves with the price.
            const auto closed = trade::closed_quantity(order.closed_trades);
            if (!closed) {
                VX_ERROR(kLogTarget, "{}", closed.error().message());
                continue;
            }
            quantity -= closed->value_or(0.0);
        }
        const double entry = state.valuation.entry_price(order.opened_trades, (*position)->entry_price);
        pnl += state.valuation.pnl((*position)->side, quantity, entry, last);
    }
    return pnl;
}

Result<void> update(TraderState& s, MarketUpdateSender& market_update_tx, const market::MarketDataUpdate& update) {
    s.market.apply(update);
    VX_DEBUG(kLogTarget, "[UPDATE] Updated market data {}", debug_string(s.market));
    const double unrealised = unrealised_pnl(s);
    if (s.wallet_balances.empty() || s.available_balances.empty())
        return fail("`update` was called before `init`");
    const double wallet = s.wallet_balances.back().value;
    const double available = s.available_balances.back().value;
    const double equity = unrealised + wallet;
    const double drawdown = s.initial_capital - equity;
    const auto now = s.market.current_time;
    s.wallet_balances.push_back({wallet, now});
    s.available_balances.push_back({available, now});
    s.equities.push_back({equity, now});
    s.drawdowns.push_back({drawdown, now});
    (void)market_update_tx.send(market::MarketUpdate{{equity, now}, {available, now}});
    VX_DEBUG(kLogTarget,
             "[UPDATE] Current Time: {}, Unrealised Pnl: {}, Initial Capital: {}, Wallet Balance: {}, Available "
             "Balance: {}, Equity: {}, Drawdown: {}, bot_id: {}, order_pool: {}",
             vx_core::utils::time::to_rfc3339(now), display_float(unrealised), display_float(s.initial_capital),
             display_float(wallet), display_float(available), display_float(equity), display_float(drawdown),
             utils::uuid_text(s.bot_id), debug_string(s.order_pool));
    return {};
}

Result<void> verify_order_update(const TraderState& state,
                                 const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& u) {
    if (!ClientOrderId::verify_bot_id(u.client_order_id, state.bot_id)) {
        VX_WARN(kLogTarget, "[VERIFY_ORDER_UPDATE] Ignoring order update for a different bot");
        return fail("[VERIFY_ORDER_UPDATEE] Ignoring order update for a different bot");
    }
    switch (u.status) {
    case OrderStatus::Created:
    case OrderStatus::PartiallyFilled:
    case OrderStatus::PartiallyFilledCancelled:
    case OrderStatus::Filled:
    case OrderStatus::Triggered:
        return {};
    default:
        return fail(fmt::format(
            "[VERIFY_ORDER_UPDATEE] Received order update with status {}, which can't be handled locally",
            debug_string(u.status)));
    }
}

} // namespace zorvane::trader::common
