#include "zorvane/runtime/request.hpp"

#include <atomic>
#include <mutex>
#include <unordered_set>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/uuid/uuid_hash.hpp>

#include "vx_core/log/log.hpp"
#include "vx_core/runtime/await_on.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/latency_probe.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::runtime {

namespace broadcast = vx_core::sync::broadcast;

RuntimeChannels RuntimeChannels::create() {
    auto [req_tx, req_rx] = broadcast::channel<StrategyRequest>(kStrategyChannelCapacity);
    auto [resp_tx, resp_rx] = broadcast::channel<StrategyResponse>(kStrategyChannelCapacity);
    return RuntimeChannels{std::move(req_tx), std::move(req_rx), std::move(resp_tx), std::move(resp_rx)};
}

class AbandonedRequests {
public:
    void add(const strategy::strategy::Uuid& id) {
        std::lock_guard lock(mutex_);
        ids_.insert(id);
    }
    // True (and forgets it) when the request's caller has given up.
    bool take(const strategy::strategy::Uuid& id) {
        std::lock_guard lock(mutex_);
        return ids_.erase(id) > 0;
    }
    // Lagged requests are never seen again; their ids would stay forever.
    void clear() {
        std::lock_guard lock(mutex_);
        ids_.clear();
    }

private:
    std::mutex mutex_;
    std::unordered_set<strategy::strategy::Uuid, boost::hash<strategy::strategy::Uuid>> ids_;
};

SharedAbandonedRequests make_abandoned_requests() { return std::make_shared<AbandonedRequests>(); }

class StrategyTurns {
public:
    // The task's, while it lives; a request applied in place keeps it alive
    // to its end.
    std::shared_ptr<strategy::strategy::StatefulStrategy> strategy;
    // Sent to the task and not yet done by it (from any thread).
    std::atomic<std::size_t> queued{0};
    bool in_place = false;
    // Once the channel lagged, what it holds is no longer known: the channel
    // alone from then on.
    bool lagged = false;
    // Applied in place, on their way through the channel still.
    std::unordered_set<strategy::strategy::Uuid, boost::hash<strategy::strategy::Uuid>> passed;
    // The task, waiting for a request applied in place to end.
    std::shared_ptr<boost::asio::steady_timer> task_waits;
    std::uint64_t applied = 0;

    bool open_here(const boost::asio::any_io_executor& home) const {
        return strategy && !in_place && !lagged && queued.load(std::memory_order_acquire) == 0 &&
               vx_core::runtime::runs_here(home);
    }

    void end_in_place() {
        in_place = false;
        if (auto waiting = std::exchange(task_waits, nullptr))
            waiting->cancel();
    }

    Task<void> until_own_turn() {
        while (in_place) {
            task_waits = std::make_shared<boost::asio::steady_timer>(co_await boost::asio::this_coro::executor,
                                                                    boost::asio::steady_timer::time_point::max());
            auto waiting = task_waits;
            (void)co_await waiting->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
        }
    }
};

SharedStrategyTurns make_strategy_turns() { return std::make_shared<StrategyTurns>(); }

std::uint64_t applied_in_place(const StrategyTurns& turns) noexcept { return turns.applied; }

StrategyReads::Busy::Busy(std::shared_ptr<StrategyReads> reads) : reads_(std::move(reads)) {
    std::lock_guard lock(reads_->mutex_);
    ++reads_->busy_;
}

StrategyReads::Busy::~Busy() {
    if (!reads_)
        return;
    std::lock_guard lock(reads_->mutex_);
    --reads_->busy_;
}

void StrategyReads::attach(const strategy::strategy::StatefulStrategy* strategy) {
    std::lock_guard lock(mutex_);
    strategy_ = strategy;
}

std::optional<StrategyResponse> StrategyReads::try_answer(const StrategyRequest& request) {
    std::lock_guard lock(mutex_);
    if (strategy_ == nullptr || busy_ != 0)
        return std::nullopt;
    return answer_read(request, *strategy_);
}

