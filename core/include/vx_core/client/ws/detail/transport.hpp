#pragma once

// The seam between the stream client and the WebSocket library: one open
// connection and the factory that opens them. The TLS implementation lives in
// one source file; tests put in-memory connections behind the same interface.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "vx_core/client/ws/models.hpp"

namespace vx_core::client::ws::detail {

// What a server that declined the upgrade answered: untrusted text, each
// piece bounded and on one line, with nothing of the address that could be a
// key or token (see client::to_masked_string).
struct UpgradeRefusal {
    unsigned status = 0;
    std::string reason; // the status line's phrase
    std::string body;   // the start of the body; empty when there was none
};

struct IoError {
    boost::system::error_code code;
    // The link is gone (reset, end of file, TLS failure, abort, timeout): the
    // stream reconnects without telling the reader. Otherwise a protocol
    // error that the reader is told of; the connection is unusable after it
    // all the same.
    bool connection_lost = true;
    // A declined upgrade: the server's answer.
    std::optional<UpgradeRefusal> refusal;

    // The error's message, then for a declined upgrade the answer: "The
    // WebSocket handshake was declined by the remote peer: HTTP 403
    // Forbidden: <body>".
    std::string text() const;
};

// One open WebSocket connection. All calls come from the owning stream's
// strand; at most one read, one write and one close are under way at once.
class Connection {
public:
    virtual ~Connection() = default;

    // The next text, binary or close frame. Pings and pongs that arrive while
    // reading go to the control observer instead; a ping is answered with a
    // pong of the same payload by the connection itself.
    virtual boost::asio::awaitable<std::expected<models::Frame, IoError>> read() = 0;
    virtual boost::asio::awaitable<std::expected<void, IoError>> write(models::Frame frame) = 0;
    // Sends a close frame and waits for the closing handshake. Success also
    // when the peer had already closed.
    virtual boost::asio::awaitable<std::expected<void, IoError>> close() = 0;
    // Drops the link at once; pending operations complete with an error.
    virtual void abort() noexcept = 0;

    // Called on the strand, inside read(), for every ping and pong.
    void set_control_observer(std::function<void(const models::Frame&)> observer) {
        control_observer_ = std::move(observer);
    }

protected:
    void observe_control(const models::Frame& frame) const {
        if (control_observer_)
            control_observer_(frame);
    }

private:
    std::function<void(const models::Frame&)> control_observer_;
};

class Connector {
public:
    virtual ~Connector() = default;

    // Opens a connection to `url` whose operations run on `executor` (a strand).
    virtual boost::asio::awaitable<std::expected<std::unique_ptr<Connection>, IoError>> connect(
        const std::string& url, boost::asio::any_io_executor executor) = 0;
};

// What the connections a connector opens are held to: time limits, the
// largest message, and the venue's own headers on the upgrade request.
struct ConnectionLimits {
    // The upgrade, and a closing handshake, whoever started it: a peer that
    // sends a close frame and then neither answers nor closes TCP is dropped
    // after this long.
    std::chrono::milliseconds handshake{10'000};
    // When set, a link silent for half this long is pinged and one silent for
    // this long is dropped; this also bounds the closing handshake the library
    // starts on a protocol violation. Unset, reads wait without a limit (the
    // TCP keep-alive probes find a dead peer).
    std::optional<std::chrono::milliseconds> keep_alive;
    // The largest message the venue may send. One over it is a protocol
    // violation (the link is dropped and re-established) and is never taken
    // in whole: 4 MiB holds any venue's book snapshot many times over.
    std::size_t max_frame = 4 * 1024 * 1024;
    // Sent on every upgrade request besides the protocol's own (a venue's
    // options for the connection, such as Gate.io's X-Gate-Size-Decimal).
    // Never secrets: the upgrade request may be logged.
    std::vector<std::pair<std::string, std::string>> upgrade_headers;
};

// WebSocket over TLS with the system's trusted roots (SSL_CERT_FILE adds
// more), SNI and host-name verification; the host of the address goes through
// ZORVANE_HOST_OVERRIDES first.
std::shared_ptr<Connector> make_tls_connector(ConnectionLimits limits = {});

// WebSocket without TLS, for ws:// addresses (servers run next to the engine,
// loopback peers); the host goes through ZORVANE_HOST_OVERRIDES first.
std::shared_ptr<Connector> make_plain_connector(ConnectionLimits limits = {});

// The address as it may be logged: scheme, host and port only, since paths and
// queries can carry listen keys and tokens.
std::string loggable_address(const std::string& url);

// The address as an error text names it: client::to_masked_string, then
// " via host:port" where ZORVANE_HOST_OVERRIDES sends it elsewhere.
std::string shown_address(const std::string& url);

} // namespace vx_core::client::ws::detail
