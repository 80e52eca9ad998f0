#include "zorvane/utils/together.hpp"

#include <exception>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/execution/blocking.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/require.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "vx_core/runtime/engine.hpp"

namespace zorvane::utils {

namespace asio = boost::asio;

Task<void> together(std::vector<Task<void>> tasks) {
    if (tasks.empty())
        co_return;
    if (tasks.size() == 1) {
        co_await std::move(tasks.front());
        co_return;
    }
    // Each starts on a turn of its own, in order: run at once, the first
    // would go on to its answer where that needs no wait (a strand runs what
    // it was handed inline) before the next one left.
    const asio::any_io_executor executor = asio::require(
        vx_core::runtime::serial_executor(co_await asio::this_coro::executor), asio::execution::blocking.never);
    using Spawned = decltype(asio::co_spawn(executor, std::declval<Task<void>>(), asio::deferred));
    std::vector<Spawned> spawned;
    spawned.reserve(tasks.size());
    for (Task<void>& task : tasks)
        spawned.push_back(asio::co_spawn(executor, std::move(task), asio::deferred));
    auto [order, errors] = co_await asio::experimental::make_parallel_group(std::move(spawned))
                               .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    (void)order;
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

} // namespace zorvane::utils
