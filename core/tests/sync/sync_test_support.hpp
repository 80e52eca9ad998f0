#pragma once

// Helpers for the channel tests: a small multi-threaded io_context, a way to
// wait for a coroutine's result without hanging CI, and a poll-driven context
// for step-by-step tests.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

namespace vx_core::sync::testing {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// An io_context run by a few threads for the duration of a test. Declare it
// before the channels so they are destroyed first.
class IoThreads {
public:
    explicit IoThreads(std::size_t threads = 4) : work_(ctx_.get_executor()) {
        for (std::size_t i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { ctx_.run(); });
        }
    }
    IoThreads(const IoThreads&) = delete;
    IoThreads& operator=(const IoThreads&) = delete;
    ~IoThreads() {
        work_.reset();
        ctx_.stop();
        for (auto& t : threads_) {
            t.join();
        }
    }

    asio::io_context& context() { return ctx_; }
    asio::any_io_executor executor() { return ctx_.get_executor(); }

private:
    asio::io_context ctx_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

// Waits for a result; a hang aborts the test binary instead of stalling CI.
template <typename T>
T get_within(std::future<T>& f, std::chrono::seconds limit = 20s) {
    if (f.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "test operation did not complete within %llds\n",
                     static_cast<long long>(limit.count()));
        std::abort();
    }
    return f.get();
}

// Starts a coroutine (a callable returning awaitable<T>) on `ex`.
template <typename Executor, typename F>
auto spawn(const Executor& ex, F&& f) {
    return asio::co_spawn(ex, std::forward<F>(f), asio::use_future);
}

// Runs a coroutine on `ex` and waits for its result.
template <typename Executor, typename F>
auto run(const Executor& ex, F&& f) {
    auto fut = spawn(ex, std::forward<F>(f));
    return get_within(fut);
}

// Runs every handler that is ready, then returns: parked operations stay
// parked. For single-threaded, step-by-step tests.
inline void drain(asio::io_context& ctx) {
    ctx.restart();
    ctx.poll();
}

// Stands in for a lane in tests of receives resumed inside their sender's
// call: the io_context's own thread, running it now.
inline bool running_now(const asio::any_io_executor& executor) noexcept {
    const auto* context = executor.target<asio::io_context::executor_type>();
    return context != nullptr && context->running_in_this_thread();
}

// What a receiver holds now, in order, without waiting for more.
template <typename Receiver>
auto drain_ready(Receiver& rx) {
    std::vector<typename decltype(rx.try_recv())::value_type> out;
    while (auto v = rx.try_recv()) {
        out.push_back(*v);
    }
    return out;
}

inline asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

} // namespace vx_core::sync::testing
