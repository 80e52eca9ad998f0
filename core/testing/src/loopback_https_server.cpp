#include "vx_core/testing/loopback_https_server.hpp"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "detail/server_support.hpp"

namespace vx_core::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using TlsStream = ssl::stream<beast::tcp_stream>;
using detail::kHandshakeTimeout;
using detail::nothrow;

constexpr std::chrono::seconds kShutdownTimeout{1};
constexpr std::size_t kBodyLimit = 64u << 20;

bool take_one(std::size_t& counter) {
    if (counter == 0)
        return false;
    --counter;
    return true;
}

} // namespace

Reply Reply::text(unsigned status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.headers.push_back({"Content-Type", "text/plain"});
    reply.body = std::move(body);
    return reply;
}

Reply Reply::json(unsigned status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.headers.push_back({"Content-Type", "application/json"});
    reply.body = std::move(body);
    return reply;
}

Reply Reply::of_size(std::size_t size, unsigned status) {
    Reply reply;
    reply.status = status;
    reply.headers.push_back({"Content-Type", "application/octet-stream"});
    reply.body.resize(size);
    for (std::size_t i = 0; i < size; ++i)
        reply.body[i] = static_cast<char>('a' + i % 26);
    return reply;
}

Reply Reply::reset() {
    Reply reply;
    reply.kind = Kind::Reset;
    return reply;
}

Reply Reply::stall() {
    Reply reply;
    reply.kind = Kind::Stall;
    return reply;
}

Reply Reply::malformed() { return raw("NOT-HTTP \x01\x02 garbage\r\n\r\n"); }

Reply Reply::raw(std::string bytes) {
    Reply reply;
    reply.kind = Kind::Raw;
    reply.body = std::move(bytes);
    return reply;
}

Reply& Reply::with_header(std::string name, std::string value) & {
    headers.push_back({std::move(name), std::move(value)});
    return *this;
}

Reply&& Reply::with_header(std::string name, std::string value) && { return std::move(with_header(std::move(name), std::move(value))); }

Reply& Reply::after(std::chrono::milliseconds wait) & {
    delay = wait;
    return *this;
}

Reply&& Reply::after(std::chrono::milliseconds wait) && { return std::move(after(wait)); }

Reply& Reply::closing() & {
    close_connection = true;
    return *this;
}

Reply&& Reply::closing() && { return std::move(closing()); }

struct LoopbackHttpsServer::Impl {
    ssl::context tls;
    std::optional<asio::io_context> io;
    std::optional<tcp::acceptor> acceptor;
    std::uint16_t port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    Handler handler; // guarded by mutex
    std::vector<RecordedRequest> requests; // guarded by mutex
    std::size_t resets_on_accept = 0; // guarded by mutex
    std::size_t resets_after_request = 0; // guarded by mutex

    std::atomic<std::size_t> accepted{0};
    std::atomic<std::size_t> handshakes{0};
    std::atomic<std::size_t> open{0};

    explicit Impl(const ServerCertificate& certificate) : tls(certificate.make_server_context()) {
        io.emplace(1);
        acceptor.emplace(detail::listen_on(*io, {asio::ip::address_v4::loopback(), 0}));
        port = acceptor->local_endpoint().port();
        asio::co_spawn(*io, accept_loop(), asio::detached);
        thread = detail::run_server_thread(*io);
    }

