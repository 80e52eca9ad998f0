#pragma once

// A notifier a strategy may be built with. Nothing implements one yet; a
// strategy only keeps it.

namespace zorvane::notification {

class Notification {
public:
    virtual ~Notification() = default;
};

} // namespace zorvane::notification
