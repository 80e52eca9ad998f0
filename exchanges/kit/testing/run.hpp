#pragma once

// Runs an awaitable to its end on the engine runtime, for tests.

#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace vx_exchanges::kit::testing {

// A new strand of the engine runtime, for a task under test: stream tasks
// race with `||`, whose two sides cancel each other unsynchronised when they
// run on two threads at once; a stream client gives its tasks a strand too.
boost::asio::any_io_executor task_strand();

namespace detail {
// Spawns `work` on the engine runtime and blocks until it ends; an exception
// it ends with is thrown here. Compiled once (run.cpp): the spawn and the
// future behind it are heavy templates, and every result type of every test
// would otherwise make its own copy of them.
void run_to_end(boost::asio::awaitable<void> work);
} // namespace detail

template <typename T>
T run(boost::asio::awaitable<T> work) {
    if constexpr (std::is_void_v<T>) {
        detail::run_to_end(std::move(work));
    } else {
        // An optional, not T: receivers have no default value.
        std::optional<T> result;
        detail::run_to_end([](boost::asio::awaitable<T> inner, std::optional<T>& out) -> boost::asio::awaitable<void> {
            out.emplace(co_await std::move(inner));
        }(std::move(work), result));
        return std::move(*result);
    }
}

} // namespace vx_exchanges::kit::testing
