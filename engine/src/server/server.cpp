#include "zorvane/server/server.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include "auth.hpp"
#include "follower.hpp"
#include "following.hpp"
#include "openapi.hpp"
#include "registry.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/engine.hpp"

namespace zorvane::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace sync = vx_core::sync;
using asio::ip::tcp;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
constexpr std::string_view kJson = "application/json; charset=utf-8";
constexpr std::string_view kHtml = "text/html; charset=utf-8";
// A connection that sends nothing for this long is closed.
constexpr auto kIdleLimit = std::chrono::seconds(30);

constexpr std::string_view kLicense =
    "Zorvane Runtime Server\n"
    "Copyright (c) the zorvane authors. All rights reserved.\n"
    "This software is proprietary: it may be used only under the terms of a licence granted by its owner.\n";

// What every connection shares.
struct Routes {
    sync::broadcast::Sender<CopyTradeUpdate> copy_trade_update_tx;
    detail::SharedRegistry registry;
    strategy::live_strategy::LiveStrategyParams owner_params;
    std::string document;
    std::string documentation;
    std::size_t body_limit = 0;
};

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

Response answer(const Request& request, http::status status, std::string_view type, std::string body) {
    Response response(status, request.version());
    response.set(http::field::content_type, type);
    response.body() = std::move(body);
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

Response operation_answer(const Request& request, const detail::Answer& outcome) {
    const auto status = static_cast<http::status>(outcome.status);
    if (!outcome.error)
        return answer(request, status, kPlainText, outcome.text);
    return answer(request, status, kJson, boost::json::serialize(boost::json::object{{"message", outcome.text}}));
}

bool is_json(std::string_view type) {
    const auto end = type.find(';');
    auto media = type.substr(0, end);
    while (!media.empty() && media.back() == ' ')
        media.remove_suffix(1);
    constexpr std::string_view json = "application/json";
    if (media.size() != json.size())
        return false;
    for (std::size_t i = 0; i < json.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(media[i])) != json[i])
            return false;
    return true;
}

Task<Response> followers(const Request& request, const Routes& routes) {
    const auto method = request.method();
    if (method != http::verb::post && method != http::verb::delete_) {
        auto response = answer(request, http::status::method_not_allowed, kPlainText, "Method Not Allowed");
        response.set(http::field::allow, "POST, DELETE");
        co_return response;
    }
    // Authentication comes first: an unauthenticated body is never read.
    auto token = detail::bearer_token(request[http::field::authorization]);
    std::optional<detail::User> user;
    if (token)
        user = detail::bearer_checker(*token, std::chrono::system_clock::now());
    if (!user)
        co_return answer(request, http::status::unauthorized, kPlainText, "authorization error");

    if (method == http::verb::delete_)
        co_return operation_answer(request, co_await detail::delete_follower(routes.registry, std::move(*user)));

    if (!is_json(request[http::field::content_type]))
        co_return answer(request, http::status::unsupported_media_type, kPlainText,
                         "Unsupported Media Type: the request body must be application/json");
    auto parsed = detail::parse_create_follower_request(request.body());
    if (!parsed)
        co_return answer(request, http::status::bad_request, kPlainText,
                         fmt::format("Parse error: {}", parsed.error()));
    co_return operation_answer(request, co_await detail::create_follower(routes.copy_trade_update_tx, routes.registry,
                                                                         routes.owner_params, std::move(*user),
                                                                         std::move(*parsed)));
}

Task<Response> route(const Request& request, const Routes& routes) {
    std::string_view path = request.target();
    path = path.substr(0, path.find('?'));
    if (path == "/ping")
        co_return answer(request, http::status::ok, kPlainText, "PONG");
    if (path == "/specs")
        co_return answer(request, http::status::ok, kJson, routes.document);
    if (path == "/license")
        co_return answer(request, http::status::ok, kPlainText, std::string(kLicense));
    if (path == "/docs" || path == "/docs/") {
        if (request.method() != http::verb::get)
            co_return answer(request, http::status::method_not_allowed, kPlainText, "Method Not Allowed");
        co_return answer(request, http::status::ok, kHtml, routes.documentation);
    }
    if (path == "/followers")
        co_return co_await followers(request, routes);
    co_return answer(request, http::status::not_found, kPlainText, "Not Found");
}

// One connection: requests in turn until the peer closes, stays idle, or
// sends something that is not HTTP.
Task<void> session(tcp::socket socket, std::shared_ptr<const Routes> routes) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(routes->body_limit);
        parser.header_limit(16 * 1024);
        stream.expires_after(kIdleLimit);
        auto [read_error, read] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
        if (read_error == http::error::body_limit) {
            Request head = parser.release();
            head.keep_alive(false);
            auto response = answer(head, http::status::payload_too_large, kPlainText,
                                   fmt::format("Payload Too Large: at most {} bytes", routes->body_limit));
            (void)co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
            break;
        }
        if (read_error)
            break;
        Request request = parser.release();
        const auto started = std::chrono::steady_clock::now();
        auto response = co_await route(request, *routes);
        // The request line and status only: headers carry the bearer token.
        VX_DEBUG(kLogTarget, "{} {} -> {} in {} us", std::string_view(request.method_string()),
                 std::string_view(request.target()).substr(0, 256), response.result_int(),
                 std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                     .count());
        stream.expires_after(kIdleLimit);
        const bool keep = response.keep_alive();
        auto [write_error, written] = co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
        if (write_error || !keep)
            break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

