#pragma once

// SIGINT for runs, without taking it from the host program for good. While
// at least one watch exists the process's SIGINT handler is ours; when the
// last one ends the handler that was there before (Python's, which raises
// KeyboardInterrupt) is put back.

#include <memory>

#include "zorvane/error.hpp"

namespace zorvane::runtime {

class SigintWatch {
public:
    // Installs the handler if no other watch has. Fails when the handler
    // cannot be installed.
    static Result<SigintWatch> create();

    SigintWatch(SigintWatch&&) noexcept;
    SigintWatch& operator=(SigintWatch&&) noexcept;
    ~SigintWatch();

    // Completes when SIGINT arrives after the watch was made. Cancellable.
    Task<void> wait();

    // Whether SIGINT arrived since the watch was made, for a loop that looks
    // between its steps instead of waiting.
    bool fired() const;

private:
    struct State;
    explicit SigintWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace zorvane::runtime
