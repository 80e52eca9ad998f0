// The HTTPS client of the REST client: Beast HTTP/1.1 over OpenSSL with a
// keep-alive pool per host. This and the WebSocket transport are the only
// places that include Beast.

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <fmt/format.h>

#include "transport.hpp"
#include "vx_core/client/host_override.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/latency_probe.hpp"
#include "vx_core/runtime/nothrow.hpp"
#include "vx_core/runtime/pool_allocator.hpp"
#include "vx_core/runtime/rehearsing.hpp"
#include "vx_core/sync/oneshot.hpp"

namespace vx_core::client::rest::common {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kTarget = "vx_core::client::rest::common";
constexpr auto kIdleTimeout = std::chrono::seconds(90);

ssl::context make_tls_context() {
    ssl::context context(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    context.set_options(ssl::context::default_workarounds | ssl::context::no_compression);
    context.set_verify_mode(ssl::verify_peer);
    boost::system::error_code error;
    // The system roots, plus whatever SSL_CERT_FILE / SSL_CERT_DIR name.
    context.set_default_verify_paths(error);
    if (error)
        VX_ERROR(kTarget, "unable to load the system root certificates: {}", error.message());
    return context;
}

} // namespace

struct Connection {
    Connection(const asio::any_io_executor& executor, ssl::context& tls) : stream(executor, tls) {}

    ssl::stream<tcp::socket> stream;
    beast::flat_buffer buffer;
};

class Client {
public:
    Client() : tls_(make_tls_context()) {}

    ssl::context& tls() noexcept { return tls_; }

    // The most recently used idle connection to `key` that still looks open;
    // stale ones are closed on the way.
    std::unique_ptr<Connection> take_idle(const std::string& key) {
        std::vector<std::unique_ptr<Connection>> stale;
        std::unique_ptr<Connection> found;
        {
            std::lock_guard lock(mutex_);
            const auto it = idle_.find(key);
            if (it == idle_.end())
                return nullptr;
            auto& list = it->second;
            const auto now = Clock::now();
            while (!list.empty()) {
                Idle entry = std::move(list.back());
                list.pop_back();
                if (now - entry.since < kIdleTimeout && still_open(*entry.connection)) {
                    found = std::move(entry.connection);
                    break;
                }
                stale.push_back(std::move(entry.connection));
            }
            if (list.empty())
                idle_.erase(it);
        }
        return found; // stale connections close here, outside the lock
    }

