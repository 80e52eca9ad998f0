// Unified order-book deltas per second from the fake Bybit's public linear
// stream (a separate process, TLS on loopback) through the connector's
// venue task and unified task to one receiver. Each frame is a delta of 25
// bid and 25 ask levels (50 in all), or of 50 and 50; each iteration the fake
// pushes a burst and the time runs until the receiver has taken every book
// of it.
// The fake writes a burst as ready-made frames in one go, so that its own
// pace (it is Python) does not set the figure.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <optional>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/execution/relationship.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "bybit/common/models/ws_public.hpp"
#include "bybit/linear/ws/public/client.hpp"
#include "client/client.hpp"
#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/run.hpp"
#include "bench_frames.hpp"
#include "vx_core/cache/in_memory_cache.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::client::Client;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::run;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

constexpr int kBurst = 20'000;

// A delta of `per_side` bid and as many ask levels.
boost::json::object delta_frame(int per_side) {
    boost::json::array bids;
    boost::json::array asks;
    for (int i = 0; i < per_side; ++i) {
        bids.push_back(boost::json::array{std::to_string(65000 - i) + ".5", std::to_string(i + 1) + ".125"});
        asks.push_back(boost::json::array{std::to_string(65001 + i) + ".5", std::to_string(i + 2) + ".25"});
    }
    return boost::json::object{{"topic", "orderbook.50.BTCUSDT"},
                               {"type", "delta"},
                               {"ts", 1700000000000},
                               {"cts", 1699999999990},
                               {"data", boost::json::object{{"s", "BTCUSDT"}, {"b", bids}, {"a", asks}, {"u", 8}, {"seq", 100}}}};
}

// The receiver as an engine task takes it (the market collector's way):
// `count` books on a strand of the runtime, then the promise is kept.
boost::asio::awaitable<void> take(vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderBook>& books, int count,
                                  std::size_t per_side, std::shared_ptr<std::promise<bool>> done) {
    bool complete = true;
    for (int taken = 0; taken < count; ++taken) {
        auto ready = books.try_recv();
        if (ready) {
            benchmark::DoNotOptimize(ready->asks.back().price);
            complete = complete && ready->bids.size() == per_side;
            continue;
        }
        auto book = co_await books.recv();
        if (!book) {
            complete = false;
            break;
        }
        complete = complete && book->bids.size() == per_side;
    }
    done->set_value(complete);
}

// The consumers' strand; wake-ups stay on the waking worker.
const boost::asio::any_io_executor& consumer_strand() {
    static const boost::asio::any_io_executor consumer = boost::asio::make_strand(
        boost::asio::prefer(vx_core::runtime::executor(), boost::asio::execution::relationship.continuation));
    return consumer;
}

// What the whole process (every thread) has used so far: CPU time, the cost
// of a book whatever the threads' timing, which wall time hides; and page
// faults, memory taken from the system anew, as when books pile up faster
// than they are taken.
struct ProcessUsage {
    double cpu_us = 0.0;
    double page_faults = 0.0;
};

ProcessUsage process_usage() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    return {us(usage.ru_utime) + us(usage.ru_stime), static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
}

bool take_burst(vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderBook>& books, std::size_t per_side,
                const std::function<void()>& push) {
    const auto& consumer = consumer_strand();
    auto done = std::make_shared<std::promise<bool>>();
    auto finished = done->get_future();
    boost::asio::co_spawn(consumer, take(books, kBurst, per_side, done), boost::asio::detached);
    push();
    return finished.get();
}

// A unified BTC/USDT order book of depth 50 through the market-data factory.
struct OpenBooks {
    Client::MarketDataBox client;
    vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderBook> books;
};

std::expected<OpenBooks, std::string> open_books() {
    auto cache = std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(16);
    const auto credentials = ent::ExchangeCredentials::from_exchange_public(
        ent::Exchange::BybitLinear, ent::Environment::Testnet, std::nullopt, std::nullopt, std::nullopt);
    auto client = run(Client::unified_market_data(credentials, std::nullopt, {}, {}, std::nullopt, cache));
    if (!client)
        return std::unexpected(to_string(client.error()));
    using vx_core::domain::exchanges::market_data::SubscriptionParams;
    using vx_core::domain::exchanges::market_data::SymbolSubscription;
    auto books = run((*client)->unified_order_book(
        {SymbolSubscription{ent::CurrencyPair("BTC", "USDT"), SubscriptionParams{{"depth", "50"}}}}));
    if (!books)
        return std::unexpected(to_string(books.error()));
    return OpenBooks{std::move(*client), std::move(*books)};
}

