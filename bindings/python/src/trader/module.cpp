#include "modules.hpp"
#include "trader/trader.hpp"

namespace zorvane::python {

int init_trader(PyObject* module) { return add_trader_class(module); }

} // namespace zorvane::python
