/*
 * Keeps the latest steady-clock time of a frame read, a request write and each trace point in
 * process-wide atomics, which last() and marks() copy out for a benchmark. A new stamp overwrites
 * the one before it, so there is no history, and a time of zero stands for nothing stamped. All
 * accesses are relaxed: each value is read whole, but nothing orders one against another.
 */
#include "vx_core/runtime/latency_probe.hpp"

#include <chrono>

#include <sched.h>
#include <unistd.h>

#include "vx_core/runtime/rehearsing.hpp"

namespace vx_core::runtime::latency_probe {
namespace {

std::atomic<std::int64_t> g_frame_read{0};
std::atomic<std::int64_t> g_request_written{0};
// Written by whichever thread passes a point, read by the benchmark.
struct Stored {
    std::atomic<std::int64_t> ns{0};
    std::atomic<int> cpu{-1};
    std::atomic<int> thread{0};
};
std::array<Stored, static_cast<std::size_t>(Point::Count)> g_marks;

// One system call per thread, not one per point.
int thread_id() noexcept {
    thread_local const int id = static_cast<int>(gettid());
    return id;
}

std::int64_t now_ns() noexcept {
    // The clock's epoch is arbitrary, so only differences between stamps mean anything.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

namespace detail {

std::atomic<bool> g_enabled{false};
std::atomic<bool> g_tracing{false};

void stamp_frame_read() noexcept { g_frame_read.store(now_ns(), std::memory_order_relaxed); }

void stamp_request_written() noexcept { g_request_written.store(now_ns(), std::memory_order_relaxed); }

void stamp_mark(Point point) noexcept {
    if (rehearsing()) // the trace follows the real path only
        return;
    // Three separate stores, so a marks() call running meanwhile can pair the new time with the
    // previous cpu or thread.
    Stored& stored = g_marks[static_cast<std::size_t>(point)];
    stored.ns.store(now_ns(), std::memory_order_relaxed);
    stored.cpu.store(sched_getcpu(), std::memory_order_relaxed);
    stored.thread.store(thread_id(), std::memory_order_relaxed);
}

} // namespace detail

std::array<Mark, static_cast<std::size_t>(Point::Count)> marks() noexcept {
    std::array<Mark, static_cast<std::size_t>(Point::Count)> out;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = Mark{g_marks[i].ns.load(std::memory_order_relaxed), g_marks[i].cpu.load(std::memory_order_relaxed),
                      g_marks[i].thread.load(std::memory_order_relaxed)};
    return out;
}

void enable(bool on, bool trace) noexcept {
    // enable(true, false) clears the marks but keeps the two stamps; enable(true, true) clears
    // nothing. Only ns is zeroed, so cpu and thread of a cleared mark are leftovers.
    if (!on || !trace)
        for (Stored& stored : g_marks)
            stored.ns.store(0, std::memory_order_relaxed);
    if (!on) {
        g_frame_read.store(0, std::memory_order_relaxed);
        g_request_written.store(0, std::memory_order_relaxed);
    }
    detail::g_enabled.store(on, std::memory_order_relaxed);
    // enable(false, true) stores false in both flags.
    detail::g_tracing.store(on && trace, std::memory_order_relaxed);
}

Stamps last() noexcept {
    return Stamps{g_frame_read.load(std::memory_order_relaxed), g_request_written.load(std::memory_order_relaxed)};
}

} // namespace vx_core::runtime::latency_probe