void BM_UnifiedOrderBookDeltas(benchmark::State& state) {
    FakeExchange fake("bybit");
    fake.route_hosts({"api-testnet.bybit.com", "stream-testnet.bybit.com"});
    auto opened = open_books();
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    auto& books = opened->books;
    const auto per_side = static_cast<int>(state.range(0));
    const boost::json::object frame = delta_frame(per_side);
    std::int64_t received = 0;
    for (auto _ : state) {
        const bool complete = take_burst(books, static_cast<std::size_t>(per_side), [&] {
            fake.command({{"cmd", "stream_push"}, {"path", "/v5/public/linear"}, {"topic", "orderbook.50.BTCUSDT"},
                          {"message", frame}, {"count", kBurst}});
        });
        if (!complete) {
            state.SkipWithError("the stream ended or a book lost levels");
            return;
        }
        received += kBurst;
    }
    state.SetItemsProcessed(received);
    state.counters["levels_per_frame"] = 2 * per_side;
}
BENCHMARK(BM_UnifiedOrderBookDeltas)->ArgName("per_side")->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One Bybit-speaking WebSocket connection over TLS, in process: it answers
// the subscription as Bybit does, then writes bursts of ready-made frames.
// It shows what the connector itself sustains when the peer is not the
// limit.
class NativeStreamServer {
public:
    explicit NativeStreamServer(const vx_core::testing::TestCertificateAuthority& ca)
        : tls_(ca.server_certificate().make_server_context()),
          acceptor_(io_, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)),
          thread_([this] { serve(); }) {}
    ~NativeStreamServer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

    // Writes the burst once the subscription has been answered.
    void write(const std::string* burst) {
        {
            std::lock_guard lock(mutex_);
            pending_ = burst;
        }
        wake_.notify_all();
    }

private:
    void serve() {
        try {
            tcp::socket socket(io_);
            acceptor_.accept(socket);
            socket.set_option(tcp::no_delay(true));
            websocket::stream<ssl::stream<tcp::socket>> ws(std::move(socket), tls_);
            ws.next_layer().handshake(ssl::stream_base::server);
            ws.accept();
            for (;;) {
                boost::beast::flat_buffer buffer;
                ws.read(buffer);
                const std::string text = boost::beast::buffers_to_string(buffer.data());
                if (text.find("\"subscribe\"") == std::string::npos)
                    continue;
                const auto id = text.find("\"req_id\":\"");
                const std::string req_id = id == std::string::npos ? "" : text.substr(id + 10, text.find('"', id + 10) - id - 10);
                ws.text(true);
                ws.write(boost::asio::buffer(R"({"success":true,"ret_msg":"subscribe","conn_id":"native","req_id":")" + req_id +
                                             R"(","op":"subscribe"})"));
                break;
            }
            for (;;) {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || pending_ != nullptr; });
                if (stop_)
                    return;
                const std::string* burst = std::exchange(pending_, nullptr);
                lock.unlock();
                boost::asio::write(ws.next_layer(), boost::asio::buffer(*burst));
            }
        } catch (const std::exception&) {
            // The client went away: nothing more to serve.
        }
    }

    boost::asio::io_context io_;
    ssl::context tls_;
    tcp::acceptor acceptor_;
    std::mutex mutex_;
    std::condition_variable wake_;
    const std::string* pending_ = nullptr;
    bool stop_ = false;
    std::thread thread_;
};


// The fake for the symbol list, the native server for the stream, both
// trusted.
struct NativePeer {
    FakeExchange fake{"bybit"};
    vx_core::testing::TestCertificateAuthority ca;
    NativeStreamServer server{ca};
    std::filesystem::path trust =
        std::filesystem::temp_directory_path() / ("vx-bench-trust-" + std::to_string(::getpid()) + ".pem");

    NativePeer() {
        std::ifstream fake_ca(fake.ca_file());
        std::stringstream pem;
        pem << fake_ca.rdbuf() << ca.ca_pem();
        std::ofstream(trust) << pem.str();
        ::setenv("SSL_CERT_FILE", trust.c_str(), 1);
        const std::string overrides = "api-testnet.bybit.com=127.0.0.1:" + std::to_string(fake.port()) +
                                      ",stream-testnet.bybit.com=127.0.0.1:" + std::to_string(server.port());
        ::setenv("ZORVANE_HOST_OVERRIDES", overrides.c_str(), 1);
    }
    ~NativePeer() {
        std::error_code ignored;
        std::filesystem::remove(trust, ignored);
    }
};

