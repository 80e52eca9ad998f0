#pragma once

#include <Python.h>

namespace zorvane::python {

// Adds value to module under name and appends name to the module's __all__.
// Returns 0, or -1 with a Python error set.
int add_export(PyObject* module, const char* name, PyObject* value);

// Submodule initialisers: each adds the submodule's classes.
int init_models(PyObject* module);
int init_datahub(PyObject* module);
int init_market_collector(PyObject* module);
int init_trader(PyObject* module);
int init_runtime(PyObject* module);

} // namespace zorvane::python