namespace {

void mark_taken(const StrategyRequest& request) noexcept {
    vx_core::runtime::latency_probe::mark(std::holds_alternative<StrategyRequest::HandleOrderUpdate>(request.value)
                                              ? vx_core::runtime::latency_probe::Point::StrategyUpdate
                                              : vx_core::runtime::latency_probe::Point::StrategyRequest);
}

std::string timeout_text(std::chrono::milliseconds timeout) {
    const auto limit = timeout % std::chrono::seconds(1) == std::chrono::milliseconds(0)
                           ? fmt::format("{} secs", timeout / std::chrono::seconds(1))
                           : fmt::format("{}ms", timeout.count());
    return fmt::format("Timeout({}) waiting for strategy response: deadline has elapsed", limit);
}

// A caller that timed out while its request ran never reads the answer;
// what became of the request is said here.
void warn_finished_late(const strategy::strategy::Uuid& id, const StrategyResponse& response) {
    VX_WARN(kLogTarget, "Strategy request {} finished after its caller stopped waiting: {}", utils::uuid_text(id),
            strategy::strategy::debug_string(response));
}

void send_request(broadcast::Sender<StrategyRequest>& tx, StrategyRequest request) {
    if (auto sent = tx.send(std::move(request)); !sent)
        VX_ERROR(kLogTarget, "Unable to send strategy_req_tx SendError({})",
                 strategy::strategy::debug_string(sent.error().value));
    vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::RequestSent);
}

// Where a request applied in place leaves its answer for its caller.
struct InPlaceAnswer {
    std::optional<StrategyResponse> response;
    // The caller, waiting for the answer.
    std::shared_ptr<boost::asio::steady_timer> waits;
    bool abandoned = false;
};

Task<void> apply_in_place(StrategyRequest request, SharedStrategyTurns turns,
                          std::shared_ptr<strategy::strategy::StatefulStrategy> strategy,
                          std::shared_ptr<InPlaceAnswer> answer,
                          [[maybe_unused]] std::optional<StrategyReads::Busy> busy) {
    // The task's turn again however this ends.
    struct Ends {
        StrategyTurns& turns;
        ~Ends() { turns.end_in_place(); }
    } ends{*turns};
    mark_taken(request);
    const auto id = request.id();
    auto response = co_await handle_strategy_request(std::move(request), *strategy);
    if (answer->abandoned) {
        warn_finished_late(id, response);
        co_return;
    }
    answer->response = std::move(response);
    if (auto waiting = std::exchange(answer->waits, nullptr))
        waiting->cancel();
}

// The request applied at once on the task's executor, the task being idle.
// Within the caller's time limit, as an answer from the task would be; a
// caller that gives up leaves it to run to its end all the same.
Task<Result<StrategyResponse>> in_place(StrategyRequest request, broadcast::Sender<StrategyRequest>& tx,
                                        SharedStrategyTurns turns, std::shared_ptr<StrategyReads> reads,
                                        std::chrono::milliseconds timeout, boost::asio::any_io_executor home) {
    turns->in_place = true;
    ++turns->applied;
    turns->passed.insert(request.id());
    send_request(tx, request);
    std::optional<StrategyReads::Busy> busy;
    if (reads)
        busy.emplace(std::move(reads));
    auto answer = std::make_shared<InPlaceAnswer>();
    // Dispatched: it runs now, up to its first wait.
    boost::asio::co_spawn(home, apply_in_place(std::move(request), turns, turns->strategy, answer, std::move(busy)),
                          boost::asio::detached);
    if (answer->response)
        co_return std::move(*answer->response);
    answer->waits = std::make_shared<boost::asio::steady_timer>(home, timeout);
    auto waiting = answer->waits;
    auto [error] = co_await waiting->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    answer->waits.reset();
    if (answer->response)
        co_return std::move(*answer->response);
    if (error)
        co_return fail(error.message());
    answer->abandoned = true;
    co_return fail(timeout_text(timeout));
}

