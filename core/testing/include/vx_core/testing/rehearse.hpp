#pragma once

// Runs an awaitable as a busy-polling lane runs a rehearsal: on a stage of
// its own, polled on this thread with rehearsing() true, for tests.

#include <chrono>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "vx_core/runtime/rehearsal.hpp"

namespace vx_core::testing {

// The result of `work`, or none when it had not ended within `limit`.
template <typename T>
std::optional<T> rehearse(boost::asio::awaitable<T> work, std::chrono::milliseconds limit) {
    std::optional<T> result;
    boost::asio::io_context stage;
    boost::asio::co_spawn(
        stage,
        [](boost::asio::awaitable<T> inner, std::optional<T>& out) -> boost::asio::awaitable<void> {
            out.emplace(co_await std::move(inner));
        }(std::move(work), result),
        boost::asio::detached);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!stage.stopped() && std::chrono::steady_clock::now() < deadline)
        vx_core::runtime::poll_rehearsals(stage);
    return result;
}

} // namespace vx_core::testing
