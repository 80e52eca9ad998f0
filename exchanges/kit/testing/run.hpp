#pragma once

// Runs an awaitable to its end on the engine runtime, for tests.

#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace vx_exchanges::kit::testing {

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
