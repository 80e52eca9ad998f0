// The live side of a run (Paper and the exchange modes): candle history primed
// from the history source, trade bars from Tardis Machine, the candle timer
// for quiet periods, and the trader's updates handed to their handlers.

#include <algorithm>
#include <chrono>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "run_loops.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/log/rate_limited.hpp"
#include "vx_core/runtime/latency_probe.hpp"
#include "vx_core/utils/duration_text.hpp"
#include "zorvane/runtime/candle_timer.hpp"
#include "zorvane/runtime/feed/candle_feed.hpp"
#include "zorvane/runtime/runtime.hpp"
#include "zorvane/utils/log_err.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::runtime {

namespace asio = boost::asio;
namespace entities = vx_core::domain::exchanges::entities;
namespace market = vx_core::domain::exchanges::entities::market;
namespace sync = vx_core::sync;
using namespace boost::asio::experimental::awaitable_operators;
using detail::display_utc;
using detail::recv_error_text;
using vx_core::utils::time::UtcDateTime;

namespace {

// The live parameters; none for a backtest.
const strategy::live_strategy::LiveStrategyParams* live_params(const RuntimeConfig& config) {
    return std::visit(
        [](const auto& mode) -> const strategy::live_strategy::LiveStrategyParams* {
            if constexpr (std::is_same_v<std::decay_t<decltype(mode)>, RuntimeConfig::Backtest>)
                return nullptr;
            else
                return &mode.params;
        },
        config.value);
}

UtcDateTime utc_now() {
    return std::chrono::time_point_cast<UtcDateTime::duration>(std::chrono::system_clock::now());
}

// Waits for ever: what a branch without input does.
Task<Result<void>> never() {
    asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    (void)co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return Result<void>{};
}

} // namespace

