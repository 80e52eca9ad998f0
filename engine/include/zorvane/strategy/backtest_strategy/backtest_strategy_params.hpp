#pragma once

// The parameters of a Backtest run, as its strategy and simulated trader take them.

#include <cstdint>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "zorvane/strategy/order_size.hpp"

namespace zorvane::strategy::backtest_strategy {

struct BacktestStrategyParams {
    vx_core::domain::exchanges::entities::CurrencyPair symbol;
    // Whose trading rules (symbol information) apply.
    vx_core::domain::exchanges::entities::Exchange exchange = vx_core::domain::exchanges::entities::Exchange::BybitLinear;
    std::vector<vx_core::domain::exchanges::entities::market::Interval> intervals;
    vx_core::utils::time::UtcDateTime start_date{};
    vx_core::utils::time::UtcDateTime end_date{};
    double slippage = 0.0;  // percent, for simulated market fills
    double comission = 0.0; // fee rate of simulated fills
    double leverage = 0.0;
    double initial_capital = 0.0;
    std::uint16_t candle_length = 0; // past candles kept per interval
    OrderSize order_size;

    friend bool operator==(const BacktestStrategyParams&, const BacktestStrategyParams&) = default;
};

// BacktestStrategyParams { symbol: .., exchange: .., ... order_size: .. }
std::string debug_string(const BacktestStrategyParams& params);

} // namespace zorvane::strategy::backtest_strategy
