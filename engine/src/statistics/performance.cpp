/*
 * Turns the performance figures into single-line text of the form "Name { field: value, ... }".
 * Each struct has its own debug_string overload, and the larger ones call the overloads of the
 * structs nested in them, so a Performance prints as one line with braces inside braces. Other
 * values go through debug_text, apart from plain counters, which fmt formats itself, and the
 * average trade duration, which has its own helper. The functions only read their argument and
 * share no state.
 */
#include "zorvane/statistics/performance.hpp"

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/duration_text.hpp"

namespace zorvane::statistics {

using vx_core::utils::debug_text;

// In a fmt format string "{{" and "}}" print one literal brace each, while a bare "{}" takes the
// next argument.
std::string debug_string(const MaxDrawdown& v) {
    return fmt::format("MaxDrawdown {{ value: {}, percentage: {} }}", debug_text(v.value), debug_text(v.percentage));
}

std::string debug_string(const SharpeRatioData& v) {
    return fmt::format("SharpeRatioData {{ start_time: {}, end_time: {}, sharpe_ratio: {} }}", debug_text(v.start_time),
                       debug_text(v.end_time), debug_text(v.sharpe_ratio));
}

std::string debug_string(const SharpeRatio& v) {
    return fmt::format("SharpeRatio {{ monthly: {}, yearly: {}, total: {} }}", debug_text(v.monthly),
                       debug_text(v.yearly), debug_text(v.total));
}

std::string debug_string(const MonteCarloData& v) {
    return fmt::format("MonteCarloData {{ median: {}, p95: {} }}", debug_text(v.median), debug_text(v.p95));
}

std::string debug_string(const MonteCarlo& v) {
    return fmt::format("MonteCarlo {{ drawdown: {}, profit: {} }}", debug_string(v.drawdown), debug_string(v.profit));
}

// Arguments match the labels by position alone: 26 placeholders, 26 arguments. Swapping two of the
// same type still compiles and prints values under the wrong label, so change both lists together.
// Note that the losing count comes before the winning one, while the streaks run the other way
// round.
std::string debug_string(const Performance& p) {
    return fmt::format(
        "Performance {{ final_balance: {}, total_trades: {}, total_losing_trades: {}, total_winning_trades: {}, "
        "best_trade_pnl: {}, worst_trade_pnl: {}, highest_winning_streak: {}, highest_losing_streak: {}, win_rate: {}, "
        "net_profit: {}, profit_factor: {}, total_profit: {}, total_loss: {}, average_profit: {}, average_loss: {}, "
        "max_drawdown: {}, average_trade_duration: {}, sharpe_ratio: {}, monte_carlo: {}, roi: {}, largest_roi: {}, "
        "smallest_roi: {}, opened_trades: {}, closed_trades: {}, equities: {}, drawdowns: {} }}",
        debug_text(p.final_balance), p.total_trades, p.total_losing_trades, p.total_winning_trades,
        debug_text(p.best_trade_pnl), debug_text(p.worst_trade_pnl), p.highest_winning_streak,
        p.highest_losing_streak, debug_text(p.win_rate), debug_text(p.net_profit), debug_text(p.profit_factor),
        debug_text(p.total_profit), debug_text(p.total_loss), debug_text(p.average_profit),
        debug_text(p.average_loss), debug_string(p.max_drawdown),
        vx_core::utils::debug_duration(p.average_trade_duration), debug_string(p.sharpe_ratio),
        debug_string(p.monte_carlo), debug_text(p.roi), debug_text(p.largest_roi), debug_text(p.smallest_roi),
        debug_text(p.opened_trades), debug_text(p.closed_trades), debug_text(p.equities), debug_text(p.drawdowns));
}

} // namespace zorvane::statistics