Task<Result<void>> Runtime::live(sync::OneshotReceiver<std::monostate>& stop) {
    const auto* live = live_params(config_);
    if (live == nullptr)
        co_return fail("A backtest has no live loops");
    const auto& params = *live;
    const bool exchange_backed = !std::holds_alternative<RuntimeConfig::Paper>(config_.value);
    const auto clock = [this] { return services_.clock ? services_.clock() : utc_now(); };
    const auto executor = co_await asio::this_coro::executor;

    // Two subscriptions of one interval would hand every bar on twice.
    const auto intervals = detail::distinct_intervals(params.intervals);
    // Shared with the handler call that reads it; copied only when a push
    // finds a call still holding it, so a bar costs no copy of the history
    // and its rings keep their serials (the Python side converts only what
    // is new then).
    auto history = std::make_shared<CandleHistory>();
    for (const auto interval : intervals)
        history->emplace(interval, utils::ring_buffer::RingBuffer<UnifiedCandle>(params.candle_length));

    auto url = feed::tardis_machine_ws_url();
    if (!url)
        co_return std::unexpected(std::move(url.error()));
    auto options = feed::subscription_options(params.exchange, params.symbol, intervals);
    if (!options)
        co_return std::unexpected(std::move(options.error()));
    VX_INFO(kLogTarget, "Subscribing to live candle updates: {}", feed::subscription_text(*options));
    feed::TardisClient client(std::move(*url), services_.feed_settings.link);
    auto subscribed = co_await feed::CandleFeed::subscribe(std::move(client), std::move(*options), symbol_info_,
                                                           services_.feed_settings);
    if (!subscribed)
        co_return std::unexpected(std::move(subscribed.error()));
    auto feed = std::move(*subscribed);

    // Bars that arrive meanwhile wait on the connection.
    candle_timer::LastCandles last(params.candle_length);
    for (const auto interval : intervals) {
        const auto length = market::duration(interval);
        const auto end = candle_timer::period_start(clock(), length);
        const auto start = candle_timer::period_start(end - length * static_cast<std::int64_t>(params.candle_length), length);
        VX_INFO(kLogTarget, "Fetching {} historical candles for {}({}) from {} to {}", interval,
                to_string(params.symbol), params.exchange, display_utc(start), display_utc(end));
        auto candles = co_await datahub_->candle(params.symbol, interval, params.exchange, start, end);
        if (!candles)
            co_return fail(fmt::format("Failed to fetch historical candles: {}", candles.error()));
        VX_INFO(kLogTarget, "Fetched {} {} historical candles successfully", candles->size(), interval);
        // The candle of the period in progress is not closed yet: the feed
        // hands it on when it is.
        auto& ring = history->at(interval);
        for (auto& candle : *candles) {
            if (candle.start_time < end) {
                last.prime(candle);
                ring.push(std::move(candle));
            }
        }
    }

    // The run takes the runtime's receivers (a run is started once): left
    // behind unread, they would hold everything sent for the run's length.
    // An exchange's order updates since the run was built go to the books:
    // a fill of an order placed in on_init is not lost. The simulated
    // trader's come from the run's own requests, and the other channels'
    // from the run on.
    if (!exchange_backed)
        order_update_rx_.catch_up();
    opened_trade_rx_.catch_up();
    closed_trade_rx_.catch_up();
    market_update_rx_.catch_up();
    auto order_rx = std::move(order_update_rx_);
    auto opened_rx = std::move(opened_trade_rx_);
    auto closed_rx = std::move(closed_trade_rx_);
    auto market_rx = std::move(market_update_rx_);

    const auto limit = services_.candle_handler_timeout;
    // on_candle_closed within its limit; its own failure is not the run's.
    auto closed_within_limit = [&](UnifiedCandle candle,
                                   std::shared_ptr<const CandleHistory> snapshot) -> Task<Result<void>> {
        asio::steady_timer timer(executor);
        timer.expires_after(limit);
        auto call = handler_.on_candle_closed(request_fn_, std::move(candle), *snapshot);
        auto expired = timer.async_wait(asio::as_tuple(asio::use_awaitable));
        const auto outcome = co_await (std::move(call) || std::move(expired));
        if (outcome.index() == 1)
            co_return fail(fmt::format("`on_candle_closed` timed out: {}", vx_core::utils::debug_duration(limit)));
        const auto& called = std::get<0>(outcome);
        if (!called && is_handler_call_failure(called.error()))
            co_return called;
        co_return Result<void>{};
    };

    // A candle, from the feed or the timer, goes to the strategy, into the
    // history and to on_candle_closed with a history that stays as it was
    // for the call (the other side may push while the handler runs).
    auto hand_on = [&](UnifiedCandle candle) -> Task<Result<void>> {
        VX_INFO(kLogTarget, "Received {} candle update for {}({})", candle.interval, to_string(params.symbol),
                params.exchange);
        if (auto updated = co_await strategy_update(candle); !updated)
            co_return updated;
        if (history.use_count() > 1)
            history = std::make_shared<CandleHistory>(*history);
        auto slot = history->find(candle.interval);
        if (slot == history->end())
            co_return fail(fmt::format("No candle history for the {} interval of the candle at {}", candle.interval,
                                       display_utc(candle.start_time)));
        vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::CandleApplied);
        slot->second.push(candle);
        std::shared_ptr<const CandleHistory> snapshot = history;
        co_return co_await closed_within_limit(std::move(candle), std::move(snapshot));
    };

    // A peer can send a flood of unusable bars.
    vx_core::log::RateLimited dropped(vx_core::log::Level::Warn, kLogTarget, services_.feed_settings.warning_every);
    auto feed_loop = [&]() -> Task<Result<void>> {
        for (;;) {
            auto candle = co_await feed->next();
            vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::FeedCandle);
            if (!candle)
                co_return std::unexpected(std::move(candle.error()));
            if (auto fault = last.admit(*candle, clock())) {
                dropped.log([&] {
                    return fmt::format("Dropped the {} bar from Tardis Machine opening at {}: {}", candle->interval,
                                       vx_core::utils::time::to_rfc3339(candle->start_time), *fault);
                });
                continue;
            }
            if (auto handed = co_await hand_on(std::move(*candle)); !handed)
                co_return handed;
        }
    };

    // Wakes a little after every boundary of the shortest interval and stands
    // in for the bars of periods without trades.
    auto timer_loop = [&]() -> Task<Result<void>> {
        const auto period = candle_timer::shortest_period(intervals);
        if (period.count() <= 0)
            co_return co_await never();
        std::chrono::steady_clock::duration first;
        if (services_.candle_timer_first_tick) {
            first = *services_.candle_timer_first_tick;
        } else {
            const auto boundary = candle_timer::next_boundary(utc_now(), period);
            // The boundary can pass between the two clock reads: tick at once then.
            const auto delay = std::max(boundary - utc_now(), UtcDateTime::duration::zero());
            first = std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay + services_.candle_timer_lag);
        }
        asio::steady_timer timer(executor);
        auto due = std::chrono::steady_clock::now() + first;
        for (;;) {
            timer.expires_at(due);
            (void)co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
            // Missed ticks follow one another until the timer has caught up.
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::uint64_t skipped = 0;
            auto repeats = last.due_repeats(clock(), &skipped);
            if (skipped != 0)
                VX_WARN(kLogTarget,
                        "No trade occurred for {} periods beyond the candle history, no flat candles made for them",
                        skipped);
            for (auto& candle : repeats) {
                const auto length = market::duration(candle.interval);
                VX_WARN(kLogTarget, "No trade occurred from {} to {}, manually used last candle as new update",
                        vx_core::utils::time::to_rfc3339(candle.start_time - length),
                        vx_core::utils::time::to_rfc3339(candle.end_time - length));
                if (auto handed = co_await hand_on(std::move(candle)); !handed)
                    co_return handed;
            }
        }
    };

    auto candles = [&]() -> Task<Result<void>> {
        auto from_feed = feed_loop();
        auto from_timer = timer_loop();
        auto first = co_await (std::move(from_feed) || std::move(from_timer));
        co_return detail::branch_result(first);
    };

    auto orders = [&]() -> Task<Result<void>> {
        constexpr std::string_view text = "Channel for order updates from exchange had been closed unexpectedly: {}";
        // An exchange's update may start inside the trader's send, which
        // holds nothing of the books: up to its first wait it takes the
        // strategy's turn for them (at once where the strategy is idle, else
        // queued behind the turn under way) and hands the handler its call.
        // The simulated trader sends from inside a turn of its books: its
        // updates wait for the turn's end.
        return detail::update_loop(
            order_rx, {text, text}, [&](entities::market::UnifiedOrderUpdate update) -> Task<Result<void>> {
                // An exchange's order updates reach the strategy first; the
                // simulated trader made them itself.
                vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::OrdersLoop);
                if (exchange_backed) {
                    StrategyRequest request{StrategyRequest::HandleOrderUpdate{utils::new_uuid_v4(), update}};
                    auto answered = co_await (*request_fn_)(std::move(request));
                    // A stopped run cancels the wait; the update is applied all
                    // the same, so there is nothing to report then.
                    vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::UpdateApplied);
                    const auto state = co_await asio::this_coro::cancellation_state;
                    if (state.cancelled() == asio::cancellation_type::none)
                        (void)utils::log_err(std::move(answered));
                }
                co_return co_await handler_.on_order_update(request_fn_, std::move(update));
            },
            nullptr, exchange_backed);
    };
    auto opened = [&]() -> Task<Result<void>> {
        constexpr std::string_view text = "Channel for opened trades from exchange has been closed unexpectedly: {}";
        return detail::update_loop(opened_rx, {text, text}, [&](trader::trade::OpenedTrade trade) {
            VX_INFO(kLogTarget, "Received opened trade: {}", debug_string(trade));
            return handler_.on_opened_trade(request_fn_, std::move(trade));
        });
    };
    auto closed = [&]() -> Task<Result<void>> {
        constexpr std::string_view text = "Channel for closed trades from exchange has been closed unexpectedly: {}";
        return detail::update_loop(closed_rx, {text, text}, [&](trader::trade::ClosedTrade trade) {
            VX_INFO(kLogTarget, "Received closed trade: {}", debug_string(trade));
            return handler_.on_closed_trade(request_fn_, std::move(trade));
        });
    };
    auto market_updates = [&]() -> Task<Result<void>> {
        constexpr std::string_view text = "Channel for market updates from exchange has been closed unexpectedly: {}";
        return detail::update_loop(market_rx, {text, text}, [&](trader::market::MarketUpdate update) {
            VX_INFO(kLogTarget, "Received market update: {} & {}", statistics::debug_string(update.first),
                    statistics::debug_string(update.second));
            return handler_.on_market_update(request_fn_, update.first, update.second);
        });
    };
    // The link is dropped at once: a closing handshake with a server that
    // does not answer would hold the select until its time limit.
    auto stopped = [&]() -> Task<void> {
        (void)co_await stop.recv();
        feed->stop();
    };

    // Followers' events, from the copy-trade server of a Live run. A failing
    // handler is logged and the next event still comes; a closed or lagged
    // channel ends the run, since the leader would no longer see its followers.
    auto copy_trades = [&]() -> Task<Result<void>> {
        if (!copy_trade_rx_)
            co_return co_await never();
        for (;;) {
            auto update = co_await copy_trade_rx_->recv();
            if (!update) {
                const auto& error = update.error();
                VX_ERROR(kLogTarget, "Could not receive CopyTradeUpdate from server: {}",
                         error.is_lagged() ? fmt::format("Lagged({})", error.missed) : std::string("Closed"));
                co_return fail(fmt::format("Failed to receive CopyTradeUpdate from server: {}", recv_error_text(error)));
            }
            VX_INFO(kLogTarget, "[COPY_TRADE] Received copy trade update: {}", server::debug_string(*update));
            auto delivered = co_await handler_.on_copy_trade_update(request_fn_, std::move(*update));
            // A handler that could not be called at all is the run's fault,
            // as with on_candle_closed.
            if (!delivered && is_handler_call_failure(delivered.error()))
                co_return delivered;
            if (!delivered)
                VX_ERROR(kLogTarget, "Failed to process `on_copy_trade_update`: {}", delivered.error());
        }
    };
    auto outcome = co_await (stopped() || candles() || orders() || opened() || closed() || market_updates() ||
                             copy_trades());
    if (outcome.index() == 0) {
        VX_INFO(kLogTarget, "Shutting down runtime...");
        co_return Result<void>{};
    }
    co_return detail::branch_result(outcome);
}

} // namespace zorvane::runtime
