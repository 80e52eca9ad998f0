#pragma once

#include <chrono>
#include <functional>

namespace zorvane::python {

// Starts engine work handed over by Python threads. Posting each start to the
// engine runtime would wake an idle worker every time, a futex call the
// Python thread pays for (about half of a call's cost here) and a wake-up
// latency the awaiting coroutine waits out. Instead one engine worker pumps
// this inbox: it runs each start on its own thread, where the work's first
// steps run inline, and, while starts stream in without pause, keeps polling
// for more. A start is posted to the runtime only when no pump runs; after a
// start that came alone, or a short quiet spell, the pump returns its thread
// at once: a thread that start woke may be queued on the pump's CPU.
class EngineInbox {
public:
    using Start = std::move_only_function<void()>;

    // How long the pump keeps polling after the last start, in a stream.
    static constexpr std::chrono::microseconds kPollBudget{100};

    // Any thread, interpreter lock not needed (and not taken).
    static void post(Start start);
};

} // namespace zorvane::python
