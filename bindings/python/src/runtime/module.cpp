#include "modules.hpp"

namespace zorvane::python {

// The classes of `zorvane.runtime` are registered here as they are built.
int init_runtime(PyObject* /*module*/) { return 0; }

} // namespace zorvane::python
