#include "modules.hpp"

namespace zorvane::python {

// The classes of `zorvane.market_collector` are registered here as they are built.
int init_market_collector(PyObject* /*module*/) { return 0; }

} // namespace zorvane::python
