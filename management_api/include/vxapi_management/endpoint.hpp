#pragma once

// Where and how to reach the management service. An endpoint is a value built
// from the service URL without touching the network.
//
// URLs: "https://host[:port][/]" (TLS, port 443 by default) or
// "http://host[:port][/]" (plain HTTP/2, port 80 by default). Plain HTTP would
// carry the access token in clear, so it is refused unless the host is a
// loopback address or ConnectOptions::allow_plaintext is set.

#include <chrono>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vxapi_management {

struct ConnectOptions {
    // Name resolution, TCP, TLS handshake and HTTP/2 set-up together.
    std::chrono::milliseconds connect_timeout = std::chrono::seconds(10);
    // Deadline of each call.
    std::chrono::milliseconds call_timeout = std::chrono::seconds(10);
    // Allows http:// to hosts other than loopback.
    bool allow_plaintext = false;

    // Defaults, with allow_plaintext taken from MANAGEMENT_API_ALLOW_PLAINTEXT
    // ("1", "true" or "yes").
    static ConnectOptions from_environment();
};

class TransportError {
public:
    enum class Kind {
        InvalidUri,       // not a URI, or not one the client can dial
        PlaintextRefused, // http:// to a host that is not loopback
        TlsConfig,        // CA certificate text that does not parse, certificate with http://
        Connect,          // resolution, TCP, TLS handshake or HTTP/2 set-up failed
        Timeout,          // the connection was not ready within connect_timeout
    };

    TransportError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }
    const std::string& to_string() const noexcept { return message_; }

private:
    Kind kind_;
    std::string message_;
};

inline std::ostream& operator<<(std::ostream& os, const TransportError& error) { return os << error.message(); }

struct TlsSettings {
    // Trusted roots: exactly these PEM certificates, or the system's roots when
    // absent (SSL_CERT_FILE, else OpenSSL's default bundle).
    std::optional<std::string> ca_certificate;
    // Verified against the server's certificate and sent as SNI: the URL's host.
    std::string server_name;
};

struct Endpoint {
    std::string uri;    // the URL as given
    std::string host;   // without brackets for IPv6
    std::uint16_t port = 0;
    std::string target; // what the channel dials: "host:port"
    std::optional<TlsSettings> tls;
};

// Validates the URL and, for https, the CA certificate (PEM; takes ownership).
// A certificate text with no certificate block at all is accepted and leaves
// no trusted root, so the TLS handshake fails later.
std::expected<Endpoint, TransportError> construct_endpoint(std::string_view url,
                                                           std::optional<std::string> certificate,
                                                           const ConnectOptions& options = {});

// 127.0.0.0/8, ::1 and "localhost".
bool is_loopback_host(std::string_view host) noexcept;

} // namespace vxapi_management

template <>
struct fmt::formatter<vxapi_management::TransportError> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const vxapi_management::TransportError& error, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.message(), ctx);
    }
};
