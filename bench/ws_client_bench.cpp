// Frames per second from a loopback WebSocket-over-TLS server through the
// stream client's reader to one and to four active receivers.
//
// Each iteration the server writes a burst of small text frames; the time runs
// until every receiver has taken every frame of the burst. The server encodes
// the whole burst once and writes it in one go, so that what is measured is
// the client (TLS, WebSocket framing, reader, fan-out, receivers) and not a
// server that frames every message on its own.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "bench_frames.hpp"
#include "vx_core/client/ws/exchange_client.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using vx_core::client::ws::exchange_client::ExchangeClient;
using vx_core::client::ws::messages::SubscriptionMessage;
using vx_core::client::ws::models::Frame;

constexpr int kBurst = 20'000;
const std::string kPayload = R"({"topic":"publicTrade.BTCUSDT","p":"64321.5","v":"0.012","S":"Buy"})";

struct BenchBuilder {
    std::string endpoint;

    asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const { co_return endpoint; }
    std::expected<std::optional<Frame>, vx_core::utils::Error> build_auth() const { return std::optional<Frame>(); }
    std::optional<Frame> build_heartbeat() const { return std::nullopt; }
    std::expected<Frame, vx_core::utils::Error> build_subscription(const SubscriptionMessage& s) const {
        return Frame::text(s.topic);
    }
    std::expected<Frame, vx_core::utils::Error> build_unsubscription(const SubscriptionMessage& s) const {
        return Frame::text(s.topic);
    }
    bool verify_subscription(const SubscriptionMessage&, const Frame&) const { return true; }
    bool verify_unsubscription(const SubscriptionMessage&, const Frame&) const { return true; }
};

using Client = ExchangeClient<BenchBuilder>;


// One WebSocket connection over TLS on loopback; the upgrade goes through
// Beast, the bursts are written straight to the TLS stream.
class BurstServer {
public:
    explicit BurstServer(const vx_core::testing::TestCertificateAuthority& ca)
        : tls_(ca.server_certificate().make_server_context()),
          acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {}

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

    // Blocks until a client has connected and upgraded.
    void accept() {
        tcp::socket socket(io_);
        acceptor_.accept(socket);
        socket.set_option(tcp::no_delay(true));
        ws_.emplace(std::move(socket), tls_);
        ws_->next_layer().handshake(ssl::stream_base::server);
        ws_->accept();
    }

    void write(const std::string& bytes) { asio::write(ws_->next_layer(), asio::buffer(bytes)); }

private:
    asio::io_context io_;
    ssl::context tls_;
    tcp::acceptor acceptor_;
    std::optional<websocket::stream<ssl::stream<tcp::socket>>> ws_;
};

struct Setup {
    vx_core::testing::TestCertificateAuthority ca;
    vx_core::testing::CaFile ca_file = ca.export_as_ssl_cert_file();
    BurstServer server{ca};
    std::shared_ptr<Client> client;
    std::string burst = encode_text_frames(kPayload, kBurst);

    Setup() {
        std::thread acceptor([this] { server.accept(); });
        BenchBuilder builder{"wss://localhost:" + std::to_string(server.port()) + "/stream"};
        auto created = asio::co_spawn(
            vx_core::runtime::executor(),
            [](BenchBuilder b) -> asio::awaitable<std::optional<std::shared_ptr<Client>>> {
                auto made = co_await Client::create({}, std::nullopt, {}, std::move(b), "bench");
                if (!made)
                    co_return std::nullopt;
                co_return *made;
            }(builder),
            asio::use_future);
        auto made = created.get();
        acceptor.join();
        if (!made)
            throw std::runtime_error("could not connect to the loopback server");
        client = *made;
    }
};

Setup& setup() {
    static Setup* instance = new Setup();
    return *instance;
}

// Takes `count` frames, then fulfils `done`.
asio::awaitable<void> drain(vx_core::sync::broadcast_wait::Receiver<Frame>& receiver, int count,
                            std::shared_ptr<std::promise<void>> done) {
    for (int taken = 0; taken < count;) {
        if (receiver.try_recv()) {
            ++taken;
            continue;
        }
        auto waited = co_await receiver.recv();
        if (!waited)
            break;
        ++taken;
    }
    done->set_value();
}

// range(0): receivers; range(1): 1 when the receivers run on a strand whose
// work is marked as a continuation (their wake-ups then stay on the waking
// worker), 0 when they run on the plain engine executor.
void BM_ReaderFanOut(benchmark::State& state) {
    auto& s = setup();
    std::vector<vx_core::sync::broadcast_wait::Receiver<Frame>> receivers;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        receivers.push_back(s.client->incoming());
    const bool chained = state.range(1) != 0;
    const asio::any_io_executor consumer =
        chained ? asio::any_io_executor(asio::make_strand(
                      asio::prefer(vx_core::runtime::executor(), asio::execution::relationship.continuation)))
                : vx_core::runtime::executor();

    for (auto _ : state) {
        std::vector<std::future<void>> finished;
        for (auto& receiver : receivers) {
            auto done = std::make_shared<std::promise<void>>();
            finished.push_back(done->get_future());
            asio::co_spawn(consumer, drain(receiver, kBurst, done), asio::detached);
        }
        s.server.write(s.burst);
        for (auto& f : finished)
            f.wait();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBurst), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ReaderFanOut)
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->ArgNames({"receivers", "chained"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
