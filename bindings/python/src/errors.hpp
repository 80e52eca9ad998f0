#pragma once

#include <Python.h>

#include <string_view>

namespace zorvane::python {

// Raises a fatal start-up error: an exception derived from BaseException, so
// that an `except Exception` around the import does not swallow it.
void raise_fatal(std::string_view message);

} // namespace zorvane::python
