#pragma once

// The one process-wide engine runtime: an io_context run by a pool of worker
// threads, created on first use and never torn down.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

namespace vx_core::runtime {

boost::asio::io_context& io_context();

inline boost::asio::any_io_executor executor() { return io_context().get_executor(); }

// ZORVANE_WORKER_THREADS, or the CPUs the process may run on (at least two).
std::size_t worker_count();

// The CPUs this process may run on (its affinity mask, as taskset sets it),
// at least one.
std::size_t usable_cpus() noexcept;

// The value of one of the engine's counted settings (ZORVANE_WORKER_THREADS,
// ZORVANE_LANES, ZORVANE_LANE_SPIN_US, ZORVANE_BUSY_POLL_US): decimal digits,
// blanks around them allowed, from `min` to `max`; otherwise what is wrong
// with `text`, naming the setting. The engine logs that as a warning and
// keeps the setting's default.
std::expected<std::size_t, std::string> parse_setting(std::string_view name, std::string_view text, std::size_t min,
                                                      std::size_t max);

// True when called from one of the engine's worker or lane threads.
bool on_engine_thread() noexcept;

// A lane: one thread running an io_context of its own, for work that is a
// serial chain anyway (a run's replay, strategy task and relays). Hand-offs
// between its tasks then cost no cross-thread wake-up. While work streams in
// without pause the thread spins briefly before it sleeps, so a reply from
// another thread rarely has to wake it; after work that came alone it sleeps
// at once. Lanes are made on first use up to `lane_count()` (the ZORVANE_LANES
// setting, default half the usable CPUs) and handed out round-robin; they are
// never torn down.
boost::asio::any_io_executor lane_executor();
// True on a lane's thread: code there must never busy-wait, since the lane's
// other tasks (and its own spin) need the thread.
bool on_lane_thread() noexcept;
// The executor of the lane this thread runs, else the engine's: where a
// connection made for a run's task reads, so that what it reads reaches
// the run without a thread hop (the lane sleeps in its own epoll).
boost::asio::any_io_executor home_executor();
std::size_t lane_count();
// True when `executor` is a lane's own executor (in any of its preferred forms).
bool is_lane(const boost::asio::any_io_executor& executor);
// True when both are forms of one lane's executor: what runs on one never
// runs beside what runs on the other.
bool same_lane(const boost::asio::any_io_executor& a, const boost::asio::any_io_executor& b);

// `executor` when it runs one thing at a time (a strand, or a lane's own
// executor), else a new strand of it. Over an io_context's own executor type
// where that is what `executor` holds: copying that strand, and the forms of
// it that every asynchronous operation asks for, allocate nothing, while a
// strand over a type-erased executor is too large to be held in place.
boost::asio::any_io_executor serial_executor(const boost::asio::any_io_executor& executor);

// True when the calling thread runs `serial` (a lane's own executor or a
// strand) at this moment: work dispatched to it now runs at once, and nothing
// else of it runs meanwhile. False for any other executor.
bool runs_here(const boost::asio::any_io_executor& serial) noexcept;
// runs_here(), and not in a rehearsal: where a task waiting on `serial` may
// be resumed inside the caller's own call.
bool resumes_here(const boost::asio::any_io_executor& serial) noexcept;

// ZORVANE_BUSY_POLL_US: how long a lane, and an event loop bridged to the
// engine, keep polling for work after their last piece of it instead of
// sleeping; zero (the default) when they spin only in a steady stream. A
// thread that never sleeps is never woken: on a machine whose idle CPUs halt
// (most virtual machines) each wake-up costs tens of microseconds, and the
// work after it runs on cold caches. Paid for with a CPU per polling thread.
// An idle polling lane also runs its rehearsals (see rehearsal.hpp).
std::chrono::microseconds busy_poll() noexcept;

// On a lane's thread: work just handed to another thread (a Python handler)
// will answer with work for this lane, likely within `within`. Until then,
// when out of work, the lane looks for it again and again, yielding its CPU
// between looks, rather than sleeping: the answer then costs no cold wake-up,
// and the thread it waits for, if queued on this CPU, runs at once.
void await_reply(std::chrono::microseconds within) noexcept;
// Off the lanes, after posting to `executor`: when it is a lane's and that
// lane either was asleep (so this post woke it, most often onto this CPU) or
// waits for a reply on this CPU, yields the CPU to it. Else does nothing.
void posted_to(const boost::asio::any_io_executor& executor) noexcept;

// True on a lane's thread while it runs `executor` (one of the lane's own):
// then post_when_idle() may be called with it.
bool idles_here(const boost::asio::any_io_executor& executor) noexcept;
// Where idles_here(): `resume` is called once the lane has nothing else
// ready; while work keeps coming without a pause, at the end of the first of
// the lane's turns (one poll of its queue) to end kIdleWaitMax or more after
// it was handed in. For work that must come but need not come before what
// the caller just set off on the lane (a socket's next read, after a frame
// whose handler has yet to start).
void post_when_idle(std::move_only_function<void()> resume);
inline constexpr std::chrono::microseconds kIdleWaitMax{200};

// At process exit: stops the engine and its lanes (what runs now finishes,
// nothing else starts, so no connection reconnects while the process tears
// its libraries down) and waits up to `wait` for their threads to leave.
// Returns whether they all left in time. Nothing runs on the engine after.
bool stop_for_exit(std::chrono::milliseconds wait) noexcept;
// True once stop_for_exit was called: a wait for engine work would never end.
bool stopped_for_exit() noexcept;

} // namespace vx_core::runtime
