#include "market_collector/collector_class.hpp"
#include "modules.hpp"

namespace zorvane::python {

int init_market_collector(PyObject* module) { return add_market_collector_class(module); }

} // namespace zorvane::python
