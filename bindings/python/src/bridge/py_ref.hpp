#pragma once

#include <Python.h>

#include <utility>

namespace zorvane::python {

// An owned Python reference that engine threads may hold and drop without the
// interpreter lock: a release without the lock is queued and done the next
// time the bindings take the lock.
class PyRef {
public:
    PyRef() noexcept = default;
    static PyRef steal(PyObject* object) noexcept { return PyRef(object); }
    static PyRef borrow(PyObject* object) noexcept {
        Py_XINCREF(object); // callers hold the lock
        return PyRef(object);
    }

    PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    ~PyRef() { reset(); }

    // Requires the lock.
    PyRef clone() const noexcept { return borrow(object_); }

    PyObject* get() const noexcept { return object_; }
    PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    void reset() noexcept;

private:
    explicit PyRef(PyObject* object) noexcept : object_(object) {}
    PyObject* object_ = nullptr;
};

// self.name(argument), a new reference or null with an error set. Unlike
// PyObject_CallMethod's "O" format, a tuple argument is passed as one value.
inline PyObject* call_method1(PyObject* self, const char* name, PyObject* argument) {
    PyObject* method = PyObject_GetAttrString(self, name);
    if (method == nullptr)
        return nullptr;
    PyObject* result = PyObject_CallOneArg(method, argument);
    Py_DECREF(method);
    return result;
}

// Releases the references queued by threads that lacked the lock. Call with
// the lock held.
void release_deferred_references() noexcept;

} // namespace zorvane::python
