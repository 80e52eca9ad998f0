/*
 * Keeps one interval's candles as Python objects in a ring and hands them out as a list. `push`
 * replaces the oldest object once the ring is full and, if the previous list came back untouched,
 * shifts that list too; `list` then returns it or builds a new one. Objects that Python code
 * changed are first rebuilt from the engine's ring, which must hold the same candles in the same
 * order.
 */
#include "runtime/ready_candles.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "models/engine.hpp"
#include "models/models.hpp"

namespace zorvane::python {

ReadyCandles::ReadyCandles(PyObject* key, std::size_t capacity)
    : key_(key), key_hash_(PyObject_Hash(key)), capacity_(capacity), mutations_seen_(models::candle_mutations()) {}

// The moved-from object keeps a null key, a null list and an empty vector, so its destructor
// releases nothing a second time.
ReadyCandles::ReadyCandles(ReadyCandles&& other) noexcept
    : key_(std::exchange(other.key_, nullptr)), key_hash_(other.key_hash_), capacity_(other.capacity_),
      objects_(std::move(other.objects_)), head_(other.head_), list_(std::exchange(other.list_, nullptr)),
      list_current_(other.list_current_), mutations_seen_(other.mutations_seen_) {}

ReadyCandles::~ReadyCandles() {
    Py_XDECREF(key_);
    Py_XDECREF(list_);
    for (PyObject* object : objects_)
        Py_DECREF(object);
}

int ReadyCandles::store(PyObject* dict, PyObject* list) const {
    return _PyDict_SetItem_KnownHash(dict, key_, list, key_hash_);
}

void ReadyCandles::push(PyObject* candle) {
    const bool reuse = list_returned();
    if (!reuse)
        Py_CLEAR(list_);
    list_current_ = reuse;
    // Capacity 0 means unbounded: the ring only grows and `head_` stays 0.
    if (capacity_ == 0 || objects_.size() < capacity_) {
        objects_.push_back(candle);
        // A failed append is not an error for the caller: the list is dropped and `list` builds it
        // again from the ring.
        if (reuse && PyList_Append(list_, candle) < 0) {
            PyErr_Clear();
            Py_CLEAR(list_);
            list_current_ = false;
        }
        return;
    }
    if (reuse) {
        PyObject** items = reinterpret_cast<PyListObject*>(list_)->ob_item;
        Py_DECREF(items[0]); // the oldest, which the ring holds too until below
        // With a, b, c held and d pushed, a is released, the move leaves b, c, c, and d overwrites
        // the last slot without a release, because that pointer was moved, not copied.
        std::memmove(items, items + 1, (objects_.size() - 1) * sizeof(PyObject*));
        items[objects_.size() - 1] = Py_NewRef(candle);
    }
    Py_SETREF(objects_[head_], candle);
    head_ = (head_ + 1) % capacity_;
}

PyObject* ReadyCandles::list(const Ring& ring) {
    if (models::candle_mutations() != mutations_seen_) {
        if (!renew_changed(ring))
            return nullptr;
        // Set only after a full renewal, so a failed one is tried again on the next call.
        mutations_seen_ = models::candle_mutations();
        Py_CLEAR(list_);
        list_current_ = false;
    }
    if (!std::exchange(list_current_, false) && !list_returned()) {
        Py_CLEAR(list_);
        list_ = PyList_New(static_cast<Py_ssize_t>(objects_.size()));
        if (list_ == nullptr)
            return nullptr;
        PyObject** items = reinterpret_cast<PyListObject*>(list_)->ob_item;
        // With capacity 3 and a fourth candle d pushed, the ring is d, b, c and `head_` is 1: this
        // loop writes b, c and the next one d.
        for (std::size_t i = head_; i < objects_.size(); ++i)
            *items++ = Py_NewRef(objects_[i]);
        for (std::size_t i = 0; i < head_; ++i)
            *items++ = Py_NewRef(objects_[i]);
    }
    return Py_NewRef(list_);
}

// Whether the last list is back with only this holding it, as it was handed
// out: the ring from its oldest candle to the end, then from its start.
bool ReadyCandles::list_returned() const {
    if (list_ == nullptr || Py_REFCNT(list_) != 1 ||
        PyList_GET_SIZE(list_) != static_cast<Py_ssize_t>(objects_.size()))
        return false;
    PyObject* const* items = reinterpret_cast<PyListObject*>(list_)->ob_item;
    return std::equal(objects_.begin() + static_cast<std::ptrdiff_t>(head_), objects_.end(), items) &&
           std::equal(objects_.begin(), objects_.begin() + static_cast<std::ptrdiff_t>(head_),
                      items + (objects_.size() - head_));
}

bool ReadyCandles::renew_changed(const Ring& ring) {
    const std::size_t size = objects_.size();
    for (std::size_t i = 0; i < size; ++i) {
        PyObject*& object = objects_[(head_ + i) % size];
        if (!models::candle_modified(object))
            continue;
        auto value = models::Candle::from(ring[i]);
        PyObject* fresh = value ? models::to_python(std::move(*value)) : nullptr;
        if (fresh == nullptr) {
            if (!value)
                PyErr_SetString(PyExc_ValueError, value.error().c_str());
            return false;
        }
        Py_SETREF(object, fresh);
    }
    return true;
}

} // namespace zorvane::python
