#pragma once

// Pieces both loopback servers share. Included only by their .cpp files.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/message.hpp>

#include "vx_core/runtime/nothrow.hpp"
#include "vx_core/testing/recorded_request.hpp"

namespace vx_core::testing::detail {

// Results come back as values: a server coroutine must never throw into the
// server thread.
using vx_core::runtime::nothrow;

// How long a client may take over its TLS (and WebSocket) handshake.
inline constexpr std::chrono::seconds kHandshakeTimeout{5};

template <class Body>
RecordedRequest record(const boost::beast::http::request<Body>& request, std::size_t connection_id) {
    RecordedRequest recorded;
    recorded.connection_id = connection_id;
    recorded.method = std::string(request.method_string());
    recorded.target = std::string(request.target());
    for (const auto& field : request)
        recorded.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    recorded.body = request.body();
    return recorded;
}

// RST instead of FIN: the client sees "connection reset by peer".
inline void reset_connection(boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code ignored;
    socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
}

inline boost::asio::ip::tcp::acceptor listen_on(boost::asio::io_context& io, boost::asio::ip::tcp::endpoint endpoint) {
    boost::asio::ip::tcp::acceptor acceptor(io);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(boost::asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    return acceptor;
}

// Runs io until it is stopped, also while nothing is pending (listener
// closed, no connections); a stray exception must not end the server.
inline std::thread run_server_thread(boost::asio::io_context& io) {
    return std::thread([&io] {
        const auto work = boost::asio::make_work_guard(io);
        for (;;) {
            try {
                io.run();
                return;
            } catch (...) {
            }
        }
    });
}

// Counts a connection as open for the lifetime of its coroutine frame.
class OpenCount {
public:
    explicit OpenCount(std::atomic<std::size_t>& count) noexcept : count_(count) { ++count_; }
    ~OpenCount() { --count_; }
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;

private:
    std::atomic<std::size_t>& count_;
};

} // namespace vx_core::testing::detail
