#pragma once

// A WebSocket-over-TLS server on 127.0.0.1 (ephemeral port) for stream client
// tests. It runs on its own thread from construction to destruction. The test
// scripts it: accept or reject upgrades, answer incoming messages, push,
// ping, close or drop connections at any time, and take the listener down and
// up again. Everything a client sends is recorded per connection.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vx_core/testing/recorded_request.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"

namespace vx_core::testing {

struct WsFrame {
    enum class Kind { Text, Binary, Ping, Pong, Close };

    Kind kind = Kind::Text;
    std::string payload; // message data, ping/pong payload, or close reason
    std::uint16_t close_code = 0; // Close only; 0 sends a close frame without payload

    static WsFrame text(std::string payload);
    static WsFrame binary(std::string payload);
    static WsFrame ping(std::string payload = {});
    static WsFrame pong(std::string payload = {});
    static WsFrame close(std::uint16_t code, std::string reason = {});

    bool operator==(const WsFrame&) const = default;
};

// Lets gtest print frames in failure messages.
void PrintTo(const WsFrame& frame, std::ostream* out);

class LoopbackWssServer {
public:
    // nullopt accepts the upgrade; a status rejects it with that HTTP status.
    using AcceptHook = std::function<std::optional<unsigned>(const RecordedRequest& upgrade)>;
    // Called for each text or binary message; the frames returned are sent
    // back on that connection in order (a Close frame ends it).
    using MessageHandler = std::function<std::vector<WsFrame>(std::size_t connection_id, const WsFrame& message)>;

    static MessageHandler echo();

    // Presents the CA's default server certificate.
    explicit LoopbackWssServer(const TestCertificateAuthority& ca);
    explicit LoopbackWssServer(const ServerCertificate& certificate);
    // Stops promptly, open connections included.
    ~LoopbackWssServer();
    LoopbackWssServer(const LoopbackWssServer&) = delete;
    LoopbackWssServer& operator=(const LoopbackWssServer&) = delete;

    std::uint16_t port() const noexcept;
    // "wss://localhost:<port>"
    std::string base_url() const;

    void set_accept_hook(AcceptHook hook);
    // The body of a rejection ("upgrade rejected" unless set).
    void set_rejection_body(std::string body);
    void set_message_handler(MessageHandler handler);

    // Queue a frame on one open connection, after the frames already queued;
    // false when that connection is not open.
    bool send(std::size_t connection_id, WsFrame frame);
    // Queue a frame on every open connection; returns how many.
    std::size_t broadcast(const WsFrame& frame);
    bool close(std::size_t connection_id, std::uint16_t code, std::string reason = {});
    bool ping(std::size_t connection_id, std::string payload = {});
    // Close the TCP link without a close frame (after the queued frames).
    bool drop(std::size_t connection_id);
    std::size_t drop_all();

    // Close the listening socket: new connections are refused. Open
    // connections stay.
    void stop_accepting();
    // Listen again on the same port; false if the port could not be bound.
    [[nodiscard]] bool resume_accepting();
    bool accepting() const noexcept;

    // Counts and records are updated on the server thread: a client that saw
    // its upgrade answered, or an answer to a frame it sent, sees them
    // current; anything else is observed through wait_until.

    // Connections whose upgrade was accepted and which are still open, in order.
    std::vector<std::size_t> open_connection_ids() const;
    std::size_t open_connections() const;
    std::size_t accepted_connections() const noexcept; // TCP accepts
    std::size_t websocket_handshakes() const noexcept; // upgrades answered with 101
    // Every upgrade request, rejected ones included.
    std::vector<RecordedRequest> upgrade_requests() const;
    // Frames the client sent on a connection, control frames included.
    std::vector<WsFrame> received(std::size_t connection_id) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vx_core::testing
