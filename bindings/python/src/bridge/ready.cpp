/*
 * Builds an object that is its own iterator and already holds its outcome, so an await ends on the
 * first step without suspending. ready_value and ready_error both go through make, which is given
 * one of the two fields to fill, and send turns that field into a return or a raise. The outcome
 * stays in the object, so a later await gives it again.
 */
#include "bridge/ready.hpp"

namespace zorvane::python {
namespace {

struct ReadyObject {
    PyObject_HEAD
    PyObject* value;     // the result, or
    PyObject* exception; // the error raised on await
};

ReadyObject* as_ready(PyObject* self) { return reinterpret_cast<ReadyObject*>(self); }

// An instance of a heap type owns a reference to its type, so the type is read first and released
// last.
void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    Py_CLEAR(as_ready(self)->value);
    Py_CLEAR(as_ready(self)->exception);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* await_self(PyObject* self) { return Py_NewRef(self); }

PySendResult send(PyObject* self, PyObject*, PyObject** result) {
    ReadyObject* ready = as_ready(self);
    if (ready->exception != nullptr) {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(ready->exception)), ready->exception);
        *result = nullptr;
        return PYGEN_ERROR;
    }
    *result = Py_NewRef(ready->value);
    return PYGEN_RETURN;
}

// A null return with no error set already means the iterator ended with None, so that value needs
// no exception object.
PyObject* next(PyObject* self) {
    PyObject* result = nullptr;
    if (send(self, Py_None, &result) == PYGEN_ERROR)
        return nullptr;
    // Done: StopIteration carries the value.
    if (result != Py_None)
        PyErr_SetObject(PyExc_StopIteration, result);
    Py_DECREF(result);
    return nullptr;
}

PyType_Slot g_ready_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(await_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(next)},
    {Py_am_await, reinterpret_cast<void*>(await_self)},
    {Py_am_send, reinterpret_cast<void*>(send)},
    {0, nullptr},
};

PyType_Spec g_ready_spec{"zorvane.runtime._Ready", sizeof(ReadyObject), 0, Py_TPFLAGS_DEFAULT, g_ready_slots};

// Takes over both references, on failure too, so callers have nothing to release.
PyObject* make(PyObject* value, PyObject* exception) {
    static PyTypeObject* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&g_ready_spec));
    ReadyObject* ready = type ? PyObject_New(ReadyObject, type) : nullptr;
    if (ready == nullptr) {
        Py_XDECREF(value);
        Py_XDECREF(exception);
        return nullptr;
    }
    ready->value = value;
    ready->exception = exception;
    return reinterpret_cast<PyObject*>(ready);
}

} // namespace

PyObject* ready_value(PyObject* value) {
    if (value == nullptr)
        return nullptr;
    return make(value, nullptr);
}

PyObject* ready_error(const PythonError& error) {
    PyObject* exception = error.to_python();
    if (exception == nullptr)
        return nullptr;
    return make(nullptr, exception);
}

} // namespace zorvane::python
