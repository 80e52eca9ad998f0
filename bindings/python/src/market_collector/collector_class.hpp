#pragma once

#include <Python.h>

namespace zorvane::python {

// Adds the class `MarketCollector` (and the tests' private hooks) to
// `zorvane.market_collector`. Returns 0, or -1 with a Python error set.
int add_market_collector_class(PyObject* module);

} // namespace zorvane::python
