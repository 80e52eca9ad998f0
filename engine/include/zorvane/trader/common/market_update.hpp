#pragma once

// What both traders do on every candle or trade (advance the market and the
// four balance series, publish the market update), and the check every order
// update passes before it reaches the order pool.

#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "zorvane/error.hpp"
#include "zorvane/trader/market/market_data.hpp"
#include "zorvane/trader/trader.hpp"
#include "zorvane/trader/trader_state.hpp"

namespace zorvane::trader::common {

// Profit of the open positions at the last price.
double unrealised_pnl(const TraderState& state);

// Applies the market data, then appends one point to each of the
// wallet-balance, available-balance, equity and drawdown series and sends
// (equity, available balance). Fails with "`update` was called before `init`"
// on empty balance series, keeping the new market data.
Result<void> update(TraderState& state, MarketUpdateSender& market_update_tx,
                    const market::MarketDataUpdate& market_update);

// Only updates of this bot with a status the pool handles (Created,
// PartiallyFilled, PartiallyFilledCancelled, Filled, Triggered) get through.
Result<void> verify_order_update(const TraderState& state,
                                 const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& update);

} // namespace zorvane::trader::common
