// The request function and the strategy task over a real backtest strategy.

#include <chrono>
#include <future>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "support/engine_test_support.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/testing/wait_until.hpp"
#include "zorvane/runtime/request.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy.hpp"
#include "zorvane/strategy/common/command_strategy.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::runtime {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
namespace asio = boost::asio;

std::unique_ptr<strategy::strategy::StatefulStrategy> backtest_strategy() {
    auto params = testing::backtest_params();
    auto trader = std::make_unique<trader::local_trader::LocalTrader>(params, testing::btc_usdt_info());
    return std::make_unique<strategy::backtest_strategy::BacktestStrategy>(params, std::nullopt, std::move(trader));
}

StrategyRequest equity_request() { return StrategyRequest{StrategyRequest::GetCurrentEquity{utils::new_uuid_v4()}}; }

// Channels, a request function and (once started) the strategy task, all on one strand.
struct Channels {
    asio::strand<asio::any_io_executor> strand = asio::make_strand(vx_core::runtime::executor());
    RuntimeChannels channels = RuntimeChannels::create();
    SharedAbandonedRequests abandoned = make_abandoned_requests();
    std::shared_ptr<StrategyReads> reads = std::make_shared<StrategyReads>();
    RequestFn request;
    // Subscribed now, as a run does at construction: it sees every request.
    vx_core::sync::broadcast::Receiver<StrategyRequest> task_requests = channels.strategy_req_rx.resubscribe();
    std::optional<vx_core::sync::mpsc::Receiver<std::monostate>> shutdown_rx;

    explicit Channels(std::chrono::milliseconds timeout = kStrategyResponseTimeout) {
        request = make_request_fn(channels.strategy_req_tx, channels.strategy_resp_rx, abandoned, timeout, reads);
    }

    void start_task() {
        auto [tx, rx] = vx_core::sync::mpsc::channel<std::monostate>(1);
        shutdown_rx.emplace(std::move(rx));
        asio::co_spawn(strand,
                       strategy_task(backtest_strategy(), std::move(task_requests),
                                     channels.strategy_resp_tx, std::move(tx), abandoned, reads),
                       asio::detached);
    }

    template <typename T>
    T run(Task<T> task) {
        auto future = asio::co_spawn(strand, std::move(task), asio::use_future);
        if (future.wait_for(10s) != std::future_status::ready)
            throw std::runtime_error("did not finish");
        return future.get();
    }
};

TEST(StrategyRequestTest, ConcurrentCallersEachGetTheirOwnAnswer) {
    Channels c;
    c.start_task();
    StrategyRequest first = equity_request();
    StrategyRequest second{StrategyRequest::Position{utils::new_uuid_v4()}};
    const auto first_id = first.id();
    const auto second_id = second.id();
    auto both = c.run([&]() -> Task<std::tuple<Result<StrategyResponse>, Result<StrategyResponse>>> {
        co_return co_await ((*c.request)(std::move(first)) && (*c.request)(std::move(second)));
    }());
    auto& [a, b] = both;
    ASSERT_TRUE(a) << a.error().message();
    ASSERT_TRUE(b) << b.error().message();
    EXPECT_EQ(a->id(), first_id);
    EXPECT_TRUE(std::holds_alternative<StrategyResponse::GetCurrentEquity>(a->value));
    EXPECT_EQ(b->id(), second_id);
    EXPECT_TRUE(std::holds_alternative<StrategyResponse::Position>(b->value));
}

TEST(StrategyRequestTest, ReadsAreAnsweredAtOnceOnlyWhileTheTaskHasNothingToDo) {
    Channels c;
    EXPECT_FALSE(c.reads->try_answer(equity_request())) << "no strategy task yet";
    c.start_task();
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return c.reads->try_answer(equity_request()).has_value(); }));
    auto read = c.reads->try_answer(equity_request());
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(*std::get<StrategyResponse::GetCurrentEquity>(read->value).response, 10'000.0);
    EXPECT_TRUE(std::holds_alternative<StrategyResponse::Position>(
        c.reads->try_answer(StrategyRequest{StrategyRequest::Position{utils::new_uuid_v4()}})->value));
    // Not a read: it goes to the task.
    EXPECT_FALSE(c.reads->try_answer(StrategyRequest{StrategyRequest::CloseAll{utils::new_uuid_v4()}}));
    {
        // A request on its way (sent or about to be) keeps reads behind it.
        StrategyReads::Busy busy(c.reads);
        EXPECT_FALSE(c.reads->try_answer(equity_request()));
        auto task = (*c.request)(equity_request());
        EXPECT_FALSE(c.reads->try_answer(equity_request()));
        auto answered = c.run(std::move(task));
        ASSERT_TRUE(answered) << answered.error().message();
        EXPECT_FALSE(c.reads->try_answer(equity_request()));
    }
    // The task lets go of its request only after sending the answer.
    EXPECT_TRUE(vx_core::testing::wait_until([&] { return c.reads->try_answer(equity_request()).has_value(); }));
}

