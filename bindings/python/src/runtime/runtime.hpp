#pragma once

// zorvane.runtime.Runtime: the Python handle of one run. `connect` builds the
// run around the strategy object; `start` drives it to its end.

#include <Python.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace zorvane::python {

// The class, made on first use. Lock held; null with an error set.
PyTypeObject* runtime_type();

// Tests only: runs connected from now on first look for quiet periods this
// long after their live loops start (none: after the next period boundary).
void set_candle_timer_first_tick(std::optional<std::chrono::milliseconds> delay);
// The wall clock live runs judge candles by, in milliseconds since the epoch;
// nullopt: the system clock (tests and offline demos).
void set_clock(std::optional<std::int64_t> millis);

} // namespace zorvane::python
