#pragma once

// An HTTP/1.1-over-TLS server on 127.0.0.1 (ephemeral port) for REST client
// tests. It runs on its own thread from construction to destruction, keeps
// connections alive, records every request and answers through a handler the
// test sets: a normal reply, or a fault (reset, stall, delay, malformed bytes).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vx_core/testing/recorded_request.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"

namespace vx_core::testing {

struct Reply {
    enum class Kind {
        Respond, // status, headers and body
        Reset, // TCP reset instead of an answer
        Stall, // never answer; the connection stays open until the client leaves
        Raw, // body sent verbatim, then the connection is closed
    };

    Kind kind = Kind::Respond;
    unsigned status = 200;
    std::vector<HttpHeader> headers; // Content-Length is set from the body
    std::string body;
    std::chrono::milliseconds delay{0}; // waited before acting, whatever the kind
    bool close_connection = false; // answer with "Connection: close" and close afterwards

    static Reply text(unsigned status, std::string body);
    static Reply json(unsigned status, std::string body);
    // A body of exactly size bytes.
    static Reply of_size(std::size_t size, unsigned status = 200);
    static Reply reset();
    static Reply stall();
    // Bytes that no HTTP parser takes for a response.
    static Reply malformed();
    static Reply raw(std::string bytes);

    Reply& with_header(std::string name, std::string value) &;
    Reply&& with_header(std::string name, std::string value) &&;
    Reply& after(std::chrono::milliseconds wait) &;
    Reply&& after(std::chrono::milliseconds wait) &&;
    Reply& closing() &;
    Reply&& closing() &&;
};

class LoopbackHttpsServer {
public:
    // Runs on the server thread; an exception becomes a 500 reply.
    using Handler = std::function<Reply(const RecordedRequest&)>;

    // Presents the CA's default server certificate.
    explicit LoopbackHttpsServer(const TestCertificateAuthority& ca);
    explicit LoopbackHttpsServer(const ServerCertificate& certificate);
    // Stops promptly, stalled and delayed connections included.
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    std::uint16_t port() const noexcept;
    // "https://localhost:<port>"
    std::string base_url() const;

    // Until set, every request gets 404.
    void set_handler(Handler handler);
    // The next count TCP connections are reset right after accept, before
    // the TLS handshake.
    void reset_on_accept(std::size_t count);
    // The next count requests are read and recorded, then their connection
    // is reset instead of answered.
    void reset_after_request(std::size_t count);

    // Updated on the server thread. A request is recorded before it is
    // answered; the server counts a TLS handshake a moment after the client
    // does, so check that after a round trip or through wait_until.
    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    std::size_t accepted_connections() const noexcept;
    std::size_t tls_handshakes() const noexcept;
    std::size_t open_connections() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vx_core::testing
