#include "vx_core/testing/loopback_wss_server.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <ostream>
#include <thread>
#include <tuple>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "detail/server_support.hpp"

namespace vx_core::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using WsStream = websocket::stream<ssl::stream<beast::tcp_stream>>;
using detail::kHandshakeTimeout;
using detail::nothrow;

constexpr std::size_t kMessageLimit = 64u << 20;

// One accepted WebSocket. Touched only on the server thread, except through
// the shared_ptr the registry hands to post().
struct Connection {
    struct Outgoing {
        WsFrame frame;
        bool drop = false;
    };

    std::size_t id;
    WsStream ws;
    asio::steady_timer wake; // cancelled whenever outbox gains an item or reading ends
    std::deque<Outgoing> outbox;
    bool reading_done = false;
    bool writer_done = false;
    bool close_recorded = false; // the client's close frame is in the record

    Connection(tcp::socket socket, ssl::context& tls, std::size_t connection_id)
        : id(connection_id), ws(std::move(socket), tls), wake(ws.get_executor()) {}

    void enqueue(Outgoing item) {
        outbox.push_back(std::move(item));
        wake.cancel();
    }

    void drop_now() {
        boost::system::error_code ignored;
        auto& socket = beast::get_lowest_layer(ws).socket();
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }
};

// Control frame payloads are capped by the protocol; longer test input is cut.
template <class StaticString>
StaticString clamped(const std::string& text) {
    return StaticString(text.data(), std::min(text.size(), StaticString::static_capacity));
}

} // namespace

WsFrame WsFrame::text(std::string payload) { return {Kind::Text, std::move(payload), 0}; }
WsFrame WsFrame::binary(std::string payload) { return {Kind::Binary, std::move(payload), 0}; }
WsFrame WsFrame::ping(std::string payload) { return {Kind::Ping, std::move(payload), 0}; }
WsFrame WsFrame::pong(std::string payload) { return {Kind::Pong, std::move(payload), 0}; }
WsFrame WsFrame::close(std::uint16_t code, std::string reason) { return {Kind::Close, std::move(reason), code}; }

void PrintTo(const WsFrame& frame, std::ostream* out) {
    static constexpr const char* kNames[] = {"text", "binary", "ping", "pong", "close"};
    *out << kNames[static_cast<int>(frame.kind)];
    if (frame.kind == WsFrame::Kind::Close)
        *out << ' ' << frame.close_code;
    *out << " \"" << frame.payload << '"';
}

LoopbackWssServer::MessageHandler LoopbackWssServer::echo() {
    return [](std::size_t, const WsFrame& message) { return std::vector<WsFrame>{message}; };
}

struct LoopbackWssServer::Impl {
    ssl::context tls;
    std::optional<asio::io_context> io;
    std::optional<tcp::acceptor> acceptor;
    tcp::endpoint endpoint;
    std::thread thread;

    mutable std::mutex mutex;
    AcceptHook accept_hook; // guarded by mutex
    std::string rejection_body = "upgrade rejected"; // guarded by mutex
    MessageHandler message_handler; // guarded by mutex
    std::map<std::size_t, std::shared_ptr<Connection>> open; // guarded by mutex
    std::map<std::size_t, std::vector<WsFrame>> received; // guarded by mutex
    std::vector<RecordedRequest> upgrades; // guarded by mutex

    std::atomic<std::size_t> accepted{0};
    std::atomic<std::size_t> handshakes{0};
    std::atomic<bool> listening{true};

    explicit Impl(const ServerCertificate& certificate) : tls(certificate.make_server_context()) {
        io.emplace(1);
        acceptor.emplace(detail::listen_on(*io, {asio::ip::address_v4::loopback(), 0}));
        endpoint = acceptor->local_endpoint();
        asio::co_spawn(*io, accept_loop(), asio::detached);
        thread = detail::run_server_thread(*io);
    }

    ~Impl() {
        io->stop();
        thread.join();
        {
            std::lock_guard lock(mutex);
            open.clear();
        }
        acceptor.reset();
        io.reset();
    }

