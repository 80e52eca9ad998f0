#include "vxapi_management/endpoint.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>

#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace vxapi_management {
namespace {

using Kind = TransportError::Kind;

std::unexpected<TransportError> fail(Kind kind, std::string message) {
    return std::unexpected(TransportError(kind, std::move(message)));
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool valid_host_name(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '.' || ch == '_';
    });
}

// Checks every certificate block; counts them. Blocks of other kinds are skipped.
std::expected<std::size_t, std::string> count_certificates(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (!bio)
        return std::unexpected(std::string("out of memory"));
    std::size_t count = 0;
    ERR_clear_error();
    while (true) {
        X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (cert == nullptr) {
            const unsigned long error = ERR_peek_last_error();
            ERR_clear_error();
            if (ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE)
                return count; // no further block
            return std::unexpected(std::string("a certificate block of the CA certificate text does not parse"));
        }
        X509_free(cert);
        ++count;
    }
}

} // namespace

ConnectOptions ConnectOptions::from_environment() {
    ConnectOptions options;
    if (const char* value = std::getenv("MANAGEMENT_API_ALLOW_PLAINTEXT")) {
        const std::string_view v(value);
        options.allow_plaintext = v == "1" || iequals(v, "true") || iequals(v, "yes");
    }
    return options;
}

bool is_loopback_host(std::string_view host) noexcept {
    if (iequals(host, "localhost"))
        return true;
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(std::string(host), ec);
    return !ec && address.is_loopback();
}

std::expected<Endpoint, TransportError> construct_endpoint(std::string_view url, std::optional<std::string> certificate,
                                                           const ConnectOptions& options) {
    // The URL is named in errors only once it parsed: an unparsable text might
    // hold anything, credentials included.
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed)
        return fail(Kind::InvalidUri, fmt::format("invalid management API URL: {}", parsed.error().message()));
    const boost::urls::url_view& uri = *parsed;

    const bool tls = uri.scheme_id() == boost::urls::scheme::https;
    if (!tls && uri.scheme_id() != boost::urls::scheme::http)
        return fail(Kind::InvalidUri, fmt::format("unsupported scheme `{}` in the management API URL (use https or http)",
                                                  std::string_view(uri.scheme())));
    if (uri.has_userinfo())
        return fail(Kind::InvalidUri, "the management API URL must not carry user information");
    if (uri.has_query() || uri.has_fragment())
        return fail(Kind::InvalidUri, "the management API URL must not have a query or a fragment");
    const std::string_view path = uri.encoded_path();
    if (!path.empty() && path != "/")
        return fail(Kind::InvalidUri, fmt::format("the management API URL must not have a path (`{}`)", path));

    Endpoint endpoint;
    endpoint.uri = std::string(url);
    switch (uri.host_type()) {
    case boost::urls::host_type::name:
        endpoint.host = std::string(uri.host());
        if (!valid_host_name(endpoint.host))
            return fail(Kind::InvalidUri, fmt::format("`{}` is not a valid host name", endpoint.host));
        break;
    case boost::urls::host_type::ipv4:
    case boost::urls::host_type::ipv6: endpoint.host = std::string(uri.host_address()); break;
    default: return fail(Kind::InvalidUri, "the management API URL has no usable host");
    }

    endpoint.port = tls ? 443 : 80;
    if (uri.has_port() && !uri.port().empty()) {
        const std::string_view port = uri.port();
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return fail(Kind::InvalidUri, fmt::format("invalid port `{}` in the management API URL", port));
        endpoint.port = static_cast<std::uint16_t>(value);
    }
    endpoint.target = uri.host_type() == boost::urls::host_type::ipv6
                          ? fmt::format("[{}]:{}", endpoint.host, endpoint.port)
                          : fmt::format("{}:{}", endpoint.host, endpoint.port);

    if (tls) {
        if (certificate) {
            if (auto count = count_certificates(*certificate); !count)
                return fail(Kind::TlsConfig, std::move(count.error()));
        }
        endpoint.tls = TlsSettings{std::move(certificate), endpoint.host};
        return endpoint;
    }
    if (certificate)
        return fail(Kind::TlsConfig, "a CA certificate was given for a plain http:// URL; use https://");
    if (!options.allow_plaintext && !is_loopback_host(endpoint.host))
        return fail(Kind::PlaintextRefused,
                    fmt::format("refusing plain http:// to {}: the access token would travel in clear; use https:// "
                                "(or set MANAGEMENT_API_ALLOW_PLAINTEXT=1 on a trusted network)",
                                endpoint.host));
    return endpoint;
}

} // namespace vxapi_management
