// The `zorvane.runtime` submodule: Runtime and StrategyTrader.

#include "modules.hpp"
#include "runtime/runtime.hpp"
#include "runtime/strategy_trader.hpp"
#include "runtime/test_hooks.hpp"

namespace zorvane::python {

// Adds the two types and then the test hooks to the module, stopping with -1 at the first type
// that cannot be made or added; a null type never reaches `add_export`.
int init_runtime(PyObject* module) {
    PyTypeObject* runtime = runtime_type();
    if (runtime == nullptr || add_export(module, "Runtime", reinterpret_cast<PyObject*>(runtime)) < 0)
        return -1;
    PyTypeObject* trader = strategy_trader_type();
    if (trader == nullptr || add_export(module, "StrategyTrader", reinterpret_cast<PyObject*>(trader)) < 0)
        return -1;
    return add_runtime_test_hooks(module);
}

} // namespace zorvane::python
