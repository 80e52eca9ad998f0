#include "zorvane/server/server.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>

#include <sys/resource.h>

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
#include "connections.hpp"
#include "follower.hpp"
#include "following.hpp"
#include "log_text.hpp"
#include "openapi.hpp"
#include "registry.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/log/rate_limited.hpp"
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
constexpr std::size_t kHeaderLimit = 16 * 1024;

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

// Every error is {"message": ...}, as the OpenAPI document says.
Response error_answer(const Request& request, http::status status, std::string_view message) {
    return answer(request, status, kJson, boost::json::serialize(boost::json::object{{"message", message}}));
}

Response operation_answer(const Request& request, const detail::Answer& outcome) {
    const auto status = static_cast<http::status>(outcome.status);
    if (!outcome.error)
        return answer(request, status, kPlainText, outcome.text);
    return error_answer(request, status, outcome.text);
}

Response method_not_allowed(const Request& request, std::string_view allowed) {
    auto response = error_answer(request, http::status::method_not_allowed,
                                 fmt::format("Method Not Allowed: {} serves {}", std::string_view(request.target()).substr(
                                                                                     0, request.target().find('?')),
                                             allowed));
    response.set(http::field::allow, allowed);
    return response;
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
    if (method != http::verb::post && method != http::verb::delete_)
        co_return method_not_allowed(request, "POST, DELETE");
    // Authentication comes first: an unauthenticated body is never read.
    auto token = detail::bearer_token(request[http::field::authorization]);
    std::optional<detail::User> user;
    if (token)
        user = detail::bearer_checker(*token, std::chrono::system_clock::now());
    if (!user)
        co_return error_answer(request, http::status::unauthorized, "authorization error");

    if (method == http::verb::delete_)
        co_return operation_answer(request, co_await detail::delete_follower(routes.registry, std::move(*user)));

    if (!is_json(request[http::field::content_type]))
        co_return error_answer(request, http::status::unsupported_media_type,
                               "Unsupported Media Type: the request body must be application/json");
    auto parsed = detail::parse_create_follower_request(request.body());
    if (!parsed)
        co_return error_answer(request, http::status::bad_request, fmt::format("Parse error: {}", parsed.error()));
    // Followers replay the leader's requests as they are: another pair would
    // get the leader's quantities in a market they were never meant for.
    if (parsed->parameters.symbol != routes.owner_params.symbol)
        co_return error_answer(request, http::status::bad_request,
                               fmt::format("The follower's symbol {} is not the leader's {}",
                                           to_string(parsed->parameters.symbol), to_string(routes.owner_params.symbol)));
    co_return operation_answer(request, co_await detail::create_follower(routes.copy_trade_update_tx, routes.registry,
                                                                         routes.owner_params, std::move(*user),
                                                                         std::move(*parsed)));
}

// A HEAD answer carries the length of the body it leaves out.
Response without_body(Response response) {
    const auto length = response.body().size();
    response.body().clear();
    response.content_length(length);
    return response;
}

