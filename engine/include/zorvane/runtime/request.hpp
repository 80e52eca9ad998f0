#pragma once

// The strategy request channel. Everything that wants the run's strategy to
// act (the Python strategy handle, the replay, the live loops) calls the run's
// request function, which puts a request on a broadcast channel and waits for
// the response with the same id; the strategy task owns the strategy and
// answers one request at a time in arrival order (a caller on the task's own
// executor that finds it idle takes the task's turn: see StrategyTurns). A
// backtest, which is serial, has no strategy task: its request function
// applies each request to the strategy at once, in the caller's task.

#include <chrono>
#include <exception>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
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

// The reads of a paper or live run's strategy that need nothing but its own
// state (order size, equity, balances, position, performance), answered on
// the caller's thread while the strategy task has nothing to do: no request
// being handled, none on its way to the task or back. Such an answer is the
// one the task would give to a request sent at that moment. Any thread.
class StrategyReads {
public:
    // Counts as busy from its making to its end: a request on its way, or
    // one that is about to be sent.
    class Busy {
    public:
        explicit Busy(std::shared_ptr<StrategyReads> reads);
        Busy(Busy&&) noexcept = default;
        Busy& operator=(Busy&&) = delete;
        ~Busy();

    private:
        std::shared_ptr<StrategyReads> reads_;
    };

    // The strategy task's: the strategy it owns, and null before it goes.
    void attach(const strategy::strategy::StatefulStrategy* strategy);

    // The answer now, or nullopt: not a read, the strategy busy, or gone.
    std::optional<StrategyResponse> try_answer(const StrategyRequest& request);

private:
    std::mutex mutex_;
    const strategy::strategy::StatefulStrategy* strategy_ = nullptr;
    std::size_t busy_ = 0;
};

// The answer to a read request from the strategy's state; nullopt for the
// other kinds.
std::optional<StrategyResponse> answer_read(const StrategyRequest& request,
                                            const strategy::strategy::StatefulStrategy& strategy);

// Whose turn it is with a paper or live run's strategy. A caller on the
// strategy task's own executor that finds the task idle (nothing in hand,
// nothing sent to it and not yet done) applies its request there and then,
// as the task would have next, sparing the two hand-offs through the task.
// The request still goes out on the channel, for those who follow it (the
// copy-trade server), and the task passes over it; the task waits for a
// request applied in place to end before it takes up the next. Touched only
// on that executor, but for the count of requests sent to the task.
class StrategyTurns;
using SharedStrategyTurns = std::shared_ptr<StrategyTurns>;
SharedStrategyTurns make_strategy_turns();
// Requests applied in place so far.
std::uint64_t applied_in_place(const StrategyTurns& turns) noexcept;

// Sends one request and waits for its answer. Each call subscribes to the
// response channel before it returns the task, so no answer is missed. Its
// task must run on a strand (it races the answer against a timer).
struct RequestFunction {
    std::function<Task<Result<StrategyResponse>>(StrategyRequest)> call;
    // Paper and live runs: the reads that need no trip to the strategy task.
    std::shared_ptr<StrategyReads> reads;
    // Paper and live runs: where the strategy task runs. A caller from
    // outside the engine starts its request there: the request only waits
    // for that task, and the task then takes it up without a thread hop.
    std::optional<boost::asio::any_io_executor> home;

    Task<Result<StrategyResponse>> operator()(StrategyRequest request) const { return call(std::move(request)); }
};
using RequestFn = std::shared_ptr<const RequestFunction>;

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
                          std::chrono::milliseconds timeout = kStrategyResponseTimeout,
                          std::shared_ptr<StrategyReads> reads = nullptr,
                          std::optional<boost::asio::any_io_executor> home = std::nullopt,
                          SharedStrategyTurns turns = nullptr);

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
                         SharedAbandonedRequests abandoned = nullptr, std::shared_ptr<StrategyReads> reads = nullptr,
                         SharedStrategyTurns turns = nullptr);

} // namespace zorvane::runtime
