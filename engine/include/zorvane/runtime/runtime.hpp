#pragma once

// One run of the engine: built once from a validated configuration and the
// strategy's callbacks, then driven by `start` until it ends.
//
//   auto run = co_await Runtime::create(config, handler);
//   if (run) co_await (*run)->start();

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <boost/asio/any_io_executor.hpp>

#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/sync/broadcast.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/sync/oneshot.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "zorvane/datahub/datahub.hpp"
#include "zorvane/error.hpp"
#include "zorvane/runtime/backtest_replay.hpp"
#include "zorvane/runtime/feed/candle_feed.hpp"
#include "zorvane/runtime/handler.hpp"
#include "zorvane/runtime/request.hpp"
#include "zorvane/runtime/runtime_config.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"
#include "zorvane/trader/trader.hpp"

namespace zorvane::runtime {

// What a run reaches outside the process; tests swap them for local peers.
struct RuntimeServices {
    // The unified REST client factory (public symbol information).
    trader::local_trader::RestClientFactory rest_client_factory;
    // The history source of a configuration (`make_datahub`).
    std::function<Task<Result<datahub::SharedDatahub>>(datahub::DatahubConfig)> datahub_factory;
    // How long on_candle_closed may take.
    std::chrono::milliseconds candle_handler_timeout{60'000};
    // How long after a period boundary the candle timer of a live run looks
    // for a missing bar.
    std::chrono::milliseconds candle_timer_lag{3'000};
    // When set, the candle timer's first look comes this long after the live
    // loops start instead of after the next boundary (tests).
    std::optional<std::chrono::milliseconds> candle_timer_first_tick;
    // The live candle feed's waits between reconnections.
    feed::FeedSettings feed_settings{};
    // The wall clock a live run judges candles by (the priming range, which
    // bars are stale or ahead, when a flat candle is due); null: the system
    // clock. Tests and offline demos that play a made-up market fast set
    // their own.
    std::function<vx_core::utils::time::UtcDateTime()> clock;
    // Whether `start` watches for SIGINT.
    bool watch_sigint = true;
    // When set, a live run without a copy-trade server of its own takes its
    // copy-trade updates from the receiver this makes (tests).
    std::function<vx_core::sync::broadcast::Receiver<server::CopyTradeUpdate>()> copy_trade_updates;

    static RuntimeServices defaults();
};

class Runtime : public std::enable_shared_from_this<Runtime> {
public:
    // Where a run's tasks run: a lane's own executor, whose one thread runs
    // one thing at a time (a strand over it would only add a queue to every
    // hand-off between the run's tasks).
    using Strand = boost::asio::any_io_executor;

    // Builds the run: trader and strategy by mode, the strategy task (none
    // for a backtest), the history source and the symbol information of the
    // run's pair.
    static Task<Result<std::shared_ptr<Runtime>>> create(RuntimeConfig config, RuntimeHandler handler,
                                                        RuntimeServices services = RuntimeServices::defaults());

    // Drives the run to its end: success when a stop signal ended it or the
    // backtest finished, else the run's first failure. The tasks it starts
    // end with it. One at a time per run (the caller serialises).
    Task<Result<void>> start();

    // Hands a candle to the strategy as market data; the strategy's own
    // failure is not reported.
    Task<Result<void>> strategy_update(UnifiedCandle candle) const;
    Task<Result<statistics::Performance>> strategy_performance() const;

    // Backtest runs, once per run: fetches the candles of every configured
    // interval and returns the replay over them, with the run's subscriptions
    // to the trader. The caller drives it on one thread at a time, with
    // nothing else using the strategy meanwhile (a backtest's request function
    // applies requests in the caller's task).
    Task<Result<BacktestReplay>> load_backtest();

    const RuntimeConfig& config() const noexcept { return config_; }
    const RuntimeHandler& handler() const noexcept { return handler_; }
    const RequestFn& request_fn() const noexcept { return request_fn_; }
    const RuntimeServices& services() const noexcept { return services_; }
    const datahub::SharedDatahub& datahub() const noexcept { return datahub_; }
    const vx_core::domain::exchanges::SymbolInfoMap& symbol_info() const noexcept { return symbol_info_; }
    // Every task of the run that `start` drives (the strategy task, the
    // replay, the relays) runs here, so their hand-offs need no thread
    // wake-up. The Python bindings drive a backtest on their loop's thread
    // instead (load_backtest).
    const Strand& strand() const noexcept { return strand_; }

    struct Parts; // what create() assembles
    explicit Runtime(Parts parts);
    ~Runtime();

private:
    Task<Result<void>> start_on_strand();
    Task<Result<void>> run(vx_core::sync::OneshotReceiver<std::monostate>& stop);
    Task<Result<void>> backtest(vx_core::sync::OneshotReceiver<std::monostate>& stop);
    Task<Result<void>> live(vx_core::sync::OneshotReceiver<std::monostate>& stop);

    RuntimeConfig config_;
    RuntimeHandler handler_;
    RuntimeServices services_;
    datahub::SharedDatahub datahub_;
    std::shared_ptr<vx_core::sync::mpsc::Receiver<std::monostate>> shutdown_rx_;
    trader::OrderUpdateReceiver order_update_rx_;
    trader::OpenedTradeReceiver opened_trade_rx_;
    trader::ClosedTradeReceiver closed_trade_rx_;
    trader::MarketUpdateReceiver market_update_rx_;
    vx_core::sync::broadcast::Receiver<StrategyRequest> strategy_req_rx_;
    vx_core::domain::exchanges::SymbolInfoMap symbol_info_;
    RequestFn request_fn_;
    Strand strand_;
    // Backtest runs only: the strategy, which no task owns, and the shutdown
    // sender no strategy task holds (the supervision's wait stays open).
    std::shared_ptr<strategy::strategy::StatefulStrategy> strategy_;
    std::optional<vx_core::sync::mpsc::Sender<std::monostate>> unused_shutdown_tx_;
    // Live runs: the copy-trade server's updates, from `start` on.
    std::optional<vx_core::sync::broadcast::Receiver<server::CopyTradeUpdate>> copy_trade_rx_;
    bool starting_ = false; // touched on the strand only
    bool ran_ = false;      // a run is started once; touched on the strand only
};

} // namespace zorvane::runtime
