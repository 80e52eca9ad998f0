#pragma once

// The Candle objects a backtest hands to on_candle_closed, kept between calls.

#include <Python.h>

#include <cstdint>
#include <vector>

#include "zorvane/runtime/handler.hpp"

namespace zorvane::python {

// The Candle objects of one interval's history, each made once, in the same
// ring as the replay's history. Every call gets a list of them that no one
// else holds: the list of the last call when it came back unchanged and
// unshared (moved on by one candle), else a new one. Lock held throughout.
class ReadyCandles {
public:
    using Ring = ::zorvane::runtime::CandleHistory::mapped_type;

    // `key` taken; the interval's object in the history dict.
    ReadyCandles(PyObject* key, std::size_t capacity);
    ReadyCandles(ReadyCandles&& other) noexcept;
    ReadyCandles(const ReadyCandles&) = delete;
    ~ReadyCandles();

    // Whether the key could be hashed (an error is set when not).
    bool valid() const noexcept { return key_hash_ != -1; }

    // Stores the list under this interval in `dict`.
    int store(PyObject* dict, PyObject* list) const;

    // Takes the reference.
    void push(PyObject* candle);

    // The list, oldest first; a new reference, or null with an error set. A
    // candle a handler changed is made again from the engine's value in
    // `ring`, so every list holds the engine's values.
    PyObject* list(const Ring& ring);

private:
    bool list_returned() const;
    bool renew_changed(const Ring& ring);

    PyObject* key_;
    Py_hash_t key_hash_ = -1;
    std::size_t capacity_;
    std::vector<PyObject*> objects_;
    std::size_t head_ = 0;      // the oldest once the ring is full
    PyObject* list_ = nullptr;  // the list of the last call
    bool list_current_ = false; // push moved it on already
    std::uint64_t mutations_seen_;
};

} // namespace zorvane::python