Result<std::uint16_t> read_port(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > 65535)
        return fail(fmt::format("'{}' is not a port number", text));
    return static_cast<std::uint16_t>(value);
}

} // namespace

struct Server::State {
    ServerSettings settings;
    sync::broadcast::Receiver<strategy::strategy::StrategyRequest> strategy_req_rx;
    sync::broadcast::Sender<CopyTradeUpdate> copy_trade_update_tx;
    detail::SharedRegistry followers;
    strategy::live_strategy::LiveStrategyParams owner_params;
    tcp::acceptor acceptor;
};

Result<ServerSettings> ServerSettings::from_environment() {
    ServerSettings settings;
    const char* value = std::getenv("ZORVANE_COPY_TRADE_ADDRESS");
    if (value == nullptr || *value == '\0')
        return settings;
    const std::string_view text(value);
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return fail(fmt::format("ZORVANE_COPY_TRADE_ADDRESS must be host:port, not '{}'", text));
    auto host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    auto port = read_port(text.substr(colon + 1));
    if (!port)
        return fail(fmt::format("ZORVANE_COPY_TRADE_ADDRESS: {}", port.error()));
    boost::system::error_code error;
    (void)asio::ip::make_address(std::string(host), error);
    if (error)
        return fail(fmt::format("ZORVANE_COPY_TRADE_ADDRESS: '{}' is not an IP address", host));
    settings.host = std::string(host);
    settings.port = *port;
    return settings;
}

Server::Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() = default;

Result<std::unique_ptr<Server>> Server::bind(ServerSettings settings,
                                             sync::broadcast::Receiver<strategy::strategy::StrategyRequest> strategy_req_rx,
                                             strategy::live_strategy::LiveStrategyParams owner_params) {
    const auto executor = vx_core::runtime::executor();
    tcp::acceptor acceptor(executor);
    boost::system::error_code error;
    const tcp::endpoint endpoint(asio::ip::make_address(settings.host, error), settings.port);
    if (!error)
        (void)acceptor.open(endpoint.protocol(), error);
    if (!error)
        (void)acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        (void)acceptor.bind(endpoint, error);
    if (!error)
        (void)acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        return fail(fmt::format("The copy-trade server cannot listen on {}:{}: {}", settings.host, settings.port,
                                error.message()));
    auto [tx, rx] = sync::broadcast::channel<CopyTradeUpdate>(kCopyTradeChannelCapacity);
    (void)rx; // receivers come only from subscribe_copy_trade_update
    auto state = std::make_shared<State>(State{std::move(settings), std::move(strategy_req_rx), std::move(tx),
                                               std::make_shared<detail::Registry>(executor), std::move(owner_params),
                                               std::move(acceptor)});
    return std::unique_ptr<Server>(new Server(std::move(state)));
}

sync::broadcast::Receiver<CopyTradeUpdate> Server::subscribe_copy_trade_update() const {
    return state_->copy_trade_update_tx.subscribe();
}

std::string Server::local_address() const {
    boost::system::error_code error;
    const auto endpoint = state_->acceptor.local_endpoint(error);
    if (error)
        return fmt::format("{}:{}", state_->settings.host, state_->settings.port);
    return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

Task<Result<void>> Server::start_server() {
    const auto document = detail::openapi_document(state_->settings.host);
    auto routes = std::make_shared<const Routes>(Routes{state_->copy_trade_update_tx, state_->followers,
                                                        state_->owner_params, document,
                                                        detail::documentation_page(document),
                                                        state_->settings.body_limit});
    detail::warn_if_no_audience();
    VX_INFO(kLogTarget, "Copy-trade server listening on {}", local_address());
    for (;;) {
        auto [error, socket] = co_await state_->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        if (error == asio::error::operation_aborted)
            co_return fail("Zorvane Internal Server stopped unexpectedly");
        if (error) {
            // Out of descriptors and the like: the listener stays, and tries
            // again a little later rather than spin.
            VX_WARN(kLogTarget, "Failed to accept a connection: {}", error.message());
            asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(100));
            (void)co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        asio::co_spawn(asio::make_strand(vx_core::runtime::executor()), session(std::move(socket), routes),
                       asio::detached);
    }
}

Task<Result<void>> Server::start_following() {
    co_return co_await detail::following_loop(state_->strategy_req_rx.resubscribe(), state_->followers);
}

Task<void> server_task(std::unique_ptr<Server> server, sync::OneshotReceiver<std::monostate> shutdown) {
    auto stopped = [&]() -> Task<void> { (void)co_await shutdown.recv(); };
    auto outcome = co_await (stopped() || server->start_server() || server->start_following());
    const auto text = [](const Result<void>& result) {
        return result ? std::string("Ok(())") : fmt::format("Err({})", result.error());
    };
    switch (outcome.index()) {
    case 0:
        VX_INFO(kLogTarget, "Shutting down server...");
        break;
    case 1:
        VX_INFO(kLogTarget, "Server had been stopped: {}", text(std::get<1>(outcome)));
        break;
    default:
        VX_INFO(kLogTarget, "Following thread had been stopped: {}", text(std::get<2>(outcome)));
        break;
    }
}

} // namespace zorvane::server
