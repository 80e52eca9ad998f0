#pragma once

// The strategy request channel. Everything that wants the run's strategy to
// act (the Python strategy handle, the replay, the live loops) calls the run's
// request function, which puts a request on a broadcast channel and waits for
// the response with the same id; the strategy task alone owns the strategy
// and answers one request at a time in arrival order. A backtest, which is
// serial, has no strategy task: its request function applies each request to
// the strategy at once, in the caller's task.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "vx_core/sync/broadcast.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "zorvane/error.hpp"
#include "zorvane/strategy/strategy/strategy.hpp"
#include "zorvane/strategy/strategy/strategy_request.hpp"

namespace zorvane::runtime {

using strategy::strategy::StrategyRequest;
using strategy::strategy::StrategyResponse;

inline constexpr std::string_view kLogTarget = "zorvane::runtime";
inline constexpr std::size_t kStrategyChannelCapacity = 255;
// How long a caller waits for the strategy task's answer.
inline constexpr std::chrono::seconds kStrategyResponseTimeout{10};

// Sends one request and waits for its answer. Each call subscribes to the
// response channel before it returns the task, so no answer is missed. Its
// task must run on a strand (it races the answer against a timer).
using RequestFn = std::shared_ptr<const std::function<Task<Result<StrategyResponse>>(StrategyRequest)>>;

struct RuntimeChannels {
    vx_core::sync::broadcast::Sender<StrategyRequest> strategy_req_tx;
    vx_core::sync::broadcast::Receiver<StrategyRequest> strategy_req_rx;
    vx_core::sync::broadcast::Sender<StrategyResponse> strategy_resp_tx;
    vx_core::sync::broadcast::Receiver<StrategyResponse> strategy_resp_rx;

    static RuntimeChannels create();
};

// Ids of requests whose caller stopped waiting. The strategy task skips such
// a request rather than carry it out unseen.
class AbandonedRequests;
using SharedAbandonedRequests = std::shared_ptr<AbandonedRequests>;
SharedAbandonedRequests make_abandoned_requests();

RequestFn make_request_fn(vx_core::sync::broadcast::Sender<StrategyRequest> strategy_req_tx,
                          vx_core::sync::broadcast::Receiver<StrategyResponse> strategy_resp_rx,
                          SharedAbandonedRequests abandoned = nullptr,
                          std::chrono::milliseconds timeout = kStrategyResponseTimeout);

// A backtest's request function: applies each request to `strategy` at once,
// in the caller's task. No channel, id or timer: a backtest is serial and owns
// its strategy.
RequestFn make_direct_request_fn(std::shared_ptr<strategy::strategy::StatefulStrategy> strategy);

// Runs an engine task to its end on the calling thread: how a backtest's
// request function is called from Python. For the strategy and the simulated
// trader, whose tasks never wait on anything outside them.
template <typename T>
T run_now(Task<T> task) {
    // One thread only, so the context needs no locking.
    thread_local boost::asio::io_context context(BOOST_ASIO_CONCURRENCY_HINT_UNSAFE);
    std::optional<T> out;
    std::exception_ptr crash;
    boost::asio::co_spawn(context, std::move(task), [&](std::exception_ptr error, T value) {
        crash = error;
        if (!error)
            out.emplace(std::move(value));
    });
    context.restart();
    context.run();
    if (crash)
        std::rethrow_exception(crash);
    return std::move(*out);
}

// Applies one request to the strategy; every failure travels inside the
// response as text.
Task<StrategyResponse> handle_strategy_request(StrategyRequest request, strategy::strategy::StatefulStrategy& strategy);

// The task that owns the strategy: receives requests until every request
// sender is gone, then signals shutdown once.
Task<void> strategy_task(std::unique_ptr<strategy::strategy::StatefulStrategy> strategy,
                         vx_core::sync::broadcast::Receiver<StrategyRequest> requests,
                         vx_core::sync::broadcast::Sender<StrategyResponse> responses,
                         vx_core::sync::mpsc::Sender<std::monostate> shutdown_tx,
                         SharedAbandonedRequests abandoned = nullptr);

} // namespace zorvane::runtime
