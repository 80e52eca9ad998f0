#pragma once

// Runs an awaitable to its end on the engine runtime, for tests.

#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "vx_core/runtime/engine.hpp"

namespace vx_exchanges::kit::testing {

namespace detail {
// A future needs a default-constructible value; receivers have none.
template <typename T>
boost::asio::awaitable<std::optional<T>> in_optional(boost::asio::awaitable<T> work) {
    co_return co_await std::move(work);
}
} // namespace detail

template <typename T>
T run(boost::asio::awaitable<T> work) {
    if constexpr (std::is_default_constructible_v<T> || std::is_void_v<T>) {
        auto future = boost::asio::co_spawn(vx_core::runtime::executor(), std::move(work), boost::asio::use_future);
        return future.get();
    } else {
        auto future = boost::asio::co_spawn(vx_core::runtime::executor(), detail::in_optional(std::move(work)),
                                            boost::asio::use_future);
        return std::move(*future.get());
    }
}

} // namespace vx_exchanges::kit::testing