Task<Result<StrategyResponse>> requester(StrategyRequest request, broadcast::Sender<StrategyRequest> tx,
                                         broadcast::Receiver<StrategyResponse> rx, SharedAbandonedRequests abandoned,
                                         std::chrono::milliseconds timeout,
                                         [[maybe_unused]] std::optional<StrategyReads::Busy> busy,
                                         std::shared_ptr<StrategyReads> reads, SharedStrategyTurns turns,
                                         std::optional<boost::asio::any_io_executor> home) {
    if (turns && home && turns->open_here(*home))
        co_return co_await in_place(std::move(request), tx, std::move(turns), std::move(reads), timeout, *home);
    const auto id = request.id();
    if (turns)
        turns->queued.fetch_add(1, std::memory_order_acq_rel);
    send_request(tx, std::move(request));

    // One timer and a cancellation signal instead of racing two coroutines:
    // this runs once per candle of a backtest.
    struct Deadline {
        boost::asio::cancellation_signal signal;
        bool expired = false;
    };
    auto deadline = std::make_shared<Deadline>();
    const auto executor = co_await boost::asio::this_coro::executor;
    boost::asio::steady_timer timer(executor, timeout);
    timer.async_wait(boost::asio::bind_executor(executor, [deadline](boost::system::error_code error) {
        if (!error) {
            deadline->expired = true;
            deadline->signal.emit(boost::asio::cancellation_type::terminal);
        }
    }));
    // The caller's own cancellation still ends the wait.
    auto parent = (co_await boost::asio::this_coro::cancellation_state).slot();
    if (parent.is_connected())
        parent.assign([deadline](boost::asio::cancellation_type type) { deadline->signal.emit(type); });
    const vx_core::runtime::ClearSlotOnExit detach{parent};

    for (;;) {
        auto [error, response] = co_await rx.recv(boost::asio::bind_cancellation_slot(
            deadline->signal.slot(), boost::asio::as_tuple(boost::asio::use_awaitable)));
        if (error) {
            if (deadline->expired)
                break;
            co_return fail(error.message());
        }
        if (!response)
            co_return fail(vx_core::sync::to_string(response.error()));
        if (response->id() == id) {
            timer.cancel();
            co_return std::move(*response);
        }
    }
    // The strategy task skips the request if it has not reached it yet.
    if (abandoned)
        abandoned->add(id);
    co_return fail(timeout_text(timeout));
}

