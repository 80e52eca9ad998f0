#pragma once

// The handler bridges: the engine callbacks that call the Python strategy's
// eight handlers, each with a new StrategyTrader first.

#include <memory>
#include <optional>
#include <string>

#include "bridge/py_ref.hpp"
#include "models/types.hpp"
#include "runtime/call_context_slot.hpp"
#include "zorvane/runtime/handler.hpp"

namespace zorvane::python {

// Lock held (it takes references). Each callback awaits the handler's
// coroutine on the loop of the call held in `slot` when it is called; with no
// call there it fails.
::zorvane::runtime::RuntimeHandler make_runtime_handler(PyObject* strategy,
                                                        std::shared_ptr<const models::RuntimeConfig> config,
                                                        std::shared_ptr<CallContextSlot> slot);

// Lock held. The first of the eight handlers that the run could not call:
// missing, not a coroutine function, or not callable with the arguments the
// run passes. The text names the handler; nothing when all eight fit.
std::optional<std::string> handler_mismatch(PyObject* strategy);

} // namespace zorvane::python
