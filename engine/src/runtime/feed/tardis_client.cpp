/*
 * Opens a websocket subscription to Tardis Machine and turns its frames into typed messages or
 * errors. The client refuses an empty option list, builds the address, connects through its
 * connector and hands the connection to a stream, which the caller reads with repeated next()
 * calls until one yields nullopt. The flag ended_ ties the stream's methods together: once it is
 * set, next() starts no further read.
 */
#include "zorvane/runtime/feed/tardis_client.hpp"

#include <utility>

#include <boost/asio/this_coro.hpp>
#include <boost/beast/websocket/error.hpp>
#include <fmt/format.h>

#include "vx_core/json/json.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "zorvane/runtime/feed/candle_feed.hpp"

namespace zorvane::runtime::feed {

namespace ws = vx_core::client::ws;

namespace {

constexpr std::string_view kUnknownReason = "Unknown reason";

std::string_view kind_name(TardisClientError::Kind kind) noexcept {
    switch (kind) {
    case TardisClientError::Kind::EmptyOptions: return "EmptyOptions";
    case TardisClientError::Kind::Connect: return "Connect";
    case TardisClientError::Kind::Rejected: return "Rejected";
    case TardisClientError::Kind::ConnectionClosed: return "ConnectionClosed";
    case TardisClientError::Kind::Deserialize: return "Deserialize";
    }
    return "Unknown";
}

// A server that answers the upgrade with anything but 101 turned the
// subscription down (Tardis Machine does so for options it cannot serve).
TardisClientError connect_error(const ws::detail::IoError& error) {
    if (error.code == boost::beast::websocket::error::upgrade_declined)
        return TardisClientError::rejected(error.text());
    return TardisClientError::connect(error.text());
}

} // namespace

// A close without a reason gets the placeholder, so its text reads "Connection closed: Unknown
// reason" instead of stopping after the colon.
TardisClientError TardisClientError::connection_closed(std::string reason) {
    if (reason.empty())
        reason = kUnknownReason;
    return {Kind::ConnectionClosed, std::move(reason)};
}

std::string to_string(const TardisClientError& error) {
    switch (error.kind()) {
    case TardisClientError::Kind::EmptyOptions: return "Options cannot be empty";
    case TardisClientError::Kind::Connect: return fmt::format("Failed to connect: {}", error.detail());
    case TardisClientError::Kind::Rejected: return fmt::format("Connection rejected: {}", error.detail());
    case TardisClientError::Kind::ConnectionClosed: return fmt::format("Connection closed: {}", error.detail());
    case TardisClientError::Kind::Deserialize:
        return fmt::format("Failed to deserialize message: {}", error.detail());
    }
    // Reached only for a kind without a case above, since each case returns.
    return error.detail();
}

std::string debug_string(const TardisClientError& error) {
    // This kind prints as its bare name; the others wrap their detail in brackets, as in
    // Rejected(...).
    if (error.kind() == TardisClientError::Kind::EmptyOptions)
        return std::string(kind_name(error.kind()));
    return fmt::format("{}({})", kind_name(error.kind()), vx_core::utils::debug_text(error.detail()));
}

// The callback given to rehearsed_ runs the same parse as next() and throws the result away.
TardisStream::TardisStream(std::unique_ptr<ws::detail::Connection> connection)
    : connection_(std::move(connection)),
      rehearsed_([](std::string_view text) { (void)vx_core::json::from_str<Message>(text); }) {}

TardisStream::~TardisStream() {
    // A stream dropped without close() leaves no half-open link behind.
    if (connection_ && !ended_)
        connection_->abort();
}

// A lost link or a close frame is reported once as an error item, and later calls return nullopt.
// A payload that fails to parse is also an error item but leaves ended_ unset, so the caller can
// go on reading.
Task<std::optional<TardisStream::Item>> TardisStream::next() {
    while (!ended_) {
        auto frame = co_await connection_->read();
        if (!frame) {
            ended_ = true;
            // A reset, a cut link or a protocol violation (after which the
            // library drops the link) is a close the server did not announce.
            co_return Item(std::unexpected(
                TardisClientError::connection_closed(fmt::format("the link was lost: {}", frame.error().text()))));
        }
        if (frame->is_close()) {
            ended_ = true;
            co_return Item(std::unexpected(TardisClientError::connection_closed(std::string(frame->payload()))));
        }
        // Other frames carry no message, so one call may read several frames before it returns.
        if (!frame->is_text() && !frame->is_binary())
            continue;
        auto message = vx_core::json::from_str<Message>(frame->payload());
        if (!message)
            co_return Item(std::unexpected(TardisClientError::deserialize(message.error().to_string())));
        // Only a payload that parsed gets here.
        rehearsed_.remember(frame->payload());
        co_return Item(std::move(*message));
    }
    co_return std::nullopt;
}

Task<void> TardisStream::close() {
    if (ended_)
        co_return;
    // Set before the wait: a next() begun during the handshake returns nullopt instead of reading,
    // and a second close() returns at once.
    ended_ = true;
    auto closed = co_await connection_->close();
    // When the closing handshake fails, the link is dropped without one.
    if (!closed)
        connection_->abort();
}

// Does not wait for a handshake. A next() already waiting on its read still returns what that read
// gives; only later calls see ended_.
void TardisStream::abort() noexcept {
    ended_ = true;
    connection_->abort();
}

TardisClient::TardisClient(std::string url, ws::detail::ConnectionLimits limits)
    : url_(std::move(url)),
      connector_(url_.starts_with("ws://") ? ws::detail::make_plain_connector(limits)
                                           : ws::detail::make_tls_connector(limits)) {}

TardisClient::TardisClient(std::string url, std::shared_ptr<ws::detail::Connector> connector)
    : url_(std::move(url)), connector_(std::move(connector)) {}

std::string TardisClient::address(const std::vector<StreamOptions>& options) const {
    return fmt::format("{}/ws-stream-normalized?options={}", url_, encode_options(options));
}

Task<std::expected<std::unique_ptr<TardisStream>, TardisClientError>> TardisClient::stream_normalized(
    std::vector<StreamOptions> options) const {
    // Checked first, so an empty list never causes a connection attempt.
    if (options.empty())
        co_return std::unexpected(TardisClientError::empty_options());
    const std::string target = address(options);
    // The connection is made on the calling coroutine's own executor.
    auto executor = co_await boost::asio::this_coro::executor;
    auto connection = co_await connector_->connect(target, executor);
    if (!connection)
        co_return std::unexpected(connect_error(connection.error()));
    co_return std::make_unique<TardisStream>(std::move(*connection));
}

} // namespace zorvane::runtime::feed