    // Runs f on the server thread and waits for it, so the caller sees its
    // effect when this returns.
    template <class F>
    auto on_server_thread(F f) -> decltype(f()) {
        if (io->get_executor().running_in_this_thread())
            return f();
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        asio::post(*io, std::move(task));
        return result.get();
    }

    void record(std::size_t id, WsFrame frame) {
        std::lock_guard lock(mutex);
        received[id].push_back(std::move(frame));
    }

    std::shared_ptr<Connection> find(std::size_t id) const {
        std::lock_guard lock(mutex);
        const auto found = open.find(id);
        return found == open.end() ? nullptr : found->second;
    }

    bool post_to(std::shared_ptr<Connection> connection, Connection::Outgoing item) {
        if (!connection)
            return false;
        asio::post(*io, [connection, item = std::move(item)]() mutable {
            if (connection->writer_done) {
                // Nothing more can be written; a drop still has to happen.
                if (item.drop)
                    connection->drop_now();
                return;
            }
            connection->enqueue(std::move(item));
        });
        return true;
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [error, socket] = co_await acceptor->async_accept(nothrow);
            if (error == asio::error::operation_aborted || !acceptor->is_open())
                co_return;
            if (error)
                continue;
            asio::co_spawn(*io, session(std::move(socket), ++accepted), asio::detached);
        }
    }

    std::optional<unsigned> verdict(const RecordedRequest& upgrade, const AcceptHook& hook) {
        if (!hook)
            return std::nullopt;
        try {
            return hook(upgrade);
        } catch (...) {
            return 500;
        }
    }

    std::vector<WsFrame> replies(std::size_t id, const WsFrame& message, const MessageHandler& handler) {
        if (!handler)
            return {};
        try {
            return handler(id, message);
        } catch (...) {
            return {WsFrame::close(1011, "handler threw")};
        }
    }

    asio::awaitable<void> session(tcp::socket socket, std::size_t id) {
        auto connection = std::make_shared<Connection>(std::move(socket), tls, id);
        auto& ws = connection->ws;
        auto& tcp_layer = beast::get_lowest_layer(ws);

        tcp_layer.expires_after(kHandshakeTimeout);
        if (auto [error] = co_await ws.next_layer().async_handshake(ssl::stream_base::server, nothrow); error)
            co_return;

        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        if (auto [error, bytes] = co_await http::async_read(ws.next_layer(), buffer, request, nothrow); error)
            co_return;

        const RecordedRequest upgrade = detail::record(request, id);
        AcceptHook hook;
        std::string refusal_body;
        {
            std::lock_guard lock(mutex);
            upgrades.push_back(upgrade);
            hook = accept_hook;
            refusal_body = rejection_body;
        }
        const std::optional<unsigned> rejected = websocket::is_upgrade(request) ? verdict(upgrade, hook) : 400;
        if (rejected) {
            http::response<http::string_body> response;
            response.version(request.version());
            response.result(*rejected);
            response.set(http::field::server, "zorvane-loopback");
            response.keep_alive(false);
            response.body() = std::move(refusal_body);
            response.prepare_payload();
            if (auto [error, bytes] = co_await http::async_write(ws.next_layer(), response, nothrow); !error) {
                tcp_layer.expires_after(std::chrono::seconds(1));
                co_await ws.next_layer().async_shutdown(nothrow);
            }
            co_return;
        }

        // From here the websocket stream keeps its own time; the TCP layer's
        // timer would fight it.
        tcp_layer.expires_never();
        ws.set_option(websocket::stream_base::timeout{kHandshakeTimeout, websocket::stream_base::none(), false});
        ws.read_message_max(kMessageLimit);
        ws.control_callback([this, raw = connection.get()](websocket::frame_type kind, beast::string_view payload) {
            const std::string text(payload);
            switch (kind) {
            case websocket::frame_type::ping:
                record(raw->id, WsFrame::ping(text));
                break;
            case websocket::frame_type::pong:
                record(raw->id, WsFrame::pong(text));
                break;
            case websocket::frame_type::close:
                record(raw->id, WsFrame::close(raw->ws.reason().code, text));
                raw->close_recorded = true;
                break;
            }
        });
        // Registered before the 101 goes out: once the client sees it, the
        // test can address the connection (frames wait for the writer).
        ++handshakes;
        {
            std::lock_guard lock(mutex);
            open.emplace(id, connection);
        }
        if (auto [error] = co_await ws.async_accept(request, nothrow); error) {
            std::lock_guard lock(mutex);
            open.erase(id);
            co_return;
        }
        asio::co_spawn(*io, writer(connection), asio::detached);

        for (;;) {
            beast::flat_buffer message;
            if (auto [error, bytes] = co_await ws.async_read(message, nothrow); error)
                break;
            WsFrame frame = ws.got_text() ? WsFrame::text(beast::buffers_to_string(message.data()))
                                          : WsFrame::binary(beast::buffers_to_string(message.data()));
            MessageHandler handler;
            {
                std::lock_guard lock(mutex);
                received[id].push_back(frame);
                handler = message_handler;
            }
            for (auto& reply : replies(id, frame, handler))
                if (!connection->writer_done)
                    connection->enqueue({std::move(reply)});
        }

        {
            std::lock_guard lock(mutex);
            open.erase(id);
        }
        connection->reading_done = true;
        connection->wake.cancel();
    }

    // The only writer of a connection: frames go out one at a time, in the
    // order they were queued.
    asio::awaitable<void> writer(std::shared_ptr<Connection> connection) {
        auto& ws = connection->ws;
        for (;;) {
            if (connection->outbox.empty()) {
                if (connection->reading_done)
                    break;
                connection->wake.expires_at(asio::steady_timer::time_point::max());
                co_await connection->wake.async_wait(nothrow);
                continue;
            }
            Connection::Outgoing item = std::move(connection->outbox.front());
            connection->outbox.pop_front();
            if (item.drop) {
                connection->drop_now();
                break;
            }
            const WsFrame& frame = item.frame;
            boost::system::error_code error;
            switch (frame.kind) {
            case WsFrame::Kind::Text:
            case WsFrame::Kind::Binary: {
                ws.text(frame.kind == WsFrame::Kind::Text);
                std::tie(error, std::ignore) = co_await ws.async_write(asio::buffer(frame.payload), nothrow);
                break;
            }
            case WsFrame::Kind::Ping:
                std::tie(error) = co_await ws.async_ping(clamped<websocket::ping_data>(frame.payload), nothrow);
                break;
            case WsFrame::Kind::Pong:
                std::tie(error) = co_await ws.async_pong(clamped<websocket::ping_data>(frame.payload), nothrow);
                break;
            case WsFrame::Kind::Close: {
                websocket::close_reason reason(frame.close_code);
                reason.reason = clamped<websocket::reason_string>(frame.payload);
                auto [error_closing] = co_await ws.async_close(reason, nothrow);
                // The close operation reads the client's answer itself and
                // does not report it through the control callback.
                if (!error_closing && !connection->close_recorded) {
                    record(connection->id, WsFrame::close(ws.reason().code, std::string(ws.reason().reason.data(), ws.reason().reason.size())));
                    connection->close_recorded = true;
                }
                // Nothing may follow a close frame; the reader sees the
                // client's answer and ends the connection.
                connection->writer_done = true;
                for (auto& rest : connection->outbox)
                    if (rest.drop)
                        connection->drop_now();
                connection->outbox.clear();
                co_return;
            }
            }
            if (error)
                break;
        }
        connection->writer_done = true;
        connection->outbox.clear();
    }

    void stop_accepting() {
        on_server_thread([this] {
            boost::system::error_code ignored;
            acceptor->close(ignored);
            listening = false;
        });
    }

    bool resume_accepting() {
        return on_server_thread([this] {
            if (acceptor->is_open())
                return true;
            boost::system::error_code error;
            acceptor->open(endpoint.protocol(), error);
            if (!error)
                acceptor->set_option(asio::socket_base::reuse_address(true), error);
            if (!error)
                acceptor->bind(endpoint, error);
            if (!error)
                acceptor->listen(asio::socket_base::max_listen_connections, error);
            if (error) {
                boost::system::error_code ignored;
                acceptor->close(ignored);
                return false;
            }
            listening = true;
            asio::co_spawn(*io, accept_loop(), asio::detached);
            return true;
        });
    }
};

