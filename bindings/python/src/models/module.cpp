#include "modules.hpp"

namespace zorvane::python {

// The classes of `zorvane.models` are registered here as they are built.
int init_models(PyObject* /*module*/) { return 0; }

} // namespace zorvane::python
