#pragma once

// The run's statistics as a trader reports them (computed from its state by
// zorvane::trader::common::performance). Every figure is recomputed on each
// call; nothing here is cached.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "zorvane/statistics/value_with_time.hpp"
#include "zorvane/trader/trade/closed_trade.hpp"
#include "zorvane/trader/trade/opened_trade.hpp"

namespace zorvane::statistics {

struct MaxDrawdown {
    double value = 0.0;
    double percentage = 0.0; // a fraction of the initial capital, not multiplied by 100

    friend bool operator==(const MaxDrawdown&, const MaxDrawdown&) = default;
};

struct SharpeRatioData {
    vx_core::utils::time::UtcDateTime start_time{};
    vx_core::utils::time::UtcDateTime end_time{};
    double sharpe_ratio = 0.0;

    friend bool operator==(const SharpeRatioData&, const SharpeRatioData&) = default;
};

struct SharpeRatio {
    std::vector<SharpeRatioData> monthly; // not computed: always empty
    std::vector<SharpeRatioData> yearly;  // not computed: always empty
    double total = 0.0;

    // NaN compares unequal, as floats do.
    friend bool operator==(const SharpeRatio&, const SharpeRatio&) = default;
};

struct MonteCarloData {
    double median = 0.0;
    double p95 = 0.0;

    friend bool operator==(const MonteCarloData&, const MonteCarloData&) = default;
};

// No simulation is run: the figures are reported as zero.
struct MonteCarlo {
    MonteCarloData drawdown;
    MonteCarloData profit;

    friend bool operator==(const MonteCarlo&, const MonteCarlo&) = default;
};

struct Performance {
    double final_balance = 0.0;
    std::uint64_t total_trades = 0;
    std::uint64_t total_losing_trades = 0;
    std::uint64_t total_winning_trades = 0;
    double best_trade_pnl = 0.0;
    double worst_trade_pnl = 0.0;
    std::uint64_t highest_winning_streak = 0;
    std::uint64_t highest_losing_streak = 0;
    double win_rate = 0.0;
    double net_profit = 0.0;
    double profit_factor = 0.0;
    double total_profit = 0.0;
    double total_loss = 0.0;
    double average_profit = 0.0;
    double average_loss = 0.0;
    MaxDrawdown max_drawdown;
    std::chrono::nanoseconds average_trade_duration{0};
    SharpeRatio sharpe_ratio;
    MonteCarlo monte_carlo;
    double roi = 0.0;
    double largest_roi = 0.0;
    double smallest_roi = 0.0;
    std::vector<trader::trade::OpenedTrade> opened_trades;
    std::vector<trader::trade::ClosedTrade> closed_trades;
    std::vector<ValueWithTime<double>> equities;
    std::vector<ValueWithTime<double>> drawdowns;

    friend bool operator==(const Performance&, const Performance&) = default;
};

// Record texts in field order: MaxDrawdown { value: 0.0, percentage: 0.0 } ...
std::string debug_string(const MaxDrawdown& value);
std::string debug_string(const SharpeRatioData& value);
std::string debug_string(const SharpeRatio& value);
std::string debug_string(const MonteCarloData& value);
std::string debug_string(const MonteCarlo& value);
std::string debug_string(const Performance& value);

} // namespace zorvane::statistics
