#pragma once

#include <Python.h>

namespace zorvane::python {

// Adds the class `Trader` to `zorvane.trader`. Returns 0, or -1 with a Python
// error set.
int add_trader_class(PyObject* module);

} // namespace zorvane::python
