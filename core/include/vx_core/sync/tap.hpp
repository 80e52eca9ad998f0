#pragma once

// What the task feeding an mpsc channel lets its consumer do when both run
// one thing at a time on one thread (one serial executor, or forms of one
// lane's): take each item straight from the feeding task (`take`) instead of
// through the channel, and hear when the feeder's source ends (`ended`). The
// feeder ties the tap to the channel (Sender::attach under tap_key<T>) and
// keeps it; the consumer finds it (Receiver::attachment), takes what the
// channel already holds first, then sets `take`, and releases the tap before
// it lets go of the channel. Set and called on `executor` only. A tap saves a
// task's wake-up per item.

#include <functional>

#include <boost/asio/any_io_executor.hpp>

namespace vx_core::sync {

template <typename T>
struct Tap {
    boost::asio::any_io_executor executor;
    std::function<void(T&&)> take;
    std::function<void()> ended;
    // What of the consumer's work a rehearsal of the feeder's may run with an
    // item (see vx_core/runtime/rehearsal.hpp): its pure part only, the
    // outcome dropped.
    std::function<void(T&&)> rehearse;

    // Items go to the channel again, and nobody hears of the end.
    void release() {
        take = nullptr;
        ended = nullptr;
        rehearse = nullptr;
    }
};

// The key a channel of T carries its tap under.
template <typename T>
inline constexpr char tap_key = 0;

} // namespace vx_core::sync
