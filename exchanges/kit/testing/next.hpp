#pragma once

// Taking the next item of a stream in a test, with a time limit.

#include <chrono>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "kit/testing/run.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_exchanges::kit::testing {

// The next item of a stream within `limit`; none when nothing came (or the
// stream ended).
template <typename T>
std::optional<T> next(vx_core::sync::mpsc::Receiver<T>& receiver,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    using namespace boost::asio::experimental::awaitable_operators;
    return run([&]() -> boost::asio::awaitable<std::optional<T>> {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
        auto nothrow = boost::asio::as_tuple(boost::asio::use_awaitable);
        auto got = co_await (receiver.recv(nothrow) || timer.async_wait(nothrow));
        if (got.index() == 1)
            co_return std::nullopt;
        auto& [error, item] = std::get<0>(got);
        if (error)
            co_return std::nullopt;
        co_return std::move(item);
    }());
}

} // namespace vx_exchanges::kit::testing
