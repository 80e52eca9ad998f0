// The engine's one Beast translation unit: a plain WebSocket connection
// behind the stream client's Connection interface.

#include "zorvane/runtime/feed/plain_ws_connector.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "vx_core/client/host_override.hpp"
#include "vx_core/client/uri.hpp"

namespace zorvane::runtime::feed {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace detail = vx_core::client::ws::detail;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using vx_core::client::ws::models::Frame;

constexpr auto nothrow = asio::as_tuple(asio::use_awaitable);
constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kHandshakeTimeout{10};

detail::IoError io_error(const error_code& code) {
    static const auto& websocket_category = websocket::make_error_code(websocket::error::closed).category();
    const bool protocol = code.category() == websocket_category && code != websocket::error::closed;
    return detail::IoError{code, !protocol};
}

class PlainConnection final : public detail::Connection {
public:
    explicit PlainConnection(const asio::any_io_executor& executor) : ws_(executor) {
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            const std::string_view data(payload.data(), payload.size());
            observe_control(kind == websocket::frame_type::ping ? Frame::ping(data) : Frame::pong(data));
        });
    }

    asio::awaitable<std::expected<void, detail::IoError>> open(std::string host, std::string port,
                                                               std::string target) {
        tcp::resolver resolver(ws_.get_executor());
        auto [resolve_error, endpoints] = co_await resolver.async_resolve(host, port, nothrow);
        if (resolve_error)
            co_return std::unexpected(io_error(resolve_error));
        auto& socket = beast::get_lowest_layer(ws_);
        socket.expires_after(kConnectTimeout);
        auto [connect_error, endpoint] = co_await socket.async_connect(endpoints, nothrow);
        if (connect_error)
            co_return std::unexpected(io_error(connect_error));
        error_code ignored;
        socket.socket().set_option(tcp::no_delay(true), ignored);
        socket.socket().set_option(asio::socket_base::keep_alive(true), ignored);
        socket.expires_never();

        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = kHandshakeTimeout;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& request) { request.set(beast::http::field::user_agent, "zorvane"); }));
        auto [handshake_error] = co_await ws_.async_handshake(host + ":" + port, target, nothrow);
        if (handshake_error)
            co_return std::unexpected(io_error(handshake_error));
        co_return std::expected<void, detail::IoError>();
    }

    asio::awaitable<std::expected<Frame, detail::IoError>> read() override {
        buffer_.clear();
        auto [error, size] = co_await ws_.async_read(buffer_, nothrow);
        if (error == websocket::error::closed) {
            peer_closed_ = true;
            const auto& reason = ws_.reason();
            if (reason.code == websocket::close_code::none)
                co_return Frame::close();
            co_return Frame::close(static_cast<std::uint16_t>(reason.code),
                                   std::string_view(reason.reason.data(), reason.reason.size()));
        }
        if (error)
            co_return std::unexpected(io_error(error));
        const std::string_view data(static_cast<const char*>(buffer_.data().data()), size);
        co_return ws_.got_text() ? Frame::text(data) : Frame::binary(data);
    }

    // The feed sends nothing but the closing handshake; text frames are
    // supported for completeness, control frames by the library itself.
    asio::awaitable<std::expected<void, detail::IoError>> write(Frame frame) override {
        if (frame.is_close())
            co_return co_await close();
        if (!frame.is_text() && !frame.is_binary())
            co_return std::expected<void, detail::IoError>();
        ws_.text(frame.is_text());
        const std::string_view payload = frame.payload();
        auto [error, written] = co_await ws_.async_write(asio::buffer(payload.data(), payload.size()), nothrow);
        std::ignore = written;
        if (error)
            co_return std::unexpected(io_error(error));
        co_return std::expected<void, detail::IoError>();
    }

    asio::awaitable<std::expected<void, detail::IoError>> close() override {
        if (peer_closed_ || !ws_.is_open())
            co_return std::expected<void, detail::IoError>();
        auto [error] = co_await ws_.async_close(websocket::close_code::normal, nothrow);
        if (error && error != websocket::error::closed)
            co_return std::unexpected(io_error(error));
        co_return std::expected<void, detail::IoError>();
    }

    void abort() noexcept override {
        error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    bool peer_closed_ = false;
};

class PlainConnector final : public detail::Connector {
public:
    asio::awaitable<std::expected<std::unique_ptr<detail::Connection>, detail::IoError>> connect(
        const std::string& url, asio::any_io_executor executor) override {
        auto uri = vx_core::client::Uri::parse(url);
        if (!uri || uri->scheme() != "ws")
            co_return std::unexpected(detail::IoError{asio::error::invalid_argument, true});
        std::string host(uri->host());
        // The parser's default port is the https one.
        const std::string_view authority = uri->authority();
        const bool explicit_port = !authority.ends_with(']') && authority.rfind(':') != std::string_view::npos &&
                                   authority.find(':') == authority.rfind(':');
        std::string port = explicit_port ? std::to_string(uri->port()) : std::string("80");
        const std::string replacement = vx_core::client::host_override(host);
        if (replacement != host) {
            const auto colon = replacement.rfind(':');
            if (colon != std::string::npos && replacement.find(':') == colon) {
                host = replacement.substr(0, colon);
                port = replacement.substr(colon + 1);
            } else {
                host = replacement;
            }
        }
        auto connection = std::make_unique<PlainConnection>(executor);
        auto opened = co_await connection->open(host, port, std::string(uri->path_and_query()));
        if (!opened)
            co_return std::unexpected(opened.error());
        co_return std::unique_ptr<detail::Connection>(std::move(connection));
    }
};

} // namespace

std::shared_ptr<detail::Connector> make_plain_ws_connector() { return std::make_shared<PlainConnector>(); }

} // namespace zorvane::runtime::feed
