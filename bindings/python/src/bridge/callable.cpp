#include "bridge/callable.hpp"

#include <map>
#include <memory>
#include <mutex>

namespace zorvane::python {
namespace {

constexpr const char* kNoArgs = "zorvane.callable0";
constexpr const char* kOne = "zorvane.callable1";

using NoArgs = std::move_only_function<PyObject*()>;
using One = std::move_only_function<PyObject*(PyObject*)>;

PyObject* call_noargs(PyObject* self, PyObject*) {
    return (*static_cast<NoArgs*>(PyCapsule_GetPointer(self, kNoArgs)))();
}

PyObject* call_one(PyObject* self, PyObject* argument) {
    return (*static_cast<One*>(PyCapsule_GetPointer(self, kOne)))(argument);
}

// A function object keeps a pointer to its method definition, so definitions
// live for the process: one per (name, kind). Names are string literals, so
// their address identifies them and a lookup allocates nothing.
PyMethodDef* definition(const char* name, PyCFunction function, int flags) {
    static std::mutex mutex;
    static auto* definitions = new std::map<std::pair<const char*, int>, std::unique_ptr<PyMethodDef>>();
    std::lock_guard lock(mutex);
    auto& slot = (*definitions)[{name, flags}];
    if (!slot)
        slot = std::make_unique<PyMethodDef>(PyMethodDef{name, function, flags, nullptr});
    return slot.get();
}

template <typename Body>
PyObject* make(Body body, const char* capsule_name, PyMethodDef* def) {
    PyObject* capsule = PyCapsule_New(new Body(std::move(body)), capsule_name, [](PyObject* object) {
        delete static_cast<Body*>(PyCapsule_GetPointer(object, PyCapsule_GetName(object)));
    });
    if (capsule == nullptr)
        return nullptr;
    PyObject* function = PyCFunction_New(def, capsule);
    Py_DECREF(capsule);
    return function;
}

} // namespace

PyObject* make_callable_noargs(NoArgs body, const char* name) {
    return make(std::move(body), kNoArgs, definition(name, call_noargs, METH_NOARGS));
}

PyObject* make_callable_one(One body, const char* name) {
    return make(std::move(body), kOne, definition(name, call_one, METH_O));
}

} // namespace zorvane::python
