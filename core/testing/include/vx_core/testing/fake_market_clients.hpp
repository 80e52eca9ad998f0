#pragma once

// In-process clients for the aggregator and collector tests: a market-data client whose
// streams the test feeds by hand, and a REST client that answers symbol
// information. (The collector's network path is tested end to end against
// the fake exchange.)

#include <expected>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_core::testing::market_clients {

namespace asio = boost::asio;
namespace ex = vx_core::domain::exchanges;
namespace ent = ex::entities;
namespace md = ex::market_data;
using ent::CurrencyPair;
using ent::Exchange;
using ent::market::UnifiedCandle;
using ent::market::UnifiedOrderBook;
using ent::market::UnifiedPublicTrade;
using vx_core::utils::Error;

// The io_context the aggregator's tasks run on, with one thread.
class Loop {
public:
    Loop() : work_(io_.get_executor()), thread_([this] { io_.run(); }) {}
    ~Loop() {
        work_.reset();
        io_.stop();
        thread_.join();
    }
    asio::any_io_executor executor() { return io_.get_executor(); }

    template <typename T>
    T run(asio::awaitable<T> task) {
        std::promise<T> promise;
        auto future = promise.get_future();
        asio::co_spawn(
            io_,
            [&promise, task = std::move(task)]() mutable -> asio::awaitable<void> {
                promise.set_value(co_await std::move(task));
            },
            asio::detached);
        return future.get();
    }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;
};

// Streams opened on it are kept so the test can feed or end them. Read the
// public lists only after the open has completed (the aggregator tests wait
// for it); a test racing the engine uses the locked accessors.
class FakeMarketData final : public md::UnifiedMarketData {
public:
    explicit FakeMarketData(Exchange exchange) : exchange_(exchange) {}

    asio::awaitable<std::string> base_url() const override { co_return "wss://fake.test"; }
    std::string client_id() const override { return "fake"; }
    Exchange exchange() const override { return exchange_; }
    std::string debug_string() const override { return "FakeMarketData"; }

    // The next open of any kind fails with this text.
    void fail_next(std::string text) {
        std::lock_guard lock(mutex_);
        fail_ = std::move(text);
    }

    std::size_t opened_candles() const {
        std::lock_guard lock(mutex_);
        return candles.size();
    }
    std::size_t opened_books() const {
        std::lock_guard lock(mutex_);
        return books.size();
    }
    // Copies of a stream's sender, to feed or watch it from the test.
    vx_core::sync::mpsc::UnboundedSender<UnifiedCandle> candle_stream(std::size_t i) const {
        std::lock_guard lock(mutex_);
        return candles.at(i);
    }
    vx_core::sync::mpsc::UnboundedSender<UnifiedOrderBook> book_stream(std::size_t i) const {
        std::lock_guard lock(mutex_);
        return books.at(i);
    }
    // Ends a stream as a client that gave up would.
    void end_candle_stream(std::size_t i) {
        std::lock_guard lock(mutex_);
        candles.at(i) = vx_core::sync::mpsc::unbounded_channel<UnifiedCandle>().first;
    }

    md::MarketDataResult<md::StreamReceiver<UnifiedOrderBook>> unified_order_book(
        std::vector<md::SymbolSubscription> subscriptions) const override {
        co_return open(books, book_requests, std::move(subscriptions));
    }
    md::MarketDataResult<void> unified_send_order_book_subscriptions(std::vector<md::SymbolSubscription>) const override {
        co_return std::expected<void, md::MarketDataError>();
    }
    md::MarketDataResult<md::StreamReceiver<UnifiedPublicTrade>> unified_trade(
        std::vector<md::SymbolSubscription> subscriptions) const override {
        co_return open(trades, trade_requests, std::move(subscriptions));
    }
    md::MarketDataResult<void> unified_send_trade_subscriptions(std::vector<md::SymbolSubscription>) const override {
        co_return std::expected<void, md::MarketDataError>();
    }
    md::MarketDataResult<md::StreamReceiver<UnifiedCandle>> unified_candle(
        std::vector<md::CandleSubscription> subscriptions) const override {
        std::vector<md::SymbolSubscription> plain;
        for (auto& s : subscriptions)
            plain.push_back({s.symbol, s.params});
        co_return open(candles, candle_requests, std::move(plain));
    }
    md::MarketDataResult<void> unified_send_candle_subscriptions(std::vector<md::CandleSubscription>) const override {
        co_return std::expected<void, md::MarketDataError>();
    }
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedTicker>> unified_ticker(
        std::vector<md::SubscriptionEntry>) const override {
        co_return std::unexpected(md::unsupported_ticker(exchange_));
    }
    md::MarketDataResult<md::StreamReceiver<ent::market::UnifiedFundingRate>> unified_funding_rate(
        std::vector<md::SubscriptionEntry>) const override {
        co_return std::unexpected(md::unsupported_ticker(exchange_));
    }

