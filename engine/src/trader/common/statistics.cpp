#include "zorvane/trader/common/statistics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/float_text.hpp"
#include "zorvane/trader/common/order_pool.hpp"
#include "zorvane/trader/common/quantity.hpp"
#include "zorvane/trader/trade/condense.hpp"

namespace zorvane::trader::common {

namespace {

using vx_core::domain::exchanges::entities::order::OrderSide;
using vx_core::utils::time::UtcDateTime;
using Kind = strategy::OrderState::Kind;

// The first points of the series are made when the trader is created and
// carry the epoch; they are not part of the run.
std::vector<statistics::ValueWithTime<double>> without_seed(const Series& series) {
    std::vector<statistics::ValueWithTime<double>> out;
    out.reserve(series.size());
    for (const auto& point : series)
        if (point.timestamp != UtcDateTime{})
            out.push_back(point);
    return out;
}

double sharpe_total(const Series& equities) {
    const std::size_t n = equities.size() < 2 ? 0 : equities.size() - 1;
    if (n == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const auto ret = [&](std::size_t i) {
        const double previous = equities[i - 1].value;
        const double current = equities[i].value;
        return previous == 0.0 || current == 0.0 ? 0.0 : current / previous - 1.0;
    };
    double sum = 0.0;
    for (std::size_t i = 1; i <= n; ++i)
        sum += ret(i);
    const double mean = sum / static_cast<double>(n);
    double squares = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
        const double d = ret(i) - mean;
        squares += d * d;
    }
    const double sigma = std::sqrt(squares / static_cast<double>(n));
    // 0.02 per series step, as the statistic is defined; no annualisation.
    return sigma == 0.0 ? 0.0 : (mean - 0.02) / sigma;
}

} // namespace

trade::Position position(const TraderState& state) {
    trade::Position out;
    for (const auto& [id, order] : state.order_pool) {
        if (order.is(Kind::OpenCreated))
            continue;
        const auto opened = trade::summarize_opened_trades(order.opened_trades);
        if (!opened || !*opened) {
            // The pool never leaves a filled order without consistent trades;
            // should it happen, that order is left out rather than guessed at.
            if (!opened)
                VX_ERROR(kLogTarget, "{}", opened.error().message());
            continue;
        }
        double quantity = (*opened)->quantity;
        if (order.has_closed_trades()) {
            const auto closed = trade::closed_quantity(order.closed_trades);
            if (!closed) {
                VX_ERROR(kLogTarget, "{}", closed.error().message());
                continue;
            }
            quantity -= closed->value_or(0.0);
            if (std::fabs(quantity) < closing_tolerance(state.symbol_info, order, (*opened)->quantity))
                continue;
        }
        trade::PositionData& side = (*opened)->side == OrderSide::Buy ? out.long_ : out.short_;
        side.avg_price = (side.avg_price * side.quantity + (*opened)->entry_price * quantity) / (side.quantity + quantity);
        side.quantity += quantity;
    }
    return out;
}

double closed_trade_pnl(const trade::ClosedTrade& trade, double fee_rate, const Valuation& valuation) {
    if (valuation.is_inverse()) {
        const double entry = valuation.notional(trade.quantity, trade.entry_price);
        const double exit = valuation.notional(trade.quantity, trade.exit_price);
        return trade.side == OrderSide::Sell ? entry - exit * (1.0 + fee_rate) : exit - entry * (1.0 + fee_rate);
    }
    const double entry = trade.entry_price * trade.quantity;
    const double exit = trade.exit_price * trade.quantity;
    return trade.side == OrderSide::Sell ? exit * (1.0 - fee_rate) - entry : entry * (1.0 - fee_rate) - exit;
}

Result<statistics::Performance> performance(const TraderState& s) {
    if (s.equities.empty())
        return fail("`performance` was called before `init`");
    VX_INFO(kLogTarget, "Final Equity: {}", vx_core::utils::display_float(s.equities.back().value));
    if (s.wallet_balances.empty())
        return fail("`performance` was called before `init`");

    statistics::Performance p;
    p.final_balance = s.wallet_balances.back().value;

    std::uint64_t winning_run = 0;
    std::uint64_t losing_run = 0;
    std::chrono::nanoseconds total_duration{0};
    bool first = true;
    for (const trade::ClosedTrade& trade : s.closed_trades) {
        const double pnl = closed_trade_pnl(trade, s.taker_fees, s.valuation);
        ++p.total_trades;
        p.net_profit += pnl;
        if (pnl > 0.0) {
            ++p.total_winning_trades;
            p.total_profit += pnl;
            ++winning_run;
            losing_run = 0;
        } else if (pnl < 0.0) {
            ++p.total_losing_trades;
            p.total_loss += pnl;
            ++losing_run;
            winning_run = 0;
        } else {
            winning_run = 0;
            losing_run = 0;
        }
        p.highest_winning_streak = std::max(p.highest_winning_streak, winning_run);
        p.highest_losing_streak = std::max(p.highest_losing_streak, losing_run);
        p.best_trade_pnl = first ? pnl : std::max(p.best_trade_pnl, pnl);
        p.worst_trade_pnl = first ? pnl : std::min(p.worst_trade_pnl, pnl);
        first = false;
        total_duration += trade.exit_time - trade.entry_time;
    }

    const auto count = static_cast<double>(p.total_trades);
    p.win_rate = p.total_trades == 0 ? 0.0 : static_cast<double>(p.total_winning_trades) / count;
    p.profit_factor = p.total_loss == 0.0 ? 0.0 : std::fabs(p.total_profit / p.total_loss);
    p.average_profit = p.total_winning_trades == 0 ? 0.0 : p.total_profit / static_cast<double>(p.total_winning_trades);
    p.average_loss = p.total_losing_trades == 0 ? 0.0 : p.total_loss / static_cast<double>(p.total_losing_trades);

    if (s.drawdowns.empty())
        p.max_drawdown.value = 0.0;
    else
        p.max_drawdown.value = std::max_element(s.drawdowns.begin(), s.drawdowns.end(), [](const auto& a, const auto& b) {
                                   return a.value < b.value;
                               })->value;
    p.max_drawdown.percentage = p.max_drawdown.value / s.initial_capital;

    p.average_trade_duration =
        total_duration / static_cast<std::int64_t>(p.total_trades == 0 ? 1 : p.total_trades);
    p.sharpe_ratio.total = sharpe_total(s.equities);

    p.roi = (p.final_balance - s.initial_capital) / s.initial_capital;
    p.largest_roi = p.best_trade_pnl / s.initial_capital;
    p.smallest_roi = p.worst_trade_pnl / s.initial_capital;

    p.opened_trades = s.opened_trades;
    p.closed_trades = s.closed_trades;
    p.equities = without_seed(s.equities);
    p.drawdowns = without_seed(s.drawdowns);
    return p;
}

} // namespace zorvane::trader::common
