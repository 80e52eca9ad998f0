#pragma once

// A per-thread random state drawn before a fork is the parent's too: a
// forked child would repeat the parent's ids. Such a state notes this count
// when drawn and draws anew once it changed.

#include <cstdint>

namespace vx_core::utils {

// How many forks led to the process running now, counted from the first call.
std::uint64_t fork_generation() noexcept;

} // namespace vx_core::utils
