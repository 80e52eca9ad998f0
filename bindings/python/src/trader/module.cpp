#include "modules.hpp"

namespace zorvane::python {

// The classes of `zorvane.trader` are registered here as they are built.
int init_trader(PyObject* /*module*/) { return 0; }

} // namespace zorvane::python
