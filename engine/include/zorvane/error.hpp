#pragma once

// The engine's error value and the result and task shapes built on it. Engine
// operations fail with a plain message (or a wrapped typed error); only the
// message text crosses the strategy-request channel.

#include <expected>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "vx_core/utils/error.hpp"

namespace zorvane {

using Error = vx_core::utils::Error;

template <typename T>
using Result = std::expected<T, Error>;

// An asynchronous engine operation.
template <typename T>
using Task = boost::asio::awaitable<T>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

} // namespace zorvane
