#pragma once

// What a zorvane.runtime.Runtime object holds, shared by the ways `start`
// drives a run.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/awaitable.hpp"
#include "bridge/py_ref.hpp"
#include "models/types.hpp"
#include "runtime/call_context_slot.hpp"
#include "zorvane/runtime/runtime.hpp"

namespace zorvane::python {

inline constexpr std::string_view kRuntimeTarget = "zorvane::runtime";

// One built run and where its single `start` stands. A run is started once:
// a second start would replay on top of the first one's books.
struct RuntimeState {
    enum Stage : int { Ready, Running, Ended };
    std::shared_ptr<::zorvane::runtime::Runtime> runtime;
    std::shared_ptr<CallContextSlot> slot; // read by the run's handler bridges
    std::atomic<int> stage{Ready};
    // The strategy object and the run's configuration as Python gave them.
    PyRef strategy;
    std::shared_ptr<const models::RuntimeConfig> config;
};

// Marks the run ended when the run `start` drives ends, however it ends (a
// cancelled start too).
class StartPermit {
public:
    explicit StartPermit(std::shared_ptr<RuntimeState> state) : state_(std::move(state)) {}
    ~StartPermit() { state_->stage.store(RuntimeState::Ended); }
    StartPermit(const StartPermit&) = delete;
    StartPermit& operator=(const StartPermit&) = delete;

private:
    std::shared_ptr<RuntimeState> state_;
};

inline constexpr std::string_view kRunFailedPrefix = "An error occurred while executing the runtime: ";

// Takes the run from Ready to Running, logging the attempt; else the logged
// error that refuses this start.
std::optional<PythonError> begin_start(RuntimeState& state);

// An exception raised for `message` that is also logged, written as Python
// writes it: "Exception: {text}".
PythonError logged_exception(std::string message);

} // namespace zorvane::python
