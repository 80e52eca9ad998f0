#pragma once

// The next item of a channel, unless another event comes first: the wait of
// every task that forwards a stream until its consumer (or a stop) goes.
//
//   auto next = co_await next_or(in, out.closed(nothrow));
//   switch (next.kind) { case Item: ...; case Ended: ...; case Other: ...; case Aborted: ... }
//
// A queued item is taken without waiting. The race uses Asio's `||`, so the
// awaiting coroutine must run on a strand or a single-threaded context (see
// mpsc.hpp); the losing wait is cancelled without taking anything.

#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "vx_core/sync/mpsc.hpp"

namespace vx_core::sync {

template <typename T>
struct NextOr {
    enum class Kind { Item, Ended, Other, Aborted };
    Kind kind = Kind::Aborted;
    std::optional<T> item; // with Item
};

template <typename T, typename Other>
boost::asio::awaitable<NextOr<T>> next_or(mpsc::Receiver<T>& in, Other other) {
    using namespace boost::asio::experimental::awaitable_operators;
    using Kind = typename NextOr<T>::Kind;
    if (auto ready = in.try_recv())
        co_return NextOr<T>{Kind::Item, std::move(*ready)};
    else if (ready.error().is_closed())
        co_return NextOr<T>{Kind::Ended, std::nullopt};
    auto next = co_await (in.recv(boost::asio::as_tuple(boost::asio::use_awaitable)) || std::move(other));
    if (next.index() == 1)
        co_return NextOr<T>{Kind::Other, std::nullopt};
    auto& [error, item] = std::get<0>(next);
    if (error)
        co_return NextOr<T>{Kind::Aborted, std::nullopt};
    if (!item)
        co_return NextOr<T>{Kind::Ended, std::nullopt};
    co_return NextOr<T>{Kind::Item, std::move(item)};
}

} // namespace vx_core::sync
