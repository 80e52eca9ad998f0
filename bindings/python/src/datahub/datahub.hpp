#pragma once

#include <Python.h>

namespace zorvane::python {

// Adds the class `Datahub` to `zorvane.datahub`. Returns 0, or -1 with a
// Python error set.
int add_datahub_class(PyObject* module);

} // namespace zorvane::python