    void put_idle(const std::string& key, std::unique_ptr<Connection> connection) {
        std::vector<Idle> expired; // closed after the lock is released
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        // Every host's idle connections past their time go, not only this
        // host's: a host that is not asked again would keep them open.
        for (auto it = idle_.begin(); it != idle_.end();) {
            auto& list = it->second; // oldest first
            auto keep = list.begin();
            while (keep != list.end() && now - keep->since >= kIdleTimeout)
                ++keep;
            std::move(list.begin(), keep, std::back_inserter(expired));
            list.erase(list.begin(), keep);
            it = list.empty() ? idle_.erase(it) : std::next(it);
        }
        idle_[key].push_back(Idle{std::move(connection), now});
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Idle {
        std::unique_ptr<Connection> connection;
        Clock::time_point since;
    };

    // An idle HTTP/1.1 connection has nothing to read: readable means the
    // peer closed it (end of stream, reset, or a TLS close alert).
    static bool still_open(Connection& connection) {
        if (connection.buffer.size() != 0 || SSL_pending(connection.stream.native_handle()) != 0)
            return false;
        char byte;
        const auto fd = connection.stream.next_layer().native_handle();
        const auto got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    ssl::context tls_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::vector<Idle>> idle_;
};

std::shared_ptr<Client> create_client() { return std::make_shared<Client>(); }

std::string_view debug_string(const Client&) noexcept { return "Client"; }

} // namespace vx_core::client::rest::common

namespace vx_core::client::rest::detail {

namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using common::Connection;

using vx_core::runtime::nothrow;

// A message's header fields live as long as its request: from the lane's
// block lists, not malloc, one block per field.
using FieldsAllocator = vx_core::runtime::frame_pool::Allocator<char>;
using Fields = http::basic_fields<FieldsAllocator>;
using Message = http::request<http::span_body<const char>, Fields>;

std::string cause_of(const boost::system::error_code& error) {
    return fmt::format("{} [{}:{}]", error.message(), error.category().name(), error.value());
}

http::verb verb_of(common::HTTPMethod method) noexcept {
    switch (method) {
    case common::HTTPMethod::Get:
        return http::verb::get;
    case common::HTTPMethod::Post:
        return http::verb::post;
    case common::HTTPMethod::Put:
        return http::verb::put;
    case common::HTTPMethod::Delete:
        return http::verb::delete_;
    case common::HTTPMethod::Patch:
        return http::verb::patch;
    }
    return http::verb::get;
}

// The message of `request`; it views the request's target, headers and body.
Message make_message(const OutgoingRequest& request) {
    const Uri& uri = request.uri;
    const std::string_view target = uri.path_and_query();
    Message message(verb_of(request.method), beast::string_view(target.data(), target.size()), 11);
    const std::string_view authority = uri.authority();
    message.set(http::field::host, beast::string_view(authority.data(), authority.size()));
    for (const auto& header : request.headers)
        message.insert(header.name, header.value);
    if (request.body && !request.body->empty())
        message.body() = boost::span<const char>(request.body->data(), request.body->size());
    message.prepare_payload();
    return message;
}

using Resolved = std::pair<boost::system::error_code, tcp::resolver::results_type>;

// The system resolver cannot be interrupted once it runs. It runs in a task
// of its own, so that abandoning a request does not wait for a slow lookup.
asio::awaitable<Resolved> resolve(const asio::any_io_executor& executor, std::string host, std::string port) {
    auto [sender, receiver] = sync::oneshot<Resolved>();
    asio::co_spawn(
        executor,
        [sender = std::move(sender), host = std::move(host), port = std::move(port)]() mutable -> asio::awaitable<void> {
            tcp::resolver resolver(co_await asio::this_coro::executor);
            auto [error, results] = co_await resolver.async_resolve(host, port, nothrow);
            (void)sender.send(Resolved{error, std::move(results)});
        },
        asio::detached);
    auto [error, received] = co_await receiver.recv(nothrow);
    if (error)
        co_return Resolved{error, {}};
    if (!received)
        co_return Resolved{asio::error::operation_aborted, {}};
    co_return std::move(*received);
}

asio::awaitable<std::expected<std::unique_ptr<Connection>, TransportError>> connect(common::Client& client,
                                                                                    const Uri& uri) {
    const auto executor = co_await asio::this_coro::executor;
    const std::string host(uri.host());
    auto fail = [&](TransportError::Stage stage, std::string cause) {
        return std::unexpected(TransportError{stage, std::move(cause), std::string(uri.authority())});
    };

    auto [resolve_error, endpoints] = co_await resolve(executor, host, std::to_string(uri.port()));
    if (resolve_error)
        co_return fail(TransportError::Stage::Resolve, cause_of(resolve_error));

    auto connection = std::make_unique<Connection>(executor, client.tls());
    auto& socket = connection->stream.next_layer();
    auto [connect_error, endpoint] = co_await asio::async_connect(socket, endpoints, nothrow);
    if (connect_error)
        co_return fail(TransportError::Stage::Connect, cause_of(connect_error));
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);

    // SNI and host-name verification for names; an address literal is
    // checked against the certificate's IP entries and sends no SNI.
    SSL* ssl_handle = connection->stream.native_handle();
    boost::system::error_code not_an_address;
    (void)asio::ip::make_address(host, not_an_address);
    const bool is_address = !not_an_address;
    if (is_address) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_handle), host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_handle, host.c_str());
        SSL_set1_host(ssl_handle, host.c_str());
    }
    auto [handshake_error] = co_await connection->stream.async_handshake(ssl::stream_base::client, nothrow);
    if (handshake_error)
        co_return fail(TransportError::Stage::Handshake, cause_of(handshake_error));
    co_return connection;
}

} // namespace

