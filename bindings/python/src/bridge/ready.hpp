#pragma once

// Awaitables that are done when made: awaiting one gives its value (or raises
// its error) at once, without a task or a loop turn. For answers computed on
// the caller's thread.

#include <Python.h>

#include "bridge/awaitable.hpp"

namespace zorvane::python {

// Lock held. Steals `value`; a new reference, or null with an error set
// (`value` released).
PyObject* ready_value(PyObject* value);

// Lock held. A new reference, or null with an error set.
PyObject* ready_error(const PythonError& error);

} // namespace zorvane::python
