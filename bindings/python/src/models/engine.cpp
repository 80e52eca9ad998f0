// Conversions between the engine's strategy and statistics records and the
// model values. None can fail: the engine's values all have a Python form.

#include "models/engine.hpp"

#include "models/models.hpp"

namespace zorvane::models {
namespace {

Duration to_duration(std::chrono::nanoseconds span) noexcept {
    constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
    std::int64_t secs = span.count() / kNanosPerSecond;
    std::int64_t nanos = span.count() % kNanosPerSecond;
    if (nanos < 0) {
        secs -= 1;
        nanos += kNanosPerSecond;
    }
    return Duration{secs, static_cast<std::int32_t>(nanos)};
}

template <typename To, typename From>
std::vector<To> convert_all(std::vector<From> items) {
    std::vector<To> out;
    out.reserve(items.size());
    for (From& item : items)
        out.push_back(To::from(std::move(item)));
    return out;
}

} // namespace

PositionData PositionData::from(const zorvane::trader::trade::PositionData& data) {
    return PositionData{data.quantity, data.avg_price};
}

Position Position::from(const zorvane::trader::trade::Position& position) {
    return Position{PositionData::from(position.long_), PositionData::from(position.short_)};
}

OpenedTrade OpenedTrade::from(zorvane::trader::trade::OpenedTrade trade) {
    return OpenedTrade{
        .quantity = trade.quantity,
        .side = from_domain(trade.side),
        .entry_price = trade.entry_price,
        .entry_time = to_timestamp(trade.entry_time),
        .id = std::move(trade.id),
    };
}

ClosedTrade ClosedTrade::from(zorvane::trader::trade::ClosedTrade trade) {
    return ClosedTrade{
        .quantity = trade.quantity,
        .entry_price = trade.entry_price,
        .entry_time = to_timestamp(trade.entry_time),
        .exit_price = trade.exit_price,
        .exit_time = to_timestamp(trade.exit_time),
        .id = std::move(trade.id),
        .side = from_domain(trade.side),
    };
}

MaxDrawdown MaxDrawdown::from(const zorvane::statistics::MaxDrawdown& drawdown) {
    return MaxDrawdown{drawdown.value, drawdown.percentage};
}

SharpeRatioData SharpeRatioData::from(const zorvane::statistics::SharpeRatioData& data) {
    return SharpeRatioData{to_timestamp(data.start_time), to_timestamp(data.end_time), data.sharpe_ratio};
}

SharpeRatio SharpeRatio::from(zorvane::statistics::SharpeRatio ratio) {
    return SharpeRatio{convert_all<SharpeRatioData>(std::move(ratio.monthly)),
                       convert_all<SharpeRatioData>(std::move(ratio.yearly)), ratio.total};
}

MonteCarloData MonteCarloData::from(const zorvane::statistics::MonteCarloData& data) {
    return MonteCarloData{data.median, data.p95};
}

MonteCarlo MonteCarlo::from(const zorvane::statistics::MonteCarlo& monte_carlo) {
    return MonteCarlo{MonteCarloData::from(monte_carlo.drawdown), MonteCarloData::from(monte_carlo.profit)};
}

FloatWithTime FloatWithTime::from(const zorvane::statistics::ValueWithTime<double>& point) {
    return FloatWithTime{point.value, to_timestamp(point.timestamp)};
}

Performance Performance::from(zorvane::statistics::Performance performance) {
    return Performance{
        .final_balance = performance.final_balance,
        .total_trades = performance.total_trades,
        .total_losing_trades = performance.total_losing_trades,
        .total_winning_trades = performance.total_winning_trades,
        .best_trade_pnl = performance.best_trade_pnl,
        .worst_trade_pnl = performance.worst_trade_pnl,
        .highest_winning_streak = performance.highest_winning_streak,
        .highest_losing_streak = performance.highest_losing_streak,
        .win_rate = performance.win_rate,
        .net_profit = performance.net_profit,
        .profit_factor = performance.profit_factor,
        .total_profit = performance.total_profit,
        .total_loss = performance.total_loss,
        .average_profit = performance.average_profit,
        .average_loss = performance.average_loss,
        .max_drawdown = MaxDrawdown::from(performance.max_drawdown),
        .average_trade_duration = to_duration(performance.average_trade_duration),
        .sharpe_ratio = SharpeRatio::from(std::move(performance.sharpe_ratio)),
        .monte_carlo = MonteCarlo::from(performance.monte_carlo),
        .roi = performance.roi,
        .largest_roi = performance.largest_roi,
        .smallest_roi = performance.smallest_roi,
        .opened_trades = convert_all<OpenedTrade>(std::move(performance.opened_trades)),
        .closed_trades = convert_all<ClosedTrade>(std::move(performance.closed_trades)),
        .equities = convert_all<FloatWithTime>(std::move(performance.equities)),
        .drawdowns = convert_all<FloatWithTime>(std::move(performance.drawdowns)),
    };
}

zorvane::strategy::OrderSize to_engine(const OrderSize& size) noexcept {
    using Unit = zorvane::strategy::OrderSize::Unit;
    switch (size.unit) {
    case OrderSizeUnit::Base:
        return {Unit::Base, size.value};
    case OrderSizeUnit::Quote:
        return {Unit::Quote, size.value};
    case OrderSizeUnit::Percentage:
        break;
    }
    return {Unit::Percentage, size.value};
}

zorvane::strategy::OrderParams to_engine(const OrderParams& params) {
    std::optional<zorvane::strategy::StopParams> stop;
    if (params.stop)
        stop = zorvane::strategy::StopParams{params.stop->trigger_price, to_domain(params.stop->trigger_direction)};
    return zorvane::strategy::OrderParams{
        .id = params.id,
        .side = to_domain(params.side),
        .quantity = params.quantity,
        .limit = params.limit,
        .stop = stop,
        .hedge = params.hedge,
        .reduce = params.reduce,
        .market_price = params.market_price,
    };
}

} // namespace zorvane::models