TEST(StrategyRequestTest, AFailingCommandAnswersWithItsTextAndTheNextIsServed) {
    Channels c;
    c.start_task();
    StrategyRequest cancel{StrategyRequest::Cancel{utils::new_uuid_v4(), "nope"}};
    auto answer = c.run((*c.request)(std::move(cancel)));
    ASSERT_TRUE(answer) << answer.error().message();
    const auto& cancelled = std::get<StrategyResponse::Cancel>(answer->value).response;
    ASSERT_FALSE(cancelled);
    EXPECT_FALSE(cancelled.error().empty());
    auto next = c.run((*c.request)(equity_request()));
    ASSERT_TRUE(next);
    EXPECT_DOUBLE_EQ(*std::get<StrategyResponse::GetCurrentEquity>(next->value).response, 10'000.0);
}

TEST(StrategyRequestTest, ARequestWhoseCallerTimedOutIsNotCarriedOutLater) {
    Channels c(30ms);
    vx_core::log::ScopedCapture capture;
    // Nobody serves yet: the entry times out.
    strategy::OrderParams params;
    params.id = "late";
    params.quantity = 1.0;
    StrategyRequest entry{StrategyRequest::Entry{utils::new_uuid_v4(), params}};
    auto timed_out = c.run((*c.request)(std::move(entry)));
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().message(), "Timeout(30ms) waiting for strategy response: deadline has elapsed");

    c.start_task();
    StrategyRequest position{StrategyRequest::Position{utils::new_uuid_v4()}};
    auto answer = c.run((*c.request)(std::move(position)));
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_TRUE(capture->contains("whose caller stopped waiting for it"));
    // No order was placed for the abandoned entry.
    StrategyRequest cancel{StrategyRequest::Cancel{utils::new_uuid_v4(), "late"}};
    auto cancelled = c.run((*c.request)(std::move(cancel)));
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(std::get<StrategyResponse::Cancel>(cancelled->value).response);
}

TEST(StrategyRequestTest, AnOrderUpdateWhoseCallerTimedOutIsStillApplied) {
    Channels c(30ms);
    vx_core::log::ScopedCapture capture;
    // An update of another bot: the trader says so when it sees it.
    vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update;
    update.client_order_id = "someone-else";
    StrategyRequest handle{StrategyRequest::HandleOrderUpdate{utils::new_uuid_v4(), update}};
    auto timed_out = c.run((*c.request)(std::move(handle)));
    ASSERT_FALSE(timed_out);

    c.start_task();
    StrategyRequest position{StrategyRequest::Position{utils::new_uuid_v4()}};
    ASSERT_TRUE(c.run((*c.request)(std::move(position))));
    EXPECT_TRUE(capture->contains("Ignoring order update for a different bot"));
    EXPECT_TRUE(capture->contains("finished after its caller stopped waiting"));
    EXPECT_FALSE(capture->contains("whose caller stopped waiting for it"));
}

TEST(StrategyRequestTest, TheTaskSignalsShutdownOnceEveryRequestSenderIsGone) {
    vx_core::log::ScopedCapture capture;
    std::optional<Channels> c;
    c.emplace();
    c->start_task();
    auto shutdown = std::move(*c->shutdown_rx);
    c->shutdown_rx.reset();
    // The run's ends of the request channel go away with the request function.
    c->request.reset();
    c->channels.strategy_req_tx = RuntimeChannels::create().strategy_req_tx;
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return shutdown.try_recv().has_value(); }));
    // (Counting the log lines would also count those of tasks that earlier
    // tests left ending.)
    EXPECT_TRUE(capture->contains("Strategy request channel closed, shutting down..."));
    EXPECT_FALSE(shutdown.try_recv().has_value());
}

