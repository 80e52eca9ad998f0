#pragma once

// The backtest replay as a plain loop: each call to `next` hands out the next
// delivery to a handler, calling the strategy and its simulated trader
// directly on the caller's thread. A backtest is serial, so nothing here waits
// on another thread: the engine's start drives it from its strand, the Python
// bindings from the thread of the caller's event loop.
//
// Per candle, in this order:
//   1. the trader's pass over the candle (the strategy's market data update);
//   2. what that pass published: order updates, then opened trades, then
//      closed trades, then market updates, each kind in publication order;
//   3. on_candle_closed, with the candle already in the history;
//   4. what the handlers' own requests published, in the same order of kinds,
//      until nothing is left, before the next candle's pass.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "zorvane/error.hpp"
#include "zorvane/runtime/handler.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy_params.hpp"
#include "zorvane/strategy/strategy/strategy.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"
#include "zorvane/trader/trader.hpp"

namespace zorvane::runtime {

// A replayed candle without the pair and the exchange, which are the run's.
struct ReplayCandle {
    vx_core::utils::time::UtcDateTime start_time{};
    vx_core::utils::time::UtcDateTime end_time{};
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
    std::uint64_t trade_count = 0;
    bool has_trade_count = false;
    bool is_closed = false;
    Interval interval = Interval::OneMinute;

    static ReplayCandle from(const UnifiedCandle& candle);
};

struct ReplayDelivery {
    struct CandleClosed {
        UnifiedCandle candle;
    };
    std::variant<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate, trader::trade::OpenedTrade,
                 trader::trade::ClosedTrade, trader::market::MarketUpdate, CandleClosed>
        value;
};

class BacktestReplay {
public:
    struct Receivers {
        trader::OrderUpdateReceiver order_update;
        trader::OpenedTradeReceiver opened_trade;
        trader::ClosedTradeReceiver closed_trade;
        trader::MarketUpdateReceiver market_update;
    };

    // `sequence` in replay order; `trader` the strategy's, which `receivers`
    // are subscribed to. A backtest strategy hands market data straight to its
    // trader, so the replay does that itself.
    BacktestReplay(const strategy::backtest_strategy::BacktestStrategyParams& params,
                   std::vector<ReplayCandle> sequence, std::shared_ptr<strategy::strategy::StatefulStrategy> strategy,
                   trader::local_trader::LocalTrader& trader, Receivers receivers);

    // The next delivery; none once every candle and all it caused were handed
    // out. Fails when a trader channel fails.
    Result<std::optional<ReplayDelivery>> next();

    // The last `candle_length` candles of each interval, the one just closed
    // included.
    const CandleHistory& history() const noexcept { return history_; }
    Result<statistics::Performance> performance() const;

private:
    Result<void> collect();
    UnifiedCandle unpack(const ReplayCandle& candle) const;

    vx_core::domain::exchanges::entities::CurrencyPair symbol_;
    vx_core::domain::exchanges::entities::Exchange exchange_;
    std::vector<ReplayCandle> sequence_;
    std::size_t played_ = 0;
    std::optional<UnifiedCandle> closing_; // passed to the trader, not yet delivered
    CandleHistory history_;
    std::shared_ptr<strategy::strategy::StatefulStrategy> strategy_;
    trader::local_trader::LocalTrader* trader_;
    Receivers receivers_;
    std::vector<ReplayDelivery> queue_;
    std::size_t queue_head_ = 0;
    // Whether handed-out items are logged, looked up again every so many
    // collections: the look-up costs more than the rest of a collection.
    bool log_items_ = false;
    std::uint32_t collections_to_look_up_ = 0;
};

} // namespace zorvane::runtime
