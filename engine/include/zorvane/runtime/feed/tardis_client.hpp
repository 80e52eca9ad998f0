#pragma once

// A client of Tardis Machine's normalized real-time stream: opens
// "{url}/ws-stream-normalized?options={encoded list}" and yields the decoded
// messages one at a time. It never reconnects; the candle feed decides that.
//
//   TardisClient client(url);
//   auto stream = co_await client.stream_normalized(options);
//   while (auto item = co_await (*stream)->next()) { ... }   // nullopt: the link is gone

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vx_core/client/ws/detail/transport.hpp"
#include "vx_core/runtime/rehearsal.hpp"
#include "vx_core/utils/text_form.hpp"
#include "zorvane/error.hpp"
#include "zorvane/runtime/feed/tardis_message.hpp"

namespace zorvane::runtime::feed {

class TardisClientError {
public:
    enum class Kind : std::uint8_t {
        EmptyOptions,      // "Options cannot be empty"
        Connect,           // "Failed to connect: {}"
        Rejected,          // "Connection rejected: {}"
        ConnectionClosed,  // "Connection closed: {}"
        Deserialize,       // "Failed to deserialize message: {}"
    };

    static TardisClientError empty_options() { return {Kind::EmptyOptions, {}}; }
    static TardisClientError connect(std::string text) { return {Kind::Connect, std::move(text)}; }
    static TardisClientError rejected(std::string reason) { return {Kind::Rejected, std::move(reason)}; }
    // An empty reason reads "Unknown reason".
    static TardisClientError connection_closed(std::string reason);
    static TardisClientError deserialize(std::string text) { return {Kind::Deserialize, std::move(text)}; }

    Kind kind() const noexcept { return kind_; }
    // The wrapped text: the WebSocket error, the reason or the JSON error.
    const std::string& detail() const noexcept { return detail_; }

    friend bool operator==(const TardisClientError&, const TardisClientError&) = default;

private:
    TardisClientError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

std::string to_string(const TardisClientError& error);
// The case name and its text: ConnectionClosed("going away").
std::string debug_string(const TardisClientError& error);

inline std::ostream& operator<<(std::ostream& os, const TardisClientError& error) { return os << to_string(error); }

// One open subscription. Not thread-safe: one reader at a time, on the
// executor the stream was opened on.
class TardisStream {
public:
    using Item = std::expected<Message, TardisClientError>;

    explicit TardisStream(std::unique_ptr<vx_core::client::ws::detail::Connection> connection);
    ~TardisStream();
    TardisStream(const TardisStream&) = delete;
    TardisStream& operator=(const TardisStream&) = delete;

    // The next message; ConnectionClosed when the server closed the link or
    // the link broke (reset, end of file, time-out, protocol violation: once,
    // then the end); nullopt after that or after close() and abort().
    Task<std::optional<Item>> next();

    // Closes the link (best effort); next() ends after it.
    Task<void> close();

    // Drops the link at once; a read in progress ends.
    void abort() noexcept;

private:
    std::unique_ptr<vx_core::client::ws::detail::Connection> connection_;
    bool ended_ = false;
    // The last message read again while a busy polling lane idles.
    vx_core::runtime::ReadRehearsal rehearsed_;
};

class TardisClient {
public:
    // The link limits of the stream: a closing handshake bounded like the
    // upgrade, and pings after 15 s of silence (Tardis Machine sends bars only
    // when trades happen), the link dropped after 30 s without an answer.
    static constexpr vx_core::client::ws::detail::ConnectionLimits kLinkLimits{std::chrono::seconds(10),
                                                                                std::chrono::seconds(30)};

    // `url`: a ws or wss address without the path, as TARDIS_MACHINE_WS_URL
    // holds it. Plain WebSocket for ws:// and WebSocket over TLS otherwise.
    explicit TardisClient(std::string url, vx_core::client::ws::detail::ConnectionLimits limits = kLinkLimits);
    // With a connector of the caller's.
    TardisClient(std::string url, std::shared_ptr<vx_core::client::ws::detail::Connector> connector);

    // Opens the stream for `options`, on the calling coroutine's executor.
    Task<std::expected<std::unique_ptr<TardisStream>, TardisClientError>> stream_normalized(
        std::vector<StreamOptions> options) const;

    // The address stream_normalized opens.
    std::string address(const std::vector<StreamOptions>& options) const;
    const std::string& url() const noexcept { return url_; }

private:
    std::string url_;
    std::shared_ptr<vx_core::client::ws::detail::Connector> connector_;
};

} // namespace zorvane::runtime::feed

template <>
struct fmt::formatter<zorvane::runtime::feed::TardisClientError>
    : vx_core::utils::DisplayDebugFormatter<zorvane::runtime::feed::TardisClientError> {};
