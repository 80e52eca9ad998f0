#pragma once

// What a zorvane.runtime.Runtime object holds, shared by the ways `start`
// drives a run.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/awaitable.hpp"
#include "bridge/py_ref.hpp"
#include "models/types.hpp"
#include "runtime/call_context_slot.hpp"
#include "zorvane/runtime/runtime.hpp"

namespace zorvane::python {

inline constexpr std::string_view kRuntimeTarget = "zorvane::runtime";

// One built run and the single permit `start` holds while it drives it.
struct RuntimeState {
    std::shared_ptr<::zorvane::runtime::Runtime> runtime;
    std::shared_ptr<CallContextSlot> slot; // read by the run's handler bridges
    std::atomic<bool> started{false};
    // The strategy object and the run's configuration as Python gave them.
    PyRef strategy;
    std::shared_ptr<const models::RuntimeConfig> config;
};

// Released when the run `start` drives ends, however it ends.
class StartPermit {
public:
    explicit StartPermit(std::shared_ptr<RuntimeState> state) : state_(std::move(state)) {}
    ~StartPermit() { state_->started.store(false); }
    StartPermit(const StartPermit&) = delete;
    StartPermit& operator=(const StartPermit&) = delete;

private:
    std::shared_ptr<RuntimeState> state_;
};

inline constexpr const char* kStartedTwiceText =
    "Failed to acquire mutex lock, Runtime.start() is called more than once: operation would block";
inline constexpr std::string_view kRunFailedPrefix = "An error occurred while executing the runtime: ";

// An exception raised for `message` that is also logged, written as Python
// writes it: "Exception: {text}".
PythonError logged_exception(std::string message);

} // namespace zorvane::python
