#include "zorvane/runtime/backtest_replay.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "run_loops.hpp"
#include "vx_core/log/log.hpp"
#include "zorvane/runtime/request.hpp"

namespace zorvane::runtime {

namespace entities = vx_core::domain::exchanges::entities;

ReplayCandle ReplayCandle::from(const UnifiedCandle& candle) {
    return ReplayCandle{candle.start_time,
                        candle.end_time,
                        candle.open,
                        candle.high,
                        candle.low,
                        candle.close,
                        candle.volume,
                        candle.trade_count.value_or(0),
                        candle.trade_count.has_value(),
                        candle.is_closed,
                        candle.interval};
}

BacktestReplay::BacktestReplay(const strategy::backtest_strategy::BacktestStrategyParams& params,
                               std::vector<ReplayCandle> sequence,
                               std::shared_ptr<strategy::strategy::StatefulStrategy> strategy,
                               trader::local_trader::LocalTrader& trader, Receivers receivers)
    : symbol_(params.symbol), exchange_(params.exchange), sequence_(std::move(sequence)),
      strategy_(std::move(strategy)), trader_(&trader), receivers_(std::move(receivers)) {
    for (const auto interval : detail::distinct_intervals(params.intervals))
        history_.emplace(interval, utils::ring_buffer::RingBuffer<UnifiedCandle>(params.candle_length));
}

UnifiedCandle BacktestReplay::unpack(const ReplayCandle& candle) const {
    UnifiedCandle out;
    out.start_time = candle.start_time;
    out.end_time = candle.end_time;
    out.open = candle.open;
    out.high = candle.high;
    out.low = candle.low;
    out.close = candle.close;
    out.volume = candle.volume;
    if (candle.has_trade_count)
        out.trade_count = candle.trade_count;
    out.is_closed = candle.is_closed;
    out.symbol = symbol_;
    out.exchange = exchange_;
    out.interval = candle.interval;
    return out;
}

namespace {

// Moves what `rx` holds into `queue`, logging each item as it is handed out.
template <typename T, typename Log>
Result<void> take_all(vx_core::sync::broadcast::Receiver<T>& rx, std::vector<ReplayDelivery>& queue,
                      std::string_view failure, bool logged, Log log) {
    for (;;) {
        auto item = rx.try_recv();
        if (!item) {
            if (item.error().is_empty())
                return {};
            const auto reason = vx_core::sync::to_string(item.error());
            VX_ERROR(kLogTarget, fmt::runtime(failure), reason);
            return fail(fmt::format(fmt::runtime(failure), reason));
        }
        if (logged)
            log(*item);
        queue.push_back(ReplayDelivery{std::move(*item)});
    }
}

} // namespace

Result<void> BacktestReplay::collect() {
    if (collections_to_look_up_-- == 0) {
        log_items_ = vx_core::log::enabled(vx_core::log::Level::Info, kLogTarget);
        collections_to_look_up_ = 1023;
    }
    const bool logged = log_items_;
    auto done = take_all(receivers_.order_update, queue_,
                         "Channel for order updates from exchange had been closed unexpectedly: {}", logged,
                         [](const entities::market::UnifiedOrderUpdate& update) {
                             VX_INFO(kLogTarget, "Received order update: {}", debug_string(update));
                         });
    if (done)
        done = take_all(receivers_.opened_trade, queue_,
                        "Channel for opened trades from exchange has been closed unexpectedly: {}", logged,
                        [](const trader::trade::OpenedTrade& trade) {
                            VX_INFO(kLogTarget, "Received opened trade {}", debug_string(trade));
                        });
    if (done)
        done = take_all(receivers_.closed_trade, queue_,
                        "Closed trade channel from exchange has been closed unexpectedly: {}", logged,
                        [](const trader::trade::ClosedTrade& trade) {
                            VX_INFO(kLogTarget, "Recevied closed trade: {}", debug_string(trade));
                        });
    if (done)
        done = take_all(receivers_.market_update, queue_,
                        "Channel for market updates from exchange has been closed unexpectedly: {}", logged,
                        [](const trader::market::MarketUpdate& update) {
                            VX_INFO(kLogTarget, "Received market update: {} & {}",
                                    statistics::debug_string(update.first), statistics::debug_string(update.second));
                        });
    return done;
}

Result<std::optional<ReplayDelivery>> BacktestReplay::next() {
    for (;;) {
        if (queue_head_ < queue_.size())
            return std::optional<ReplayDelivery>(std::move(queue_[queue_head_++]));
        queue_.clear();
        queue_head_ = 0;
        if (auto collected = collect(); !collected)
            return std::unexpected(std::move(collected.error()));
        if (!queue_.empty())
            continue;
        if (closing_) {
            auto slot = history_.find(closing_->interval);
            if (slot == history_.end())
                return fail(fmt::format("No candle history for the {} interval of the candle at {}",
                                        closing_->interval, detail::display_utc(closing_->start_time)));
            slot->second.push(*closing_);
            ReplayDelivery closed{ReplayDelivery::CandleClosed{std::move(*closing_)}};
            closing_.reset();
            return std::optional<ReplayDelivery>(std::move(closed));
        }
        if (played_ == sequence_.size()) {
            std::vector<ReplayCandle>().swap(sequence_); // played: its memory goes now
            played_ = 0;
            return std::optional<ReplayDelivery>();
        }
        auto update = trader::market::MarketDataUpdate::candle(unpack(sequence_[played_++]));
        // The trader's own failure is not the replay's: the candle is
        // delivered all the same. The trader keeps its own copy, so the
        // update's candle moves on to be delivered.
        (void)trader_->update_now(update);
        closing_.emplace(std::move(std::get<trader::market::MarketDataUpdate::Candle>(update.value).candle));
    }
}

Result<statistics::Performance> BacktestReplay::performance() const {
    auto performance = strategy_->performance();
    if (!performance)
        return fail(fmt::format("Failed getting strategy performance: {}", performance.error()));
    return performance;
}

} // namespace zorvane::runtime
