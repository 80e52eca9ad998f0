#pragma once

// Where a run's past candles come from. A backtest replays them and a live run
// primes its strategy with them; the CSV source and the exchange source both
// serve through this interface, held as a shared boxed object.

#include <memory>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_public_trade.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "zorvane/error.hpp"

namespace zorvane::datahub {

// Safe to call from any thread; an implementation keeps no state that a call
// could change.
class Datahub {
public:
    virtual ~Datahub() = default;

    virtual Task<Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle>>> candle(
        vx_core::domain::exchanges::entities::CurrencyPair symbol,
        vx_core::domain::exchanges::entities::market::Interval interval,
        vx_core::domain::exchanges::entities::Exchange exchange, vx_core::utils::time::UtcDateTime start_time,
        vx_core::utils::time::UtcDateTime end_time) const = 0;

    virtual Task<Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedPublicTrade>>> trade(
        vx_core::domain::exchanges::entities::CurrencyPair symbol,
        vx_core::domain::exchanges::entities::order::OrderSide side,
        vx_core::domain::exchanges::entities::Exchange exchange) const = 0;

    virtual std::string debug_string() const = 0;
};

using SharedDatahub = std::shared_ptr<const Datahub>;

inline std::string debug_string(const Datahub& source) { return source.debug_string(); }

} // namespace zorvane::datahub