LoopbackWssServer::LoopbackWssServer(const TestCertificateAuthority& ca) : LoopbackWssServer(ca.server_certificate()) {}

LoopbackWssServer::LoopbackWssServer(const ServerCertificate& certificate)
    : impl_(std::make_unique<Impl>(certificate)) {}

LoopbackWssServer::~LoopbackWssServer() = default;

std::uint16_t LoopbackWssServer::port() const noexcept { return impl_->endpoint.port(); }

std::string LoopbackWssServer::base_url() const { return "wss://localhost:" + std::to_string(port()); }

void LoopbackWssServer::set_accept_hook(AcceptHook hook) {
    std::lock_guard lock(impl_->mutex);
    impl_->accept_hook = std::move(hook);
}

void LoopbackWssServer::set_rejection_body(std::string body) {
    std::lock_guard lock(impl_->mutex);
    impl_->rejection_body = std::move(body);
}

void LoopbackWssServer::set_message_handler(MessageHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->message_handler = std::move(handler);
}

bool LoopbackWssServer::send(std::size_t connection_id, WsFrame frame) {
    return impl_->post_to(impl_->find(connection_id), {std::move(frame)});
}

std::size_t LoopbackWssServer::broadcast(const WsFrame& frame) {
    std::vector<std::shared_ptr<Connection>> targets;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& [id, connection] : impl_->open)
            targets.push_back(connection);
    }
    for (auto& connection : targets)
        impl_->post_to(std::move(connection), {frame});
    return targets.size();
}

