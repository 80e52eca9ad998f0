#pragma once

// Where a tick-to-trade measurement splits the engine's own time from the
// peer's: the moment bytes of a stream frame came up from the socket (after
// TLS) and the moment a REST request starts its write (its encryption and
// the write itself follow at once). Off unless a benchmark turns it on; then
// each stamp costs a clock read and a store. The points between them are
// marked only when tracing, so that the plain figure carries none of their
// cost.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vx_core::runtime::latency_probe {

enum class Point : unsigned;

namespace detail {
extern std::atomic<bool> g_enabled;
extern std::atomic<bool> g_tracing;
void stamp_frame_read() noexcept;
void stamp_request_written() noexcept;
void stamp_mark(Point point) noexcept;
} // namespace detail

// Steady-clock nanoseconds (CLOCK_MONOTONIC) of the latest of each point;
// 0 before the first.
struct Stamps {
    std::int64_t frame_read_ns = 0;
    std::int64_t request_written_ns = 0;
};

// `trace`: the points between the stamps are marked too.
void enable(bool on, bool trace = false) noexcept;
Stamps last() noexcept;

inline void frame_read() noexcept {
    if (detail::g_enabled.load(std::memory_order_relaxed))
        detail::stamp_frame_read();
}

// Points between the two, for tracing where the time goes (the bench's
// TICK_TRACE): the latest moment, CPU and thread of each.
enum class Point : unsigned {
    VenueFrame,      // a stream's frame reaches its venue task
    UnifiedRecord,   // its record reaches the unified task
    OrderStream,     // an order update reaches the trader's order stream
    OrdersLoop,      // ... and the run's order-update loop
    StrategyUpdate,  // the strategy task takes an order update
    UpdateApplied,   // the update is in the books
    HandlerPosted,   // a handler call is handed to the event loop
    HandlerStarted,  // the loop thread starts it
    FeedCandle,      // a trade bar comes out of the feed
    CandleApplied,   // the strategy took it
    EngineCall,      // a handler's call into the engine (entry, ...)
    LaneStarted,     // its work starts on the run's lane
    RequestWork,     // its strategy request is made
    RequestSent,     // ... and sent to the strategy task
    StrategyRequest, // the strategy task takes it
    PlaceOrder,      // the trader places the order
    CreateOrder,     // the REST client is asked
    RunRequest,      // the request is signed and sent from here
    AttemptSend,     // one attempt starts
    TakeConnection,  // a pooled connection is looked for
    ConnectionTaken, // ... and found (or not)
    ReplyWait,       // a lane waits awake for a reply
    ReplyCame,       // ... and work came
    GaveWay,         // a thread yielded its CPU to a lane it posted to
    Count,
};
struct Mark {
    std::int64_t ns = 0;
    int cpu = -1;
    int thread = 0;
};
std::array<Mark, static_cast<std::size_t>(Point::Count)> marks() noexcept;

inline void mark(Point point) noexcept {
    if (detail::g_tracing.load(std::memory_order_relaxed))
        detail::stamp_mark(point);
}

inline void request_written() noexcept {
    if (detail::g_enabled.load(std::memory_order_relaxed))
        detail::stamp_request_written();
}

} // namespace vx_core::runtime::latency_probe
