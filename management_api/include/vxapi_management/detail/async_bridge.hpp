#pragma once

// Completes an Asio completion token (use_awaitable, use_future, a callback)
// from a plain callback that gRPC invokes on its own threads. The handler runs
// on its associated executor, which is kept busy (work guard) meanwhile.

#include <functional>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

namespace vxapi_management::detail {

template <typename Result>
using Callback = std::move_only_function<void(Result)>;

// start(Callback<Result>) begins the operation; the callback is called once,
// from any thread, possibly before start returns.
template <typename Result, typename Token, typename Start>
auto async_bridge(Token&& token, Start&& start) {
    return boost::asio::async_initiate<Token, void(Result)>(
        [](auto handler, auto start_fn) {
            auto work = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
            std::move(start_fn)(Callback<Result>(
                [handler = std::move(handler), work = std::move(work)](Result result) mutable {
                    auto executor = work.get_executor();
                    boost::asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
                        std::move(handler)(std::move(result));
                    });
                    work.reset();
                }));
        },
        token, std::forward<Start>(start));
}

} // namespace vxapi_management::detail
