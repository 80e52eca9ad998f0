#pragma once

// Shared pieces of the engine tests: a REST client that hands out prepared
// symbol information, builders of run parameters, candles and order updates,
// and a single-threaded context that runs one engine call to completion.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"
#include "zorvane/error.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy_params.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"

namespace zorvane::testing {

namespace asio = boost::asio;
namespace entities = vx_core::domain::exchanges::entities;
using entities::CurrencyPair;
using entities::Exchange;
using entities::market::UnifiedCandle;
using entities::market::UnifiedOrderUpdate;
using entities::market::UnifiedSymbolInfo;
using entities::order::ExtraParams;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::domain::exchanges::rest_caller::OrderResponse;
using vx_core::domain::exchanges::rest_caller::RestResult;
using vx_core::domain::exchanges::rest_caller::UnifiedRestClientError;
using vx_core::utils::time::UtcDateTime;

// A connector that knows only its symbol table; every other call fails.
class SymbolInfoRestClient final : public vx_core::domain::exchanges::rest_caller::UnifiedRestClient {
public:
    explicit SymbolInfoRestClient(std::expected<SymbolInfoMap, UnifiedRestClientError> symbols)
        : symbols_(std::move(symbols)) {}

    asio::awaitable<std::string> base_url() const override { co_return "https://symbols.test"; }
    std::string client_id() const override { return "symbols"; }
    Exchange exchange() const override { return Exchange::BybitLinear; }
    std::string debug_string() const override { return "SymbolInfoRestClient"; }

    RestResult<SymbolInfoMap> unified_symbol_info(std::optional<CurrencyPair> symbol,
                                                  std::optional<ExtraParams>) const override {
        asked_for = symbol;
        co_return symbols_;
    }
    RestResult<OrderResponse> unified_create_order(entities::order::OrderRequest) const override { co_return refuse(); }
    RestResult<OrderResponse> unified_replace_order(entities::order::ReplaceOrderRequest) const override {
        co_return refuse();
    }
    RestResult<OrderResponse> unified_cancel_order(entities::order::CancelOrderRequest) const override {
        co_return refuse();
    }
    RestResult<void> unified_cancel_all_orders(entities::order::CancelAllOrdersRequest) const override {
        co_return std::unexpected(refuse().error());
    }
    RestResult<std::vector<vx_core::domain::exchanges::rest_caller::UnifiedGetOrder>> unified_get_open_orders(
        std::optional<CurrencyPair>, std::optional<ExtraParams>) const override {
        co_return std::unexpected(refuse().error());
    }
    RestResult<std::vector<entities::position::UnifiedPosition>> unified_get_open_positions(
        std::optional<CurrencyPair>, std::optional<ExtraParams>) const override {
        co_return std::unexpected(refuse().error());
    }
    RestResult<std::vector<entities::balance::UnifiedBalance>> unified_get_wallet_balance(
        std::optional<std::vector<std::string>>, std::optional<ExtraParams>) const override {
        co_return std::unexpected(refuse().error());
    }
    RestResult<entities::market::UnifiedOrderBook> unified_order_book_snapshot(CurrencyPair,
                                                                             std::optional<ExtraParams>) const override {
        co_return std::unexpected(refuse().error());
    }

    mutable std::optional<CurrencyPair> asked_for;

private:
    static std::expected<OrderResponse, UnifiedRestClientError> refuse() {
        return std::unexpected(UnifiedRestClientError(vx_core::utils::Error("not served by this test client")));
    }

    std::expected<SymbolInfoMap, UnifiedRestClientError> symbols_;
};

inline UnifiedSymbolInfo btc_usdt_info(std::uint8_t quantity_precision = 3, std::uint8_t price_precision = 2) {
    UnifiedSymbolInfo info;
    info.symbol = CurrencyPair("BTC", "USDT");
    info.quantity_precision = quantity_precision;
    info.price_precision = price_precision;
    info.exchange = Exchange::BybitLinear;
    info.tick_size = 0.01;
    return info;
}

inline strategy::backtest_strategy::BacktestStrategyParams backtest_params(double initial_capital = 10'000.0,
                                                                            double leverage = 10.0,
                                                                            double comission = 0.001,
                                                                            double slippage = 0.0) {
    strategy::backtest_strategy::BacktestStrategyParams p;
    p.symbol = CurrencyPair("BTC", "USDT");
    p.exchange = Exchange::BybitLinear;
    p.intervals = {entities::market::Interval::OneMinute};
    p.slippage = slippage;
    p.comission = comission;
    p.leverage = leverage;
    p.initial_capital = initial_capital;
    p.candle_length = 10;
    p.order_size = strategy::OrderSize::base(1.0);
    return p;
}

inline constexpr entities::order::OrderSide kBuy = entities::order::OrderSide::Buy;
inline constexpr entities::order::OrderSide kSell = entities::order::OrderSide::Sell;

// Minute n of a fixed day.
// One order update as a case table tells it: its status and filled quantity.
struct StatusFill {
    entities::order::OrderStatus status;
    double filled;
};

inline UtcDateTime minute(int n) {
    return UtcDateTime(std::chrono::sys_days(std::chrono::year(2024) / 1 / 2)) + std::chrono::minutes(n);
}

inline UnifiedCandle candle(int n, double open, double high, double low, double close, double volume = 1'000.0) {
    UnifiedCandle c;
    c.start_time = minute(n);
    c.end_time = minute(n + 1);
    c.open = open;
    c.high = high;
    c.low = low;
    c.close = close;
    c.volume = volume;
    c.is_closed = true;
    c.symbol = CurrencyPair("BTC", "USDT");
    c.exchange = Exchange::BybitLinear;
    c.interval = entities::market::Interval::OneMinute;
    return c;
}

// Runs engine calls on one thread. Declare it before the objects whose tasks
// it runs, so that those are gone (and their relays ended) before it is.
class Runner {
public:
    Runner() = default;
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    ~Runner() { drain(); }

    template <typename T>
    T operator()(Task<T> task) {
        std::optional<T> result;
        bool done = false;
        asio::co_spawn(io_, store(std::move(task), &result), [&done](std::exception_ptr error) {
            done = true;
            if (error)
                std::rethrow_exception(error);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done) {
            io_.restart();
            if (io_.poll() == 0)
                io_.run_one_for(std::chrono::milliseconds(1));
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "engine call did not complete\n");
                std::abort();
            }
        }
        return std::move(*result);
    }

    // Runs whatever is ready (relays forwarding items).
    void drain() {
        io_.restart();
        io_.poll();
    }

    asio::io_context& context() { return io_; }

private:
    template <typename T>
    static Task<void> store(Task<T> task, std::optional<T>* out) {
        out->emplace(co_await std::move(task));
    }

    asio::io_context io_;
};

} // namespace zorvane::testing