// A strategy that writes down when each cancel starts and ends; a cancel of
// an id starting with "slow" waits 60 ms in between.
class Recording final : public strategy::common::CommandStrategy {
public:
    explicit Recording(std::shared_ptr<std::vector<std::string>> events)
        : CommandStrategy(strategy::common::kBacktestRules, testing::backtest_params().order_size, std::nullopt,
                          std::make_unique<trader::local_trader::LocalTrader>(testing::backtest_params(),
                                                                              testing::btc_usdt_info())),
          events_(std::move(events)), symbol_(testing::backtest_params().symbol) {}

    Task<Result<strategy::strategy::OrderResponse>> cancel(std::string id) override {
        events_->push_back("start " + id);
        if (id.starts_with("slow")) {
            asio::steady_timer timer(co_await asio::this_coro::executor, 60ms);
            (void)co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        }
        events_->push_back("end " + id);
        co_return fail("no such order");
    }
    Task<Result<void>> handle_order_update(vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate) override {
        co_return Result<void>{};
    }
    std::string debug_string() const override { return "Recording"; }
    const vx_core::domain::exchanges::entities::CurrencyPair& symbol() const override { return symbol_; }

private:
    std::shared_ptr<std::vector<std::string>> events_;
    vx_core::domain::exchanges::entities::CurrencyPair symbol_;
};

StrategyRequest cancel_request(std::string id) {
    return StrategyRequest{StrategyRequest::Cancel{utils::new_uuid_v4(), std::move(id)}};
}

// A run's arrangement: the task and the request function share the turns and
// the task's strand, so a caller on that strand may apply its request in place.
struct Turns {
    asio::strand<asio::any_io_executor> strand = asio::make_strand(vx_core::runtime::executor());
    RuntimeChannels channels = RuntimeChannels::create();
    SharedAbandonedRequests abandoned = make_abandoned_requests();
    std::shared_ptr<StrategyReads> reads = std::make_shared<StrategyReads>();
    SharedStrategyTurns turns = make_strategy_turns();
    std::shared_ptr<std::vector<std::string>> events = std::make_shared<std::vector<std::string>>();
    // Follows every request, as the copy-trade server does.
    vx_core::sync::broadcast::Receiver<StrategyRequest> follower = channels.strategy_req_rx.resubscribe();
    RequestFn request;
    std::optional<vx_core::sync::mpsc::Receiver<std::monostate>> shutdown_rx;

    explicit Turns(std::chrono::milliseconds timeout = kStrategyResponseTimeout) {
        request = make_request_fn(channels.strategy_req_tx, channels.strategy_resp_rx, abandoned, timeout, reads,
                                  asio::any_io_executor(strand), turns);
        auto [tx, rx] = vx_core::sync::mpsc::channel<std::monostate>(1);
        shutdown_rx.emplace(std::move(rx));
        asio::co_spawn(strand,
                       strategy_task(std::make_unique<Recording>(events), channels.strategy_req_rx.resubscribe(),
                                     channels.strategy_resp_tx, std::move(tx), abandoned, reads, turns),
                       asio::detached);
        // Idle: the strategy attached, nothing on its way.
        if (!vx_core::testing::wait_until([&] { return reads->try_answer(equity_request()).has_value(); }))
            throw std::runtime_error("the strategy task did not start");
    }

    // Runs `task` on `executor` to its end.
    template <typename T>
    T run(Task<T> task, asio::any_io_executor executor) {
        auto future = asio::co_spawn(executor, std::move(task), asio::use_future);
        if (future.wait_for(10s) != std::future_status::ready)
            throw std::runtime_error("did not finish");
        return future.get();
    }
    template <typename T>
    T run(Task<T> task) {
        return run(std::move(task), strand);
    }

    // The events, read on the strand.
    std::vector<std::string> seen() {
        return run([&]() -> Task<std::vector<std::string>> { co_return *events; }());
    }

    // The ids of the cancels the follower saw so far.
    std::vector<std::string> followed() {
        std::vector<std::string> ids;
        while (auto next = follower.try_recv())
            if (const auto* cancel = std::get_if<StrategyRequest::Cancel>(&next->value))
                ids.push_back(cancel->order_id);
        return ids;
    }

    // Every request before this one has been through the task.
    void settle() {
        auto through = run((*request)(equity_request()), vx_core::runtime::executor());
        if (!through)
            throw std::runtime_error(through.error().message());
    }
};

