#pragma once

#include <Python.h>

namespace zorvane::python {

// Installs the bridge that hands engine log records to Python's `logging`.
// Returns 0, or -1 with a Python error set (BaseException-derived when a sink
// was already installed in the process).
int install_logging_bridge();

} // namespace zorvane::python
