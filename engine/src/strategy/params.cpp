#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy_params.hpp"
#include "zorvane/strategy/live_strategy/live_strategy_params.hpp"

namespace zorvane::strategy {

namespace {

using vx_core::utils::debug_text;

std::string intervals_text(const std::vector<vx_core::domain::exchanges::entities::market::Interval>& intervals) {
    std::string out = "[";
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        if (i != 0)
            out += ", ";
        out += fmt::format("{}", debug_string(intervals[i]));
    }
    return out + "]";
}

} // namespace

namespace backtest_strategy {

std::string debug_string(const BacktestStrategyParams& p) {
    return fmt::format("BacktestStrategyParams {{ symbol: {}, exchange: {}, intervals: {}, start_date: {}, end_date: {}, "
                       "slippage: {}, comission: {}, leverage: {}, initial_capital: {}, candle_length: {}, "
                       "order_size: {} }}",
                       debug_text(p.symbol), debug_text(p.exchange), intervals_text(p.intervals),
                       debug_text(p.start_date), debug_text(p.end_date), debug_text(p.slippage),
                       debug_text(p.comission), debug_text(p.leverage), debug_text(p.initial_capital),
                       p.candle_length, debug_text(p.order_size));
}

} // namespace backtest_strategy

namespace live_strategy {

std::string debug_string(const LiveStrategyParams& p) {
    return fmt::format("LiveStrategyParams {{ exchange: {}, symbol: {}, intervals: {}, comission: {}, leverage: {}, "
                       "order_size: {}, candle_length: {}, initial_capital: {} }}",
                       debug_text(p.exchange), debug_text(p.symbol), intervals_text(p.intervals),
                       debug_text(p.comission), debug_text(p.leverage), debug_text(p.order_size), p.candle_length,
                       debug_text(p.initial_capital));
}

} // namespace live_strategy

} // namespace zorvane::strategy