std::string cancel_text(const Result<StrategyResponse>& answer) {
    if (!answer)
        return "failed: " + answer.error().message();
    const auto& response = std::get<StrategyResponse::Cancel>(answer->value).response;
    return response ? "cancelled" : response.error();
}

TEST(StrategyTurnsTest, ARequestOnTheTasksStrandWhileItIsIdleIsAppliedOnceInPlaceAndStillFollowed) {
    Turns t;
    EXPECT_EQ(cancel_text(t.run((*t.request)(cancel_request("a")))), "no such order");
    EXPECT_EQ(cancel_text(t.run((*t.request)(cancel_request("b")))), "no such order");
    EXPECT_EQ(applied_in_place(*t.turns), 2u);
    // Off the strand: through the task, after the task passed over the two.
    EXPECT_EQ(cancel_text(t.run((*t.request)(cancel_request("c")), vx_core::runtime::executor())), "no such order");
    EXPECT_EQ(applied_in_place(*t.turns), 2u);
    t.settle();
    EXPECT_EQ(t.seen(), (std::vector<std::string>{"start a", "end a", "start b", "end b", "start c", "end c"}));
    EXPECT_EQ(t.followed(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(StrategyTurnsTest, OneRequestAtATimeInArrivalOrderWhicheverWayEachGoes) {
    struct Case {
        std::string name;
        // Sent first, from off the strand (through the task) or on it (in place).
        bool first_through_task;
    };
    for (const Case& c : {Case{"in place first", false}, Case{"through the task first", true}}) {
        SCOPED_TRACE(c.name);
        Turns t;
        auto first_executor = c.first_through_task ? asio::any_io_executor(vx_core::runtime::executor())
                                                   : asio::any_io_executor(t.strand);
        auto slow = asio::co_spawn(first_executor, (*t.request)(cancel_request("slow")), asio::use_future);
        ASSERT_TRUE(vx_core::testing::wait_until([&] { return t.seen() == std::vector<std::string>{"start slow"}; }));
        // The strategy is busy: these go to the task, which takes them in
        // their order once the first is done.
        auto both = t.run([&]() -> Task<std::tuple<Result<StrategyResponse>, Result<StrategyResponse>>> {
            co_return co_await ((*t.request)(cancel_request("x")) && (*t.request)(cancel_request("y")));
        }());
        ASSERT_EQ(slow.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(cancel_text(slow.get()), "no such order");
        EXPECT_EQ(cancel_text(std::get<0>(both)), "no such order");
        EXPECT_EQ(cancel_text(std::get<1>(both)), "no such order");
        EXPECT_EQ(applied_in_place(*t.turns), c.first_through_task ? 0u : 1u);
        t.settle();
        EXPECT_EQ(t.seen(), (std::vector<std::string>{"start slow", "end slow", "start x", "end x", "start y",
                                                      "end y"}));
        EXPECT_EQ(t.followed(), (std::vector<std::string>{"slow", "x", "y"}));
    }
}

TEST(StrategyTurnsTest, ACallerThatGivesUpLeavesTheRequestToEndAndTheTaskWaitsForItBeforeShuttingDown) {
    vx_core::log::ScopedCapture capture;
    std::optional<Turns> t;
    t.emplace(20ms);
    EXPECT_EQ(cancel_text(t->run((*t->request)(cancel_request("slow")))),
              "failed: Timeout(20ms) waiting for strategy response: deadline has elapsed");
    EXPECT_EQ(applied_in_place(*t->turns), 1u);
    EXPECT_EQ(t->seen(), std::vector<std::string>{"start slow"});
    // Every sender gone while the request still runs: the task lets the
    // strategy go and signals the end only once the request is over.
    auto shutdown = std::move(*t->shutdown_rx);
    t->shutdown_rx.reset();
    auto events = t->events;
    auto strand = t->strand;
    t->request.reset();
    t->channels.strategy_req_tx = RuntimeChannels::create().strategy_req_tx;
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return shutdown.try_recv().has_value(); }));
    auto seen = asio::co_spawn(strand, [&]() -> Task<std::vector<std::string>> { co_return *events; }(),
                               asio::use_future)
                    .get();
    EXPECT_EQ(seen, (std::vector<std::string>{"start slow", "end slow"}));
    EXPECT_TRUE(capture->contains("finished after its caller stopped waiting"));
    EXPECT_FALSE(capture->contains("whose caller stopped waiting for it"));
}

} // namespace
} // namespace zorvane::runtime
