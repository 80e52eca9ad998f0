#pragma once

// Rehearsals keep an order's path warm. On a virtual machine a path left
// alone for a few milliseconds runs many times slower than the same path run
// again at once: its code and data have left the caches and its pages the
// TLB. A lane that busy-polls between rare orders therefore runs the real
// request's code, from the venue's body to the signed message, now and then
// while it has nothing else to do, with the effect left out: a rehearsal
// never takes a connection, writes nothing and logs nothing.
//
// What runs as a rehearsal runs on a stage (an io_context of its own, polled
// by the lane's thread), so rehearsing() (rehearsing.hpp) is true exactly
// while rehearsal code runs and false for everything else on the thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include "vx_core/runtime/rehearsing.hpp"

namespace vx_core::runtime {

// Runs what is ready on `stage` with rehearsing() true meanwhile; what runs
// there must be rehearsals only. Returns how many handlers ran.
std::size_t poll_rehearsals(boost::asio::io_context& stage);

using Rehearsal = std::function<boost::asio::awaitable<void>()>;

// On a lane's thread while busy polling is on (else nothing happens): as
// long as `owner` lives, the lane rehearses with `rehearsal` once it has
// polled `kRehearsalEvery` without work and as often again while it stays
// idle, one rehearsal at a time, and never while it awaits a handler's
// answer. Rehearsals do not count as work: the lane still sleeps when its
// polling window after the last real work ends. Returns whether the lane
// took the rehearsal.
inline constexpr std::chrono::microseconds kRehearsalEvery{200};
bool rehearse_while_idle(std::weak_ptr<const void> owner, Rehearsal rehearsal);

// A frame's read (its text into a record, nothing else done) rehearsed on
// the last text it took: the next frame then meets a warm reader. The read's
// outcome is dropped, so it must have no effect (no log line, no state).
class ReadRehearsal {
public:
    using Read = std::function<void(std::string_view text)>;
    explicit ReadRehearsal(Read read) : read_(std::move(read)) {}

    // After a frame was read for real: its text is the one rehearsed from
    // now on (copied, into the same buffer once it is large enough). The
    // first call on a busy polling lane registers the rehearsal, for as long
    // as this lives; elsewhere nothing is kept.
    void remember(std::string_view text) {
        if (!state_) {
            if (!read_)
                return; // refused by the lane before
            state_ = std::make_shared<State>(State{std::move(read_), {}});
            if (!rehearse_while_idle(state_,
                                     [weak = std::weak_ptr<const State>(state_)]() -> boost::asio::awaitable<void> {
                                         if (const auto held = weak.lock())
                                             held->read(held->text);
                                         co_return;
                                     })) {
                state_.reset(); // not on a busy polling lane: nothing kept
                return;
            }
        }
        state_->text.assign(text);
    }

private:
    struct State {
        Read read;
        std::string text;
    };

    Read read_; // moved into the state once taken, empty after
    std::shared_ptr<State> state_;
};

// How many rehearsals this process started (for tests and benches).
std::size_t rehearsals_started() noexcept;

} // namespace vx_core::runtime
