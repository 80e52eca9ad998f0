#include "errors.hpp"

#include <string>

namespace zorvane::python {

void raise_fatal(std::string_view message) {
    static PyObject* type = PyErr_NewExceptionWithDoc(
        "zorvane.FatalError", "The engine could not start; the process should not go on using it.",
        PyExc_BaseException, nullptr);
    if (type == nullptr)
        return; // the error of creating the type stays set
    const std::string text(message);
    PyErr_SetString(type, text.c_str());
}

} // namespace zorvane::python
