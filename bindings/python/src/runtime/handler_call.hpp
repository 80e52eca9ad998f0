#pragma once

// What every way of calling a strategy handler shares: the handlers' names
// and error texts, and how a Python failure reads in them.

#include <Python.h>

#include <string>
#include <string_view>

namespace zorvane::python {

struct HandlerName {
    const char* name;
    std::string_view error_prefix;
};

inline constexpr HandlerName kOnInit{"on_init", "An error occurred while calling Python's `on_init` handler: "};
inline constexpr HandlerName kOnCandleClosed{"on_candle_closed",
                                             "An error occurred while calling Python's `on_candle_closed` handler: "};
inline constexpr HandlerName kOnOrderUpdate{"on_order_update",
                                            "An error occurred while calling Python's `on_order_update` handler: "};
inline constexpr HandlerName kOnBacktestComplete{
    "on_backtest_complete", "An error occurred while calling Python's `on_backtest_complete` handler: "};
inline constexpr HandlerName kOnOpenedTrade{"on_opened_trade",
                                            "An error occurred while calling Python's `on_opened_trade` handler: "};
inline constexpr HandlerName kOnClosedTrade{"on_closed_trade",
                                            "An error occurred while calling Python's `on_closed_trade` handler: "};
inline constexpr HandlerName kOnMarketUpdate{"on_market_update",
                                             "An error occurred while calling Python's `on_market_update` handler: "};
inline constexpr HandlerName kOnCopyTradeUpdate{
    "on_copy_trade_update", "An error occurred while calling Python's `on_copy_trade_update` handler: "};

// "ValueError: text": the exception's type name and its str(). Lock held.
std::string describe(PyObject* exception);

// The pending Python error described, and left pending. Lock held.
std::string describe_pending();

// inspect.isawaitable: what asyncio.ensure_future takes besides a future.
bool is_awaitable(PyObject* object);

} // namespace zorvane::python
