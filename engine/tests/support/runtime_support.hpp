#pragma once

// Pieces of the run tests: running one engine task to its end on the engine's
// pool, and a history source serving candles from memory.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "vx_core/runtime/engine.hpp"
#include "zorvane/datahub/datahub.hpp"
#include "support/engine_test_support.hpp"
#include "zorvane/runtime/handler.hpp"
#include "zorvane/runtime/runtime.hpp"

namespace zorvane::testing {

template <typename T>
T run_engine(Task<T> task, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto future = boost::asio::co_spawn(vx_core::runtime::executor(), std::move(task), boost::asio::use_future);
    if (future.wait_for(limit) != std::future_status::ready)
        throw std::runtime_error("engine task did not finish in time");
    return future.get();
}

// Candles from memory, per interval, in the order given; records the ranges
// asked for.
class MemoryDatahub final : public datahub::Datahub {
public:
    using Interval = vx_core::domain::exchanges::entities::market::Interval;
    using UnifiedCandle = vx_core::domain::exchanges::entities::market::UnifiedCandle;
    using UtcDateTime = vx_core::utils::time::UtcDateTime;
    struct Asked {
        Interval interval;
        UtcDateTime start;
        UtcDateTime end;
    };

    std::map<Interval, std::vector<UnifiedCandle>> candles;
    // When set, answers every request in place of `candles`.
    std::function<std::vector<UnifiedCandle>(Interval, UtcDateTime, UtcDateTime)> generate;
    std::optional<std::string> failure;
    mutable std::atomic<int> calls{0};

    std::vector<Asked> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

    Task<Result<std::vector<UnifiedCandle>>> candle(vx_core::domain::exchanges::entities::CurrencyPair,
                                                    Interval interval, vx_core::domain::exchanges::entities::Exchange,
                                                    UtcDateTime start, UtcDateTime end) const override {
        ++calls;
        {
            std::lock_guard lock(mutex_);
            asked_.push_back({interval, start, end});
        }
        if (failure)
            co_return fail(*failure);
        if (generate)
            co_return generate(interval, start, end);
        auto found = candles.find(interval);
        co_return found == candles.end() ? std::vector<UnifiedCandle>{} : found->second;
    }
    Task<Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedPublicTrade>>> trade(
        vx_core::domain::exchanges::entities::CurrencyPair, vx_core::domain::exchanges::entities::order::OrderSide,
        vx_core::domain::exchanges::entities::Exchange) const override {
        co_return fail("no trades here");
    }
    std::string debug_string() const override { return "MemoryDatahub"; }

private:
    mutable std::mutex mutex_;
    mutable std::vector<Asked> asked_;
};

// Runs that read `symbols` for symbol information and their candles from
// `source`, with no exchange contact.
inline void serve_locally(runtime::RuntimeServices& services, std::shared_ptr<MemoryDatahub> source,
                          vx_core::domain::exchanges::SymbolInfoMap symbols) {
    auto client = std::make_shared<SymbolInfoRestClient>(std::move(symbols));
    services.rest_client_factory = [client](auto, auto) -> Task<Result<trader::SharedRestClient>> { co_return client; };
    services.datahub_factory = [source](datahub::DatahubConfig) -> Task<Result<datahub::SharedDatahub>> {
        co_return source;
    };
}

// A built run; throws when it cannot be built.
inline std::shared_ptr<runtime::Runtime> build_run(runtime::RuntimeConfig config, runtime::RuntimeHandler handler,
                                                   runtime::RuntimeServices services) {
    auto made = run_engine(runtime::Runtime::create(std::move(config), std::move(handler), std::move(services)));
    if (!made)
        throw std::runtime_error(made.error().message());
    return *made;
}

// The names of the callbacks a run called, in order.
struct EventLog {
    std::mutex mutex;
    std::vector<std::string> events;

    void add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::size_t count(const std::string& event) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }
};

// Callbacks that note their names in `log` ("init", "order_update",
// "complete", "opened_trade", "closed_trade", "market_update") and succeed;
// on_candle_closed and on_copy_trade_update only succeed.
inline runtime::RuntimeHandler event_recording_handler(std::shared_ptr<EventLog> log) {
    using runtime::RequestFn;
    auto noting = [log](const char* name) {
        return [log, name](RequestFn, auto...) -> Task<Result<void>> {
            log->add(name);
            co_return Result<void>{};
        };
    };
    runtime::RuntimeHandler h;
    h.on_init = noting("init");
    h.on_candle_closed = [](RequestFn, auto, const runtime::CandleHistory&) -> Task<Result<void>> {
        co_return Result<void>{};
    };
    h.on_order_update = noting("order_update");
    h.on_backtest_complete = noting("complete");
    h.on_opened_trade = noting("opened_trade");
    h.on_closed_trade = noting("closed_trade");
    h.on_market_update = noting("market_update");
    h.on_copy_trade_update = [](RequestFn, auto) -> Task<Result<void>> { co_return Result<void>{}; };
    return h;
}

} // namespace zorvane::testing
