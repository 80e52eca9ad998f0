#pragma once

#include <Python.h>

namespace zorvane::python {

// Private helpers for the package's own tests (not in __all__): they let a
// test drive engine-side behaviour such as logging from Python.
int add_test_hooks(PyObject* module);
// The model classes' hooks (models/test_hooks.cpp), added by add_test_hooks.
int add_model_test_hooks(PyObject* module);

} // namespace zorvane::python
