#pragma once

// Where a run's past candles come from. A backtest replays them and a live run
// primes its strategy with them; the CSV source and the exchange source both
// serve through this interface, held as a shared boxed object.

#include <functional>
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
// Takes a source's candles one at a time, told first how many will come.
struct CandleSink {
    std::function<void(std::size_t)> expect;
    std::function<void(vx_core::domain::exchanges::entities::market::UnifiedCandle&&)> take;
};

class Datahub {
public:
    virtual ~Datahub() = default;

    virtual Task<Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle>>> candle(
        vx_core::domain::exchanges::entities::CurrencyPair symbol,
        vx_core::domain::exchanges::entities::market::Interval interval,
        vx_core::domain::exchanges::entities::Exchange exchange, vx_core::utils::time::UtcDateTime start_time,
        vx_core::utils::time::UtcDateTime end_time) const = 0;

    // The candles `candle` gives, in the same order, handed to `take` one at a
    // time: a caller that keeps them in a form of its own need not hold them
    // all twice. Nothing is taken when the call fails before its first candle.
    virtual Task<Result<void>> each_candle(vx_core::domain::exchanges::entities::CurrencyPair symbol,
                                           vx_core::domain::exchanges::entities::market::Interval interval,
                                           vx_core::domain::exchanges::entities::Exchange exchange,
                                           vx_core::utils::time::UtcDateTime start_time,
                                           vx_core::utils::time::UtcDateTime end_time, CandleSink take) const {
        auto candles = co_await candle(std::move(symbol), interval, exchange, start_time, end_time);
        if (!candles)
            co_return std::unexpected(std::move(candles.error()));
        take.expect(candles->size());
        for (auto& candle : *candles)
            take.take(std::move(candle));
        co_return Result<void>{};
    }

    virtual Task<Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedPublicTrade>>> trade(
        vx_core::domain::exchanges::entities::CurrencyPair symbol,
        vx_core::domain::exchanges::entities::order::OrderSide side,
        vx_core::domain::exchanges::entities::Exchange exchange) const = 0;

    virtual std::string debug_string() const = 0;
};

using SharedDatahub = std::shared_ptr<const Datahub>;

inline std::string debug_string(const Datahub& source) { return source.debug_string(); }

} // namespace zorvane::datahub
