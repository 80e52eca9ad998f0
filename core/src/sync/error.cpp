/*
 * Turns channel errors into short texts for people to read, giving the missed count only for a
 * lagged receiver. The switches have no default, so the return after each one answers for a kind
 * that no case names, and reports it as a closed channel.
 */
#include "vx_core/sync/error.hpp"

#include <fmt/format.h>

namespace vx_core::sync {

std::string to_string(const RecvError& e) {
    if (e.is_lagged()) {
        return fmt::format("receiver lagged by {} messages", e.missed);
    }
    return "channel closed";
}

std::string to_string(const TryRecvError& e) {
    switch (e.kind) {
        case TryRecvError::Kind::Empty:
            return "channel empty";
        case TryRecvError::Kind::Closed:
            return "channel closed";
        case TryRecvError::Kind::Lagged:
            return fmt::format("receiver lagged by {} messages", e.missed);
    }
    return "channel closed";
}

std::string_view to_string(TrySendErrorKind kind) noexcept {
    switch (kind) {
        case TrySendErrorKind::Full:
            return "channel full";
        case TrySendErrorKind::Closed:
            return "channel closed";
        case TrySendErrorKind::Inactive:
            return "channel has no active receivers";
    }
    return "channel closed";
}

} // namespace vx_core::sync
