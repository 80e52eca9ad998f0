#pragma once

#include <Python.h>

#include <functional>

namespace zorvane::python {

// Python callables backed by C++ closures. They return a new reference, or
// null with a Python error set. The closure lives as long as the callable.
// `name` must be a string literal (it is kept, and identified by address).
PyObject* make_callable_noargs(std::move_only_function<PyObject*()> body, const char* name);
PyObject* make_callable_one(std::move_only_function<PyObject*(PyObject*)> body, const char* name);

} // namespace zorvane::python
