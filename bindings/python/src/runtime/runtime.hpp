#pragma once

// zorvane.runtime.Runtime: the Python handle of one run. `connect` builds the
// run around the strategy object; `start` drives it to its end.

#include <Python.h>

namespace zorvane::python {

// The class, made on first use. Lock held; null with an error set.
PyTypeObject* runtime_type();

} // namespace zorvane::python