template <typename R, typename T, typename E>
R text_result(std::expected<T, E> result) {
    if (!result)
        return std::unexpected(fmt::format("{}", result.error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

} // namespace

RequestFn make_request_fn(broadcast::Sender<StrategyRequest> strategy_req_tx,
                          broadcast::Receiver<StrategyResponse> strategy_resp_rx, SharedAbandonedRequests abandoned,
                          std::chrono::milliseconds timeout, std::shared_ptr<StrategyReads> reads,
                          std::optional<boost::asio::any_io_executor> home, SharedStrategyTurns turns) {
    auto call = [tx = std::move(strategy_req_tx), rx = std::move(strategy_resp_rx), abandoned = std::move(abandoned),
                 timeout, reads, home, turns = std::move(turns)](StrategyRequest request) -> Task<Result<StrategyResponse>> {
        // Both made now, before the task first runs: an answer sent in
        // between is not missed. The request keeps reads off the strategy
        // from now until its answer is in.
        std::optional<StrategyReads::Busy> busy;
        if (reads)
            busy.emplace(reads);
        return requester(std::move(request), tx, rx.resubscribe(), abandoned, timeout, std::move(busy), reads, turns,
                         home);
    };
    return std::make_shared<const RequestFunction>(RequestFunction{std::move(call), std::move(reads), std::move(home)});
}

namespace {

// The task holds the strategy itself: it may outlive the function that made it.
Task<Result<StrategyResponse>> apply_now(StrategyRequest request,
                                         std::shared_ptr<strategy::strategy::StatefulStrategy> strategy) {
    co_return co_await handle_strategy_request(std::move(request), *strategy);
}

} // namespace

RequestFn make_direct_request_fn(std::shared_ptr<strategy::strategy::StatefulStrategy> strategy) {
    auto call = [strategy = std::move(strategy)](StrategyRequest request) {
        return apply_now(std::move(request), strategy);
    };
    return std::make_shared<const RequestFunction>(RequestFunction{std::move(call), nullptr, std::nullopt});
}

std::optional<StrategyResponse> answer_read(const StrategyRequest& request,
                                            const strategy::strategy::StatefulStrategy& strategy) {
    using Req = StrategyRequest;
    using Resp = StrategyResponse;
    using strategy::strategy::TextResultOf;
    const auto& v = request.value;
    if (const auto* r = std::get_if<Req::GetOrderSize>(&v))
        return Resp{Resp::GetOrderSize{{r->id, text_result<TextResultOf<double>>(strategy.get_order_size())}}};
    if (const auto* r = std::get_if<Req::GetCurrentEquity>(&v))
        return Resp{Resp::GetCurrentEquity{{r->id, text_result<TextResultOf<double>>(strategy.get_current_equity())}}};
    if (const auto* r = std::get_if<Req::GetCurrentAvailableBalance>(&v))
        return Resp{Resp::GetCurrentAvailableBalance{
            {r->id, text_result<TextResultOf<double>>(strategy.get_current_available_balance())}}};
    if (const auto* r = std::get_if<Req::GetCurrentWalletBalance>(&v))
        return Resp{Resp::GetCurrentWalletBalance{
            {r->id, text_result<TextResultOf<double>>(strategy.get_current_wallet_balance())}}};
    if (const auto* r = std::get_if<Req::Position>(&v))
        return Resp{Resp::Position{{r->id, strategy.position()}}};
    if (const auto* r = std::get_if<Req::Performance>(&v))
        return Resp{Resp::Performance{
            {r->id, text_result<TextResultOf<statistics::Performance>>(strategy.performance())}}};
    return std::nullopt;
}

Task<StrategyResponse> handle_strategy_request(StrategyRequest request, strategy::strategy::StatefulStrategy& strategy) {
    using Req = StrategyRequest;
    using Resp = StrategyResponse;
    using strategy::strategy::TextResult;
    using strategy::strategy::TextResultOf;
    using OrderResponse = Resp::OrderResponse;

    // Each awaited outcome lands in a local first: g++ 12 destroys
    // temporaries twice when a co_await sits inside a braced initialiser.
    auto& v = request.value;
    if (auto* r = std::get_if<Req::Update>(&v)) {
        auto done = co_await strategy.update(std::move(r->update));
        co_return Resp{Resp::Update{{r->id, text_result<TextResult>(std::move(done))}}};
    }
    if (auto* r = std::get_if<Req::HandleOrderUpdate>(&v)) {
        auto done = co_await strategy.handle_order_update(std::move(r->update));
        co_return Resp{Resp::HandleOrderUpdate{{r->id, text_result<TextResult>(std::move(done))}}};
    }
    if (auto* r = std::get_if<Req::Entry>(&v)) {
        auto done = co_await strategy.entry(std::move(r->params));
        co_return Resp{Resp::Entry{{r->id, text_result<TextResultOf<OrderResponse>>(std::move(done))}}};
    }
    if (auto* r = std::get_if<Req::Exit>(&v)) {
        auto done = co_await strategy.exit(std::move(r->order_id), r->size, r->tp, r->sl);
        co_return Resp{Resp::Exit{{r->id, text_result<TextResult>(std::move(done))}}};
    }
    if (auto* r = std::get_if<Req::Order>(&v)) {
        auto done = co_await strategy.order(std::move(r->params));
        co_return Resp{Resp::Order{{r->id, text_result<TextResultOf<OrderResponse>>(std::move(done))}}};
    }
    if (auto* r = std::get_if<Req::Cancel>(&v)) {
        auto done = co_await strategy.cancel(std::move(r->order_id));
        co_return Resp{Resp::Cancel{{r->id, text_result<TextResultOf<OrderResponse>>(std::move(done))}}};
    }
    if (auto* r = std::get_if<Req::Close>(&v)) {
        auto done = co_await strategy.close(std::move(r->order_id), r->order_size);
        co_return Resp{Resp::Close{{r->id, text_result<TextResult>(std::move(done))}}};
    }
    if (auto* r = std::get_if<Req::CloseAll>(&v)) {
        auto done = co_await strategy.close_all();
        co_return Resp{Resp::CloseAll{{r->id, text_result<TextResult>(std::move(done))}}};
    }
    auto read = answer_read(request, strategy);
    co_return std::move(*read);
}

Task<void> strategy_task(std::unique_ptr<strategy::strategy::StatefulStrategy> strategy,
                         broadcast::Receiver<StrategyRequest> requests, broadcast::Sender<StrategyResponse> responses,
                         vx_core::sync::mpsc::Sender<std::monostate> shutdown_tx, SharedAbandonedRequests abandoned,
                         std::shared_ptr<StrategyReads> reads, SharedStrategyTurns turns) {
    std::shared_ptr<strategy::strategy::StatefulStrategy> owned = std::move(strategy);
    // Reads see the strategy only while this task lives and waits.
    struct Attached {
        StrategyReads* reads;
        ~Attached() {
            if (reads)
                reads->attach(nullptr);
        }
    } attached{reads.get()};
    if (reads)
        reads->attach(owned.get());
    if (turns)
        turns->strategy = owned;
    for (;;) {
        auto request = co_await requests.recv();
        if (!request) {
            if (request.error().is_lagged()) {
                VX_WARN(kLogTarget, "Strategy request channel was lagged by {}", request.error().missed);
                if (abandoned)
                    abandoned->clear();
                if (turns)
                    turns->lagged = true;
                continue;
            }
            VX_WARN(kLogTarget, "Strategy request channel closed, shutting down...");
            if (turns) {
                turns->strategy.reset();
                co_await turns->until_own_turn();
            }
            (void)shutdown_tx.try_send(std::monostate{});
            co_return;
        }
        // Applied in place by its caller already.
        if (turns && turns->passed.erase(request->id()) > 0)
            continue;
        // Sent to the task: done with it however this turn ends.
        struct Done {
            StrategyTurns* turns;
            ~Done() {
                if (turns)
                    turns->queued.fetch_sub(1, std::memory_order_acq_rel);
            }
        } done{turns.get()};
        if (turns)
            co_await turns->until_own_turn();
        mark_taken(*request);
        // Busy until the answer is out: a request whose caller gave up has
        // nobody else keeping the reads off.
        std::optional<StrategyReads::Busy> busy;
        if (reads)
            busy.emplace(reads);
        const auto id = request->id();
        // An order update is applied even when its caller stopped waiting:
        // the books must follow what happened on the exchange.
        const bool must_apply = std::holds_alternative<StrategyRequest::HandleOrderUpdate>(request->value);
        if (!must_apply && abandoned && abandoned->take(id)) {
            VX_WARN(kLogTarget, "Skipped strategy request {} whose caller stopped waiting for it",
                    strategy::strategy::debug_string(*request));
            continue;
        }
        auto response = co_await handle_strategy_request(std::move(*request), *owned);
        if (abandoned && abandoned->take(id))
            warn_finished_late(id, response);
        if (auto sent = responses.send(std::move(response)); !sent)
            VX_ERROR(kLogTarget, "Failed sending strategy response: {}", vx_core::sync::to_string(sent.error()));
    }
}

} // namespace zorvane::runtime