bool LoopbackWssServer::close(std::size_t connection_id, std::uint16_t code, std::string reason) {
    return send(connection_id, WsFrame::close(code, std::move(reason)));
}

bool LoopbackWssServer::ping(std::size_t connection_id, std::string payload) {
    return send(connection_id, WsFrame::ping(std::move(payload)));
}

bool LoopbackWssServer::drop(std::size_t connection_id) {
    return impl_->post_to(impl_->find(connection_id), {WsFrame{}, true});
}

std::size_t LoopbackWssServer::drop_all() {
    std::size_t dropped = 0;
    for (const std::size_t id : open_connection_ids())
        dropped += drop(id) ? 1 : 0;
    return dropped;
}

void LoopbackWssServer::stop_accepting() { impl_->stop_accepting(); }

bool LoopbackWssServer::resume_accepting() { return impl_->resume_accepting(); }

bool LoopbackWssServer::accepting() const noexcept { return impl_->listening; }

std::vector<std::size_t> LoopbackWssServer::open_connection_ids() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::size_t> ids;
    for (const auto& [id, connection] : impl_->open)
        ids.push_back(id);
    return ids;
}

std::size_t LoopbackWssServer::open_connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->open.size();
}

std::size_t LoopbackWssServer::accepted_connections() const noexcept { return impl_->accepted; }

std::size_t LoopbackWssServer::websocket_handshakes() const noexcept { return impl_->handshakes; }

std::vector<RecordedRequest> LoopbackWssServer::upgrade_requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->upgrades;
}

std::vector<WsFrame> LoopbackWssServer::received(std::size_t connection_id) const {
    std::lock_guard lock(impl_->mutex);
    const auto found = impl_->received.find(connection_id);
    return found == impl_->received.end() ? std::vector<WsFrame>{} : found->second;
}

} // namespace vx_core::testing