Task<Response> route(const Request& request, const Routes& routes) {
    std::string_view path = request.target();
    path = path.substr(0, path.find('?'));
    const auto method = request.method();
    if (path == "/ping") {
        // A liveness probe answers whatever it is asked, except the methods
        // that would have it echo or tunnel.
        if (method == http::verb::trace || method == http::verb::connect)
            co_return method_not_allowed(request, "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
        co_return answer(request, http::status::ok, kPlainText, "PONG");
    }
    if (path == "/specs" || path == "/license" || path == "/docs" || path == "/docs/") {
        if (method != http::verb::get)
            co_return method_not_allowed(request, "GET");
        if (path == "/specs")
            co_return answer(request, http::status::ok, kJson, routes.document);
        if (path == "/license")
            co_return answer(request, http::status::ok, kPlainText, std::string(kLicense));
        co_return answer(request, http::status::ok, kHtml, routes.documentation);
    }
    if (path == "/followers")
        co_return co_await followers(request, routes);
    co_return error_answer(request, http::status::not_found, "Not Found");
}

// Where a session's stream is, for the close that sheds it; touched on the
// session's strand only.
struct StreamSlot {
    beast::tcp_stream* stream = nullptr;
};

// One connection: requests in turn until the peer closes, stays idle, sends
// something that is not HTTP, or its place goes to a newer connection.
Task<void> session(tcp::socket socket, std::shared_ptr<const Routes> routes,
                   std::shared_ptr<detail::Connections> connections, detail::Connections::SlotPtr slot,
                   std::shared_ptr<StreamSlot> place) {
    beast::tcp_stream stream(std::move(socket));
    place->stream = &stream;
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(routes->body_limit);
        parser.header_limit(kHeaderLimit);
        stream.expires_after(kIdleLimit);
        // Waiting with nothing of a request read yet: the first to go when
        // the server is full.
        if (buffer.size() == 0 && !connections->set_idle(slot, true))
            break;
        auto [read_error, read] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
        if (!connections->set_idle(slot, false))
            break;
        if (read_error == http::error::body_limit || read_error == http::error::header_limit) {
            const bool body = read_error == http::error::body_limit;
            Request head = body ? parser.release() : Request(http::verb::get, "/", 11);
            head.keep_alive(false);
            auto response =
                body ? error_answer(head, http::status::payload_too_large,
                                    fmt::format("Payload Too Large: at most {} bytes", routes->body_limit))
                     : error_answer(head, http::status::request_header_fields_too_large,
                                    fmt::format("Request Header Fields Too Large: at most {} bytes", kHeaderLimit));
            (void)co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
            break;
        }
        if (read_error)
            break;
        Request request = parser.release();
        const auto started = std::chrono::steady_clock::now();
        auto response = co_await route(request, *routes);
        if (request.method() == http::verb::head)
            response = without_body(std::move(response));
        // The method and path only: headers carry the bearer token, and so
        // may the query.
        if (vx_core::log::enabled(vx_core::log::Level::Debug, kLogTarget)) {
            const std::string_view target = request.target();
            VX_DEBUG(kLogTarget, "{} {} -> {} in {} us", detail::log_text(request.method_string(), 16),
                     detail::log_text(target.substr(0, target.find('?'))), response.result_int(),
                     std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                         .count());
        }
        stream.expires_after(kIdleLimit);
        const bool keep = response.keep_alive();
        auto [write_error, written] = co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
        if (write_error || !keep)
            break;
    }
    place->stream = nullptr;
    connections->leave(slot);
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// Turned away when the server is full: a short answer if the socket takes it
// at once, then closed.
void turn_away(tcp::socket socket) {
    static const std::string reply = [] {
        const std::string body = R"({"message":"Service Unavailable: too many open connections"})";
        return fmt::format("HTTP/1.1 503 Service Unavailable\r\nContent-Type: {}\r\nContent-Length: {}\r\n"
                           "Connection: close\r\n\r\n{}",
                           kJson, body.size(), body);
    }();
    beast::error_code ignored;
    socket.non_blocking(true, ignored);
    if (!ignored)
        (void)socket.write_some(asio::buffer(reply), ignored);
    socket.close(ignored);
}

// The most connections open at once: the setting, and never more
// than half the process's descriptors, which the engine's exchange
// connections need too.
std::size_t connection_limit(std::size_t wanted) {
    std::size_t limit = wanted;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        limit = std::min<std::size_t>(limit, static_cast<std::size_t>(files.rlim_cur / 2));
    return std::max<std::size_t>(limit, 1);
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
    if (const char* limit = std::getenv("ZORVANE_COPY_TRADE_MAX_CONNECTIONS"); limit != nullptr && *limit != '\0') {
        const std::string_view text(limit);
        std::size_t count = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
        if (error != std::errc() || end != text.data() + text.size() || count == 0)
            return fail(fmt::format("ZORVANE_COPY_TRADE_MAX_CONNECTIONS must be a whole number above 0, not '{}'",
                                    detail::log_text(text, 64)));
        settings.max_connections = count;
    }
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

std::string Server::base_url() const {
    boost::system::error_code error;
    auto endpoint = state_->acceptor.local_endpoint(error);
    if (error)
        endpoint = tcp::endpoint(asio::ip::make_address(state_->settings.host, error), state_->settings.port);
    const auto host = endpoint.address().to_string();
    return endpoint.address().is_v6() ? fmt::format("http://[{}]:{}", host, endpoint.port())
                                      : fmt::format("http://{}:{}", host, endpoint.port());
}

Task<Result<void>> Server::start_server() {
    const auto document = detail::openapi_document(base_url());
    auto routes = std::make_shared<const Routes>(Routes{state_->copy_trade_update_tx, state_->followers,
                                                        state_->owner_params, document,
                                                        detail::documentation_page(document),
                                                        state_->settings.body_limit});
    detail::load_public_key();
    detail::warn_if_no_audience();
    auto connections = std::make_shared<detail::Connections>(connection_limit(state_->settings.max_connections));
    VX_INFO(kLogTarget, "Copy-trade server listening on {} (at most {} connections)", local_address(),
            connections->limit());
    // Out of descriptors, accepting fails again and again.
    vx_core::log::RateLimited accept_failed(vx_core::log::Level::Warn, kLogTarget);
    vx_core::log::RateLimited turned_away(vx_core::log::Level::Warn, kLogTarget);
    for (;;) {
        auto [error, socket] = co_await state_->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        if (error == asio::error::operation_aborted)
            co_return fail("Zorvane Internal Server stopped unexpectedly");
        if (error) {
            // The listener stays, and tries again a little later rather than
            // spin.
            accept_failed.log([&] { return fmt::format("Failed to accept a connection: {}", error.message()); });
            asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(100));
            (void)co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        auto strand = asio::make_strand(vx_core::runtime::executor());
        auto place = std::make_shared<StreamSlot>();
        // A session that has not begun yet learns of it from its slot.
        auto slot = connections->admit([strand, place] {
            asio::post(strand, [place] {
                if (place->stream != nullptr) {
                    beast::error_code ignored;
                    place->stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
                    place->stream->socket().close(ignored);
                }
            });
        });
        if (!slot) {
            turned_away.log([&] {
                return fmt::format("Turned a connection away: {} are open, each in the middle of a request",
                                   connections->limit());
            });
            turn_away(std::move(socket));
            continue;
        }
        asio::co_spawn(strand, session(std::move(socket), routes, connections, std::move(slot), std::move(place)),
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
