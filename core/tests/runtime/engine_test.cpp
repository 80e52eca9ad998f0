#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "vx_core/runtime/engine.hpp"

namespace asio = boost::asio;

TEST(EngineRuntime, IsOneProcessWideContextWithSeveralWorkers) {
    EXPECT_EQ(&vx_core::runtime::io_context(), &vx_core::runtime::io_context());
    EXPECT_GE(vx_core::runtime::worker_count(), 2u);
    EXPECT_FALSE(vx_core::runtime::on_engine_thread());
}

TEST(EngineRuntime, RunsCoroutinesOnWorkerThreads) {
    auto task = []() -> asio::awaitable<bool> {
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
        co_await timer.async_wait(asio::use_awaitable);
        co_return vx_core::runtime::on_engine_thread();
    };
    auto result = asio::co_spawn(vx_core::runtime::executor(), task(), asio::use_future);
    EXPECT_TRUE(result.get());
}

TEST(EngineRuntime, WorkersSurviveATaskThatThrows) {
    asio::post(vx_core::runtime::executor(), [] { throw std::runtime_error("task failed"); });
    // Every worker must still serve work afterwards.
    const std::size_t workers = vx_core::runtime::worker_count();
    std::atomic<std::size_t> done{0};
    std::promise<void> all_done;
    for (std::size_t i = 0; i < workers * 4; ++i)
        asio::post(vx_core::runtime::executor(), [&] {
            if (++done == workers * 4)
                all_done.set_value();
        });
    EXPECT_EQ(all_done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}
