#include "modules.hpp"

namespace zorvane::python {

// The classes of `zorvane.datahub` are registered here as they are built.
int init_datahub(PyObject* /*module*/) { return 0; }

} // namespace zorvane::python
