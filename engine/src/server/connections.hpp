#pragma once

// The copy-trade server's open connections. Past the limit a new connection
// takes the place of the one that has waited longest for its next request;
// when every one is in the middle of a request, the new one is turned away.
// Safe to share between threads.

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace zorvane::server::detail {

class Connections {
public:
    struct Slot;
    using SlotPtr = std::shared_ptr<Slot>;

    explicit Connections(std::size_t limit) : limit_(limit) {}

    std::size_t limit() const { return limit_; }
    std::size_t open() const;

    // A slot for a new connection, or none when it is turned away. A new
    // connection counts as idle until its first request begins. `shed` is
    // how the connection is asked to close when a newer one takes its place;
    // it is called without the table's lock, from the admitting thread.
    SlotPtr admit(std::function<void()> shed);

    // Marks the connection as waiting for a request (idle) or in one. False
    // once its place has gone to a newer connection: it should close.
    bool set_idle(const SlotPtr& slot, bool idle);

    // The connection closed.
    void leave(const SlotPtr& slot);

private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::size_t open_ = 0;
    std::list<SlotPtr> idle_; // longest waiting first
};

struct Connections::Slot {
    std::function<void()> shed_action;
    // Guarded by the table's mutex.
    bool idle = false;
    bool shed = false;
    std::list<SlotPtr>::iterator idle_entry;
};

} // namespace zorvane::server::detail
