#pragma once

// The parameters of Paper, Live and LiveTestnet runs and of each copy-trade
// follower. No dates and no slippage.

#include <cstdint>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "zorvane/strategy/order_size.hpp"

namespace zorvane::strategy::live_strategy {

struct LiveStrategyParams {
    vx_core::domain::exchanges::entities::Exchange exchange = vx_core::domain::exchanges::entities::Exchange::BybitLinear;
    vx_core::domain::exchanges::entities::CurrencyPair symbol;
    std::vector<vx_core::domain::exchanges::entities::market::Interval> intervals;
    double comission = 0.0; // fee rate
    double leverage = 0.0;
    OrderSize order_size;
    std::uint16_t candle_length = 0;
    double initial_capital = 0.0;

    friend bool operator==(const LiveStrategyParams&, const LiveStrategyParams&) = default;
};

std::string debug_string(const LiveStrategyParams& params);

} // namespace zorvane::strategy::live_strategy
