// Cost per item of the channels with coroutine receivers: broadcast with 1 and
// 4 receivers and the unbounded mpsc queue.
//
// SameThread: the benchmark thread sends a batch, then runs the receiving
// coroutines on a single-threaded io_context until they have drained it
// (channel and scheduling cost, no cross-thread wake-ups).
// CrossThread: the receivers run on an io_context with one worker thread per
// receiver; the benchmark thread sends `batch` items and waits until every
// receiver has read them. batch 1 is a round trip (wake-up latency), batch 1024
// the throughput of a busy pipeline.

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "vx_core/sync/broadcast.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace {

namespace asio = boost::asio;
using namespace vx_core::sync;

constexpr int same_thread_batch = 1024;

asio::awaitable<void> read_broadcast(broadcast::Receiver<std::uint64_t>& rx,
                                     std::atomic<std::uint64_t>& received,
                                     std::atomic<std::uint64_t>& lagged) {
    for (;;) {
        auto r = co_await rx.recv();
        if (r) {
            benchmark::DoNotOptimize(*r);
            received.fetch_add(1, std::memory_order_release);
        } else if (r.error().is_lagged()) {
            lagged.fetch_add(r.error().missed, std::memory_order_relaxed);
        } else {
            co_return;
        }
    }
}

asio::awaitable<void> read_mpsc(mpsc::Receiver<std::uint64_t>& rx,
                                std::atomic<std::uint64_t>& received) {
    while (auto v = co_await rx.recv()) {
        benchmark::DoNotOptimize(*v);
        received.fetch_add(1, std::memory_order_release);
    }
}

// Worker threads for the cross-thread cases.
class Workers {
public:
    explicit Workers(std::size_t n) : work_(ctx_.get_executor()) {
        for (std::size_t i = 0; i < n; ++i) {
            threads_.emplace_back([this] { ctx_.run(); });
        }
    }
    ~Workers() { join(); }
    void join() {
        work_.reset();
        for (auto& t : threads_) {
            if (t.joinable()) {
                t.join();
            }
        }
    }
    asio::io_context& context() { return ctx_; }

private:
    asio::io_context ctx_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

void wait_for(const std::atomic<std::uint64_t>& counter, std::uint64_t target) {
    while (counter.load(std::memory_order_acquire) < target) {
        std::this_thread::yield();
    }
}

void BM_BroadcastSameThread(benchmark::State& state) {
    const auto receivers = static_cast<std::size_t>(state.range(0));
    asio::io_context ctx(1);
    auto channel = broadcast::channel<std::uint64_t>(2 * same_thread_batch);
    std::optional<broadcast::Sender<std::uint64_t>> tx(std::move(channel.first));
    std::vector<broadcast::Receiver<std::uint64_t>> rxs;
    rxs.push_back(std::move(channel.second));
    while (rxs.size() < receivers) {
        rxs.push_back(tx->subscribe());
    }
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> lagged{0};
    for (auto& rx : rxs) {
        asio::co_spawn(ctx, read_broadcast(rx, received, lagged), asio::detached);
    }
    std::uint64_t target = 0;
    for (auto _ : state) {
        for (int i = 0; i < same_thread_batch; ++i) {
            (void)tx->send(static_cast<std::uint64_t>(i));
        }
        target += same_thread_batch * receivers;
        while (received.load(std::memory_order_relaxed) < target) {
            ctx.poll();
        }
    }
    state.SetItemsProcessed(state.iterations() * same_thread_batch);
    if (lagged.load() != 0) {
        state.SkipWithError("receivers lagged");
    }
    tx.reset();
    ctx.restart();
    ctx.run();
}
BENCHMARK(BM_BroadcastSameThread)->ArgName("receivers")->Arg(1)->Arg(4);

void BM_BroadcastCrossThread(benchmark::State& state) {
    const auto receivers = static_cast<std::size_t>(state.range(0));
    const auto batch = static_cast<std::uint64_t>(state.range(1));
    auto channel = broadcast::channel<std::uint64_t>(2 * batch + 16);
    std::optional<broadcast::Sender<std::uint64_t>> tx(std::move(channel.first));
    std::vector<broadcast::Receiver<std::uint64_t>> rxs;
    rxs.push_back(std::move(channel.second));
    while (rxs.size() < receivers) {
        rxs.push_back(tx->subscribe());
    }
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> lagged{0};
    Workers workers(receivers);
    for (auto& rx : rxs) {
        asio::co_spawn(workers.context(), read_broadcast(rx, received, lagged), asio::detached);
    }
    std::uint64_t target = 0;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < batch; ++i) {
            (void)tx->send(i);
        }
        target += batch * receivers;
        wait_for(received, target);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
    if (lagged.load() != 0) {
        state.SkipWithError("receivers lagged");
    }
    tx.reset();
    workers.join();
}
BENCHMARK(BM_BroadcastCrossThread)
    ->ArgNames({"receivers", "batch"})
    ->Args({1, 1})
    ->Args({1, 1024})
    ->Args({4, 1})
    ->Args({4, 1024})
    ->UseRealTime();

void BM_MpscUnboundedSameThread(benchmark::State& state) {
    asio::io_context ctx(1);
    auto channel = mpsc::unbounded_channel<std::uint64_t>();
    std::optional<mpsc::UnboundedSender<std::uint64_t>> tx(std::move(channel.first));
    std::atomic<std::uint64_t> received{0};
    asio::co_spawn(ctx, read_mpsc(channel.second, received), asio::detached);
    std::uint64_t target = 0;
    for (auto _ : state) {
        for (int i = 0; i < same_thread_batch; ++i) {
            (void)tx->send(static_cast<std::uint64_t>(i));
        }
        target += same_thread_batch;
        while (received.load(std::memory_order_relaxed) < target) {
            ctx.poll();
        }
    }
    state.SetItemsProcessed(state.iterations() * same_thread_batch);
    tx.reset();
    ctx.restart();
    ctx.run();
}
BENCHMARK(BM_MpscUnboundedSameThread);

void BM_MpscUnboundedCrossThread(benchmark::State& state) {
    const auto batch = static_cast<std::uint64_t>(state.range(0));
    auto channel = mpsc::unbounded_channel<std::uint64_t>();
    std::optional<mpsc::UnboundedSender<std::uint64_t>> tx(std::move(channel.first));
    std::atomic<std::uint64_t> received{0};
    Workers workers(1);
    asio::co_spawn(workers.context(), read_mpsc(channel.second, received), asio::detached);
    std::uint64_t target = 0;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < batch; ++i) {
            (void)tx->send(i);
        }
        target += batch;
        wait_for(received, target);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
    tx.reset();
    workers.join();
}
BENCHMARK(BM_MpscUnboundedCrossThread)->ArgName("batch")->Arg(1)->Arg(1024)->UseRealTime();

} // namespace
