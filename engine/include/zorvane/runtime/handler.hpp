#pragma once

// The eight callbacks a run calls into the user's strategy (the Python bridge
// wraps them around the strategy object). Each takes the run's request
// function first; each may be called from any engine thread.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "zorvane/error.hpp"
#include "zorvane/runtime/request.hpp"
#include "zorvane/server/copy_trade_update.hpp"
#include "zorvane/statistics/performance.hpp"
#include "zorvane/statistics/value_with_time.hpp"
#include "zorvane/trader/trade/closed_trade.hpp"
#include "zorvane/trader/trade/opened_trade.hpp"
#include "zorvane/utils/ring_buffer.hpp"

namespace zorvane::runtime {

using vx_core::domain::exchanges::entities::market::Interval;
using vx_core::domain::exchanges::entities::market::UnifiedCandle;

// The last `candle_length` candles of each configured interval, oldest first.
using CandleHistory = std::map<Interval, utils::ring_buffer::RingBuffer<UnifiedCandle>>;

// A callback that could not call its handler at all (it is gone, takes other
// arguments, or returned no awaitable): unlike a handler that ran and failed,
// this ends the run whichever handler it is.
struct HandlerCallFailed {
    std::string text;
};

inline Error handler_call_failed(std::string text) { return Error::from(HandlerCallFailed{std::move(text)}); }

inline bool is_handler_call_failure(const Error& error) { return error.downcast<HandlerCallFailed>() != nullptr; }

template <typename... Args>
using Callback = std::function<Task<Result<void>>(RequestFn, Args...)>;

struct RuntimeHandler {
    Callback<> on_init;
    // The history is the run's own and stays unchanged until the returned
    // task has finished; a callback that needs it later copies it.
    Callback<UnifiedCandle, const CandleHistory&> on_candle_closed;
    Callback<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate> on_order_update;
    Callback<statistics::Performance> on_backtest_complete;
    Callback<trader::trade::OpenedTrade> on_opened_trade;
    Callback<trader::trade::ClosedTrade> on_closed_trade;
    Callback<statistics::ValueWithTime<double>, statistics::ValueWithTime<double>> on_market_update;
    Callback<server::CopyTradeUpdate> on_copy_trade_update;
};

} // namespace zorvane::runtime

template <>
struct fmt::formatter<zorvane::runtime::HandlerCallFailed> : fmt::formatter<std::string_view> {
    auto format(const zorvane::runtime::HandlerCallFailed& failed, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(failed.text, ctx);
    }
};
