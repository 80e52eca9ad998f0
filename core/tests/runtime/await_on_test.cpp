// Awaiting a coroutine on a strand of its own with the caller's
// cancellation passed on, on a one-thread io_context so that the order of
// events is fixed.

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "vx_core/runtime/await_on.hpp"

namespace {

namespace asio = boost::asio;
using vx_core::runtime::await_on;

// A one-thread context, a strand of it and the caller's cancellation.
struct Caller {
    asio::io_context context;
    asio::strand<asio::io_context::executor_type> strand = asio::make_strand(context);
    asio::cancellation_signal cancel;
    std::optional<int> got;

    // Starts a caller that awaits `work` on the strand; its result lands in `got`.
    void start(asio::awaitable<int> work) {
        asio::co_spawn(
            context,
            [](auto on, asio::awaitable<int> inner) -> asio::awaitable<int> {
                co_return co_await await_on(on, std::move(inner));
            }(strand, std::move(work)),
            asio::bind_cancellation_slot(cancel.slot(), [this](std::exception_ptr failure, int value) {
                if (!failure)
                    got = value;
            }));
    }
};

// The cancellation reaches the strand in the same turn as the work ends:
// queued behind the work's start, it runs after the caller has its result
// and the caller's slot is cleared. It must find nothing freed (the
// sanitizer build checks that) and change nothing.
TEST(AwaitOn, ACancellationThatComesAsTheWorkEndsTouchesNothingFreed) {
    Caller c;
    c.start([]() -> asio::awaitable<int> { co_return 7; }());
    // Runs after the caller started the work on the strand, before the strand runs.
    asio::post(c.context, [&] { c.cancel.emit(asio::cancellation_type::terminal); });
    c.context.run();
    EXPECT_EQ(c.got, 7);
}

TEST(AwaitOn, TheCallersCancellationReachesTheWork) {
    Caller c;
    c.start([]() -> asio::awaitable<int> {
        asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::hours(1));
        auto [error] = co_await never.async_wait(asio::as_tuple(asio::use_awaitable));
        co_return error == asio::error::operation_aborted ? -1 : 1;
    }());
    c.context.poll(); // the work is parked on its timer
    ASSERT_FALSE(c.got);
    c.cancel.emit(asio::cancellation_type::terminal);
    c.context.run_for(std::chrono::seconds(5));
    EXPECT_EQ(c.got, -1);
}

TEST(AwaitOn, TheWorksExceptionReachesTheCaller) {
    asio::io_context context;
    const auto strand = asio::make_strand(context);
    bool thrown = false;
    asio::co_spawn(
        context,
        [](auto on) -> asio::awaitable<int> {
            co_return co_await await_on(on, []() -> asio::awaitable<int> {
                throw std::runtime_error("boom");
                co_return 0;
            }());
        }(strand),
        [&](std::exception_ptr failure, int) { thrown = failure != nullptr; });
    context.run();
    EXPECT_TRUE(thrown);
}

} // namespace
