// Performance statistics and the copy-trade update: MonteCarloData,
// MonteCarlo, FloatWithTime, Performance and CopyTradeUpdate. Only the engine
// makes them.

#include "models/framework.hpp"

namespace zorvane::models::py {
namespace {

constexpr FieldSpec<MonteCarloData> kMonteCarloDataFields[] = {
    field<&MonteCarloData::median, F64>("median", "median"),
    field<&MonteCarloData::p95, F64>("p95", "p95"),
};

constexpr FieldSpec<MonteCarlo> kMonteCarloFields[] = {
    field<&MonteCarlo::drawdown, Rec<MonteCarloData>>("drawdown", "drawdown"),
    field<&MonteCarlo::profit, Rec<MonteCarloData>>("profit", "profit"),
};

constexpr FieldSpec<FloatWithTime> kFloatWithTimeFields[] = {
    field<&FloatWithTime::value, F64Text>("value", "value"),
    field<&FloatWithTime::timestamp, TimeNanos>("timestamp", "timestamp"),
};

constexpr FieldSpec<Performance> kPerformanceFields[] = {
    field<&Performance::final_balance, F64>("final_balance", "finalBalance"),
    field<&Performance::total_trades, U64>("total_trades", "totalTrades"),
    field<&Performance::total_losing_trades, U64>("total_losing_trades", "totalLosingTrades"),
    field<&Performance::total_winning_trades, U64>("total_winning_trades", "totalWinningTrades"),
    field<&Performance::best_trade_pnl, F64>("best_trade_pnl", "bestTradePnl"),
    field<&Performance::worst_trade_pnl, F64>("worst_trade_pnl", "worstTradePnl"),
    field<&Performance::highest_winning_streak, U64>("highest_winning_streak", "highestWinningStreak"),
    field<&Performance::highest_losing_streak, U64>("highest_losing_streak", "highestLosingStreak"),
    field<&Performance::win_rate, F64>("win_rate", "winRate"),
    field<&Performance::net_profit, F64>("net_profit", "netProfit"),
    field<&Performance::profit_factor, F64>("profit_factor", "profitFactor"),
    field<&Performance::total_profit, F64>("total_profit", "totalProfit"),
    field<&Performance::total_loss, F64>("total_loss", "totalLoss"),
    field<&Performance::average_profit, F64>("average_profit", "averageProfit"),
    field<&Performance::average_loss, F64>("average_loss", "averageLoss"),
    field<&Performance::max_drawdown, Rec<MaxDrawdown>>("max_drawdown", "maxDrawdown"),
    field<&Performance::average_trade_duration, Span>("average_trade_duration", "averageTradeDuration"),
    field<&Performance::sharpe_ratio, Rec<SharpeRatio>>("sharpe_ratio", "sharpeRatio"),
    field<&Performance::monte_carlo, Rec<MonteCarlo>>("monte_carlo", "monteCarlo"),
    field<&Performance::roi, F64>("roi", "roi"),
    field<&Performance::largest_roi, F64>("largest_roi", "largestRoi"),
    field<&Performance::smallest_roi, F64>("smallest_roi", "smallestRoi"),
    field<&Performance::opened_trades, List<Rec<OpenedTrade>>>("opened_trades", "openedTrades"),
    field<&Performance::closed_trades, List<Rec<ClosedTrade>>>("closed_trades", "closedTrades"),
    field<&Performance::equities, List<Rec<FloatWithTime>>>("equities", "equities"),
    field<&Performance::drawdowns, List<Rec<FloatWithTime>>>("drawdowns", "drawdowns"),
};

constexpr FieldSpec<CopyTradeUpdate> kCopyTradeUpdateFields[] = {
    field<&CopyTradeUpdate::user_id, Str>("user_id", "userId"),
    field<&CopyTradeUpdate::copy_trade_id, Str>("copy_trade_id", "copyTradeId"),
    field<&CopyTradeUpdate::opened_trade_update, Opt<Rec<OpenedTrade>>>("opened_trade_update", "openedTradeUpdate"),
    field<&CopyTradeUpdate::closed_trade_update, Opt<Rec<ClosedTrade>>>("closed_trade_update", "closedTradeUpdate"),
    field<&CopyTradeUpdate::market_update, Opt<Pair<Rec<FloatWithTime>>>>("market_update", "marketUpdate"),
};

} // namespace

ZORVANE_MODELS_DEFINE_RECORD(MonteCarloData, kMonteCarloDataFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(MonteCarlo, kMonteCarloFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(FloatWithTime, kFloatWithTimeFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(Performance, kPerformanceFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(CopyTradeUpdate, kCopyTradeUpdateFields, TypeOptions{})

} // namespace zorvane::models::py
