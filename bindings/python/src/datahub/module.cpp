#include "datahub/datahub.hpp"
#include "modules.hpp"

namespace zorvane::python {

int init_datahub(PyObject* module) { return add_datahub_class(module); }

} // namespace zorvane::python
