#pragma once

// Which Python call drives a run right now. The run calls its handlers from
// inside the engine work of `Runtime.connect` or `Runtime.start`; the handler
// bridges read the slot to await the strategy's coroutines on that call's
// event loop.

#include <mutex>
#include <optional>
#include <utility>

#include "bridge/awaitable.hpp"

namespace zorvane::python {

class CallContextSlot {
public:
    std::optional<CallContext> get() const {
        std::lock_guard lock(mutex_);
        return context_;
    }

    // Holds `context` in the slot for its own lifetime, then puts back what
    // was there (engine threads, no lock: the copies only share references).
    class Scope {
    public:
        Scope(std::shared_ptr<CallContextSlot> slot, CallContext context) : slot_(std::move(slot)) {
            std::lock_guard lock(slot_->mutex_);
            previous_ = std::exchange(slot_->context_, std::move(context));
        }
        ~Scope() {
            std::optional<CallContext> mine;
            std::lock_guard lock(slot_->mutex_);
            mine = std::exchange(slot_->context_, std::move(previous_));
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<CallContextSlot> slot_;
        std::optional<CallContext> previous_;
    };

private:
    mutable std::mutex mutex_;
    std::optional<CallContext> context_;
};

} // namespace zorvane::python
