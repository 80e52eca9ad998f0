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
// polling window after the last real work ends.
inline constexpr std::chrono::microseconds kRehearsalEvery{200};
void rehearse_while_idle(std::weak_ptr<const void> owner, Rehearsal rehearsal);

// How many rehearsals this process started (for tests and benches).
std::size_t rehearsals_started() noexcept;

} // namespace vx_core::runtime