    mutable std::vector<vx_core::sync::mpsc::UnboundedSender<UnifiedOrderBook>> books;
    mutable std::vector<vx_core::sync::mpsc::UnboundedSender<UnifiedPublicTrade>> trades;
    mutable std::vector<vx_core::sync::mpsc::UnboundedSender<UnifiedCandle>> candles;
    mutable std::vector<std::vector<md::SymbolSubscription>> book_requests;
    mutable std::vector<std::vector<md::SymbolSubscription>> trade_requests;
    mutable std::vector<std::vector<md::SymbolSubscription>> candle_requests;

private:
    template <typename T>
    std::expected<md::StreamReceiver<T>, md::MarketDataError> open(
        std::vector<vx_core::sync::mpsc::UnboundedSender<T>>& senders,
        std::vector<std::vector<md::SymbolSubscription>>& requests, std::vector<md::SymbolSubscription> asked) const {
        std::lock_guard lock(mutex_);
        if (fail_) {
            auto text = std::move(*fail_);
            fail_.reset();
            return std::unexpected(md::MarketDataError::stream_reader(Error(std::move(text))));
        }
        requests.push_back(std::move(asked));
        auto [tx, rx] = vx_core::sync::mpsc::unbounded_channel<T>();
        senders.push_back(std::move(tx));
        return std::move(rx);
    }

    Exchange exchange_;
    mutable std::mutex mutex_;
    mutable std::optional<std::string> fail_;
};

class FakeRest final : public ex::rest_caller::UnifiedRestClient {
public:
    using Refusal = ex::rest_caller::UnifiedRestClientError;
    template <typename T>
    using Result = ex::rest_caller::RestResult<T>;

    FakeRest(Exchange exchange, ex::SymbolInfoMap symbols) : exchange_(exchange), symbols_(std::move(symbols)) {}

    // The symbol information fails with this text from now on.
    void refuse(std::string text) { refusal_ = std::move(text); }

    asio::awaitable<std::string> base_url() const override { co_return "https://fake.test"; }
    std::string client_id() const override { return "fake-rest"; }
    Exchange exchange() const override { return exchange_; }
    std::string debug_string() const override { return "FakeRest"; }

    Result<ex::SymbolInfoMap> unified_symbol_info(std::optional<CurrencyPair>,
                                                  std::optional<ent::order::ExtraParams>) const override {
        ++symbol_calls;
        if (refusal_)
            co_return std::unexpected(Refusal(Error(*refusal_)));
        co_return symbols_;
    }
    Result<ex::rest_caller::OrderResponse> unified_create_order(ent::order::OrderRequest) const override { co_return no(); }
    Result<ex::rest_caller::OrderResponse> unified_replace_order(ent::order::ReplaceOrderRequest) const override {
        co_return no();
    }
    Result<ex::rest_caller::OrderResponse> unified_cancel_order(ent::order::CancelOrderRequest) const override {
        co_return no();
    }
    Result<void> unified_cancel_all_orders(ent::order::CancelAllOrdersRequest) const override {
        co_return std::unexpected(no().error());
    }
    Result<std::vector<ex::rest_caller::UnifiedGetOrder>> unified_get_open_orders(
        std::optional<CurrencyPair>, std::optional<ent::order::ExtraParams>) const override {
        co_return std::unexpected(no().error());
    }
    Result<std::vector<ent::position::UnifiedPosition>> unified_get_open_positions(
        std::optional<CurrencyPair>, std::optional<ent::order::ExtraParams>) const override {
        co_return std::unexpected(no().error());
    }
    Result<std::vector<ent::balance::UnifiedBalance>> unified_get_wallet_balance(
        std::optional<std::vector<std::string>>, std::optional<ent::order::ExtraParams>) const override {
        co_return std::unexpected(no().error());
    }
    Result<UnifiedOrderBook> unified_order_book_snapshot(CurrencyPair, std::optional<ent::order::ExtraParams>) const override {
        co_return std::unexpected(no().error());
    }

    mutable int symbol_calls = 0;

private:
    static std::expected<ex::rest_caller::OrderResponse, Refusal> no() { return std::unexpected(Refusal(Error("unused"))); }

    Exchange exchange_;
    ex::SymbolInfoMap symbols_;
    std::optional<std::string> refusal_;
};

inline ex::SymbolInfoMap symbol_info(const std::string& name, std::uint8_t price_precision,
                                     std::uint8_t quantity_precision, Exchange exchange) {
    ent::market::UnifiedSymbolInfo info;
    info.price_precision = price_precision;
    info.quantity_precision = quantity_precision;
    info.exchange = exchange;
    return {{name, info}};
}

} // namespace vx_core::testing::market_clients
