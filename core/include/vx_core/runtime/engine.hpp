#pragma once

// The one process-wide engine runtime: an io_context run by a pool of worker
// threads, created on first use and never torn down.

#include <cstddef>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

namespace vx_core::runtime {

boost::asio::io_context& io_context();

inline boost::asio::any_io_executor executor() { return io_context().get_executor(); }

std::size_t worker_count();

// True when called from one of the engine's worker threads.
bool on_engine_thread() noexcept;

} // namespace vx_core::runtime
