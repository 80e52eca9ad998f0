#pragma once

// Runs an awaitable to its end on the engine runtime, for tests.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "vx_core/runtime/engine.hpp"

namespace vx_exchanges::kit::testing {

template <typename T>
T run(boost::asio::awaitable<T> work) {
    auto future = boost::asio::co_spawn(vx_core::runtime::executor(), std::move(work), boost::asio::use_future);
    return future.get();
}

} // namespace vx_exchanges::kit::testing
