#pragma once

// zorvane.runtime.StrategyTrader: the handle a strategy handler receives. Its
// coroutine methods send one strategy request each through the run's request
// function; `config` answers locally.

#include <Python.h>

#include <memory>

#include "models/types.hpp"
#include "zorvane/runtime/request.hpp"

namespace zorvane::python {

// The class, made on first use. Lock held; null with an error set.
PyTypeObject* strategy_trader_type();

// A new StrategyTrader. The configuration is shared read-only between the
// handles of one run: every read of `config` copies it anyway. A `direct`
// handle (a backtest's) runs each request at once on the calling thread and
// returns an awaitable that is already done. Lock held; null with an error set.
PyObject* new_strategy_trader(std::shared_ptr<const models::RuntimeConfig> config,
                              ::zorvane::runtime::RequestFn request_fn, bool direct = false);

// Lock held: an order's parameters made as a handler makes them,
// `OrderParams(id, side, quantity, limit=price)`, and taken as `entry(params)`
// takes them, then dropped (an idle loop's rehearsal of a handler call, see
// LoopBridge::Rehearsal). Leaves no error set.
void rehearse_entry_arguments();

} // namespace zorvane::python
