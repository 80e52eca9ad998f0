#pragma once

// The flag of rehearsal.hpp alone, for code that only asks it (the log, the
// transport) and should not pull in Asio for that.

namespace vx_core::runtime {

namespace detail {
inline thread_local bool t_rehearsing = false;
} // namespace detail

// True while this thread runs a rehearsal: the HTTPS transport then sends
// nothing and the log takes no record.
inline bool rehearsing() noexcept { return detail::t_rehearsing; }

} // namespace vx_core::runtime
