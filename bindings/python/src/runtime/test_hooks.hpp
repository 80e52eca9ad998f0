#pragma once

#include <Python.h>

namespace zorvane::python {

// Private helpers of `zorvane.runtime` for the package's own tests (not in
// __all__): a StrategyTrader over a request function that answers from a
// fixed table, and the handler bridges driven by made-up run events.
int add_runtime_test_hooks(PyObject* module);

} // namespace zorvane::python