void BM_UnifiedOrderBookDeltasNativePeer(benchmark::State& state) {
    NativePeer peer;
    auto& server = peer.server;

    auto opened = open_books();
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    auto& books = opened->books;
    const auto per_side = static_cast<int>(state.range(0));
    const std::string burst = encode_text_frames(boost::json::serialize(delta_frame(per_side)), kBurst);
    std::int64_t received = 0;
    const ProcessUsage before = process_usage();
    for (auto _ : state) {
        if (!take_burst(books, static_cast<std::size_t>(per_side), [&] { server.write(&burst); })) {
            state.SkipWithError("the stream ended or a book lost levels");
            return;
        }
        received += kBurst;
    }
    state.SetItemsProcessed(received);
    // The peer's thread (TLS and writing) is part of this process too.
    const ProcessUsage after = process_usage();
    state.counters["cpu_us_per_book"] = (after.cpu_us - before.cpu_us) / static_cast<double>(received);
    state.counters["page_faults_per_book"] = (after.page_faults - before.page_faults) / static_cast<double>(received);
}
BENCHMARK(BM_UnifiedOrderBookDeltasNativePeer)->ArgName("per_side")->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The per-frame work of the two tasks on one thread: read the frame, then
// convert it.
void BM_ReadAndConvertOneFrame(benchmark::State& state) {
    const std::string text = boost::json::serialize(delta_frame(static_cast<int>(state.range(0))));
    vx_core::domain::exchanges::SymbolInfoMap symbols;
    symbols["BTCUSDT"].symbol = ent::CurrencyPair("BTC", "USDT");
    for (auto _ : state) {
        auto message = vx_core::json::from_str<vx_exchanges::bybit::models::OrderBookMessage>(text);
        auto book = vx_exchanges::bybit::models::into_unified(std::move(*message), ent::Exchange::BybitLinear, symbols);
        benchmark::DoNotOptimize(book->bids.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadAndConvertOneFrame)->ArgName("per_side")->Arg(25)->Arg(50);

// The same bursts from the native server taken straight from the
// connection's fan-out by an engine task, before any stream task: what the
// link and the generic client deliver, for comparison.
void BM_ConnectionFramesNativePeer(benchmark::State& state) {
    NativePeer peer;
    vx_exchanges::bybit::linear::ws::public_::client::Config config;
    config.cache = std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(16);
    config.environment = ent::Environment::Testnet;
    auto client = run(vx_exchanges::bybit::linear::ws::public_::client::Client::create(std::move(config)));
    if (!client) {
        state.SkipWithError(to_string(client.error()).c_str());
        return;
    }
    // The topic is held on the link; no stream task reads it.
    auto lease = run((*client)->stream()->acquire(
        {vx_exchanges::kit::stream::SubscriptionMessage{"orderbook.50.BTCUSDT", ent::CurrencyPair("BTC", "USDT"), {}}}));
    if (!lease) {
        state.SkipWithError(to_string(lease.error()).c_str());
        return;
    }
    auto frames = (*client)->stream()->incoming();
    std::int64_t received = 0;
    const std::string burst =
        encode_text_frames(boost::json::serialize(delta_frame(static_cast<int>(state.range(0)))), kBurst);
    for (auto _ : state) {
        auto done = std::make_shared<std::promise<bool>>();
        auto finished = done->get_future();
        boost::asio::co_spawn(
            consumer_strand(),
            [](vx_core::sync::broadcast_wait::Receiver<vx_exchanges::kit::stream::Frame>& from, int count,
               std::shared_ptr<std::promise<bool>> signal) -> boost::asio::awaitable<void> {
                for (int taken = 0; taken < count; ++taken) {
                    if (from.try_recv())
                        continue;
                    if (!co_await from.recv()) {
                        signal->set_value(false);
                        co_return;
                    }
                }
                signal->set_value(true);
            }(frames, kBurst, done),
            boost::asio::detached);
        peer.server.write(&burst);
        if (!finished.get()) {
            state.SkipWithError("the connection ended");
            return;
        }
        received += kBurst;
    }
    state.SetItemsProcessed(received);
}
BENCHMARK(BM_ConnectionFramesNativePeer)->ArgName("per_side")->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
