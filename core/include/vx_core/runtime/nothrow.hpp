#pragma once

// The completion token of a coroutine that reads an operation's error as a
// value instead of catching it: `auto [error, n] = co_await op(nothrow);`.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vx_core::runtime {

inline constexpr auto nothrow = boost::asio::as_tuple(boost::asio::use_awaitable);

} // namespace vx_core::runtime