    ~Impl() {
        io->stop();
        thread.join();
        // Frames of unfinished connections die with the io_context; they may
        // still touch the counters above, so it goes first.
        acceptor.reset();
        io.reset();
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [error, socket] = co_await acceptor->async_accept(nothrow);
            if (error == asio::error::operation_aborted || !acceptor->is_open())
                co_return;
            if (error)
                continue;
            const std::size_t id = ++accepted;
            bool reset = false;
            {
                std::lock_guard lock(mutex);
                reset = take_one(resets_on_accept);
            }
            if (reset) {
                detail::reset_connection(socket);
                continue;
            }
            asio::co_spawn(*io, session(std::move(socket), id), asio::detached);
        }
    }

    Reply answer(const RecordedRequest& request, const Handler& current) {
        if (!current)
            return Reply::text(404, "no handler");
        try {
            return current(request);
        } catch (const std::exception& error) {
            return Reply::text(500, std::string("handler threw: ") + error.what());
        } catch (...) {
            return Reply::text(500, "handler threw");
        }
    }

    // Sends close_notify, then waits briefly for the client's before the
    // socket closes with the frame.
    static asio::awaitable<void> close_gracefully(TlsStream& stream) {
        beast::get_lowest_layer(stream).expires_after(kShutdownTimeout);
        co_await stream.async_shutdown(nothrow);
    }

    asio::awaitable<void> session(tcp::socket socket, std::size_t id) {
        detail::OpenCount counted(open);
        TlsStream stream(std::move(socket), tls);
        auto& tcp_layer = beast::get_lowest_layer(stream);

        tcp_layer.expires_after(kHandshakeTimeout);
        if (auto [error] = co_await stream.async_handshake(ssl::stream_base::server, nothrow); error)
            co_return;
        ++handshakes;

        beast::flat_buffer buffer;
        for (;;) {
            // Keep-alive: an idle connection waits for its client as long as it likes.
            tcp_layer.expires_never();
            http::request_parser<http::string_body> parser;
            parser.body_limit(kBodyLimit);
            if (auto [error, bytes] = co_await http::async_read(stream, buffer, parser, nothrow); error)
                co_return;
            const auto& request = parser.get();

            RecordedRequest recorded = detail::record(request, id);
            Handler current;
            bool reset = false;
            {
                std::lock_guard lock(mutex);
                requests.push_back(recorded);
                reset = take_one(resets_after_request);
                current = handler;
            }
            if (reset) {
                detail::reset_connection(tcp_layer.socket());
                co_return;
            }

            const Reply reply = answer(recorded, current);
            if (reply.delay.count() > 0) {
                asio::steady_timer timer(stream.get_executor(), reply.delay);
                co_await timer.async_wait(nothrow);
            }

            switch (reply.kind) {
            case Reply::Kind::Reset:
                detail::reset_connection(tcp_layer.socket());
                co_return;
            case Reply::Kind::Stall: {
                // Read and discard, so the connection ends when the client gives up.
                std::array<char, 1024> sink;
                for (;;) {
                    if (auto [error, bytes] = co_await stream.async_read_some(asio::buffer(sink), nothrow); error)
                        co_return;
                }
            }
            case Reply::Kind::Raw:
                if (auto [error, bytes] = co_await asio::async_write(stream, asio::buffer(reply.body), nothrow); !error)
                    co_await close_gracefully(stream);
                co_return;
            case Reply::Kind::Respond:
                break;
            }

            http::response<http::string_body> response;
            response.version(request.version());
            response.result(reply.status);
            response.set(http::field::server, "zorvane-loopback");
            for (const auto& header : reply.headers)
                response.insert(header.name, header.value);
            response.body() = reply.body;
            response.keep_alive(request.keep_alive() && !reply.close_connection);
            response.prepare_payload();
            if (auto [error, bytes] = co_await http::async_write(stream, response, nothrow); error)
                co_return;
            if (!response.keep_alive()) {
                co_await close_gracefully(stream);
                co_return;
            }
        }
    }
};

LoopbackHttpsServer::LoopbackHttpsServer(const TestCertificateAuthority& ca)
    : LoopbackHttpsServer(ca.server_certificate()) {}

LoopbackHttpsServer::LoopbackHttpsServer(const ServerCertificate& certificate)
    : impl_(std::make_unique<Impl>(certificate)) {}

LoopbackHttpsServer::~LoopbackHttpsServer() = default;

std::uint16_t LoopbackHttpsServer::port() const noexcept { return impl_->port; }

std::string LoopbackHttpsServer::base_url() const { return "https://localhost:" + std::to_string(impl_->port); }

void LoopbackHttpsServer::set_handler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void LoopbackHttpsServer::reset_on_accept(std::size_t count) {
    std::lock_guard lock(impl_->mutex);
    impl_->resets_on_accept = count;
}

void LoopbackHttpsServer::reset_after_request(std::size_t count) {
    std::lock_guard lock(impl_->mutex);
    impl_->resets_after_request = count;
}

std::vector<RecordedRequest> LoopbackHttpsServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t LoopbackHttpsServer::request_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

std::size_t LoopbackHttpsServer::accepted_connections() const noexcept { return impl_->accepted; }

std::size_t LoopbackHttpsServer::tls_handshakes() const noexcept { return impl_->handshakes; }

std::size_t LoopbackHttpsServer::open_connections() const noexcept { return impl_->open; }

} // namespace vx_core::testing