asio::awaitable<std::expected<RawResponse, TransportError>> send(common::Client& client,
                                                                 const OutgoingRequest& request,
                                                                 std::size_t max_body_bytes) {
    const Uri& uri = request.uri;
    auto fail = [&](TransportError::Stage stage, std::string cause) {
        return std::unexpected(TransportError{stage, std::move(cause), std::string(uri.authority())});
    };
    if (vx_core::runtime::rehearsing()) {
        // The message made and laid out as a write would, then dropped: no
        // connection is taken and nothing leaves.
        auto message = make_message(request);
        http::serializer<true, http::span_body<const char>, Fields> serializer(message);
        boost::system::error_code ignored;
        while (!serializer.is_done() && !ignored)
            serializer.next(ignored, [&](boost::system::error_code&, const auto& buffers) {
                serializer.consume(asio::buffer_size(buffers));
            });
        co_return fail(TransportError::Stage::Refused, "a rehearsal is not sent");
    }
    if (uri.scheme() != "https")
        co_return fail(TransportError::Stage::Refused,
                       fmt::format("scheme \"{}\" refused: only https addresses are served", uri.scheme()));
    // The address was built without the broken override list, so it may be
    // the real venue's where a fake was meant.
    if (auto fault = client::host_overrides_fault())
        co_return fail(TransportError::Stage::Refused, std::move(*fault));

    const std::string key = fmt::format("{}:{}", uri.host(), uri.port());
    vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::TakeConnection);
    std::unique_ptr<Connection> connection = client.take_idle(key);
    vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::ConnectionTaken);
    if (!connection) {
        auto connected = co_await connect(client, uri);
        if (!connected)
            co_return std::unexpected(std::move(connected.error()));
        connection = std::move(*connected);
    }

    auto message = make_message(request);
    vx_core::runtime::latency_probe::request_written();
    auto [write_error, written] = co_await http::async_write(connection->stream, message, nothrow);
    if (write_error)
        co_return fail(TransportError::Stage::Write, cause_of(write_error));

    http::response_parser<http::string_body, FieldsAllocator> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(max_body_bytes);
    auto [head_error, head_bytes] = co_await http::async_read_header(connection->stream, connection->buffer, parser,
                                                                     nothrow);
    // A declared length over the limit is refused with the head: a reply
    // came, so it is a body failure and not sent again.
    if (head_error == http::error::body_limit)
        co_return fail(TransportError::Stage::ReadBody,
                       fmt::format("body larger than {} bytes: {}", max_body_bytes, cause_of(head_error)));
    if (head_error)
        co_return fail(TransportError::Stage::ReadHead, cause_of(head_error));
    auto [body_error, body_bytes] = co_await http::async_read(connection->stream, connection->buffer, parser,
                                                              nothrow);
    if (body_error == http::error::body_limit)
        co_return fail(TransportError::Stage::ReadBody,
                       fmt::format("body larger than {} bytes: {}", max_body_bytes, cause_of(body_error)));
    if (body_error)
        co_return fail(TransportError::Stage::ReadBody, cause_of(body_error));

    auto& reply = parser.get();
    RawResponse response;
    response.status = static_cast<std::uint16_t>(reply.result_int());
    for (const auto& field : reply)
        response.headers.append(std::string_view(field.name_string().data(), field.name_string().size()),
                                std::string_view(field.value().data(), field.value().size()));
    response.body = std::move(reply.body());
    if (reply.keep_alive() && !parser.need_eof())
        client.put_idle(key, std::move(connection));
    co_return response;
}

} // namespace vx_core::client::rest::detail
