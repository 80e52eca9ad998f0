#pragma once

// A certificate authority made at run time, in memory, for TLS tests on
// loopback: servers present a certificate it issued and clients trust only it
// (or it on top of the system roots, through SSL_CERT_FILE). Keys never leave
// memory; only the CA certificate is ever written to disk.
//
// The ssl::context helpers are declared against a forward declaration; a test
// that calls them includes <boost/asio/ssl/context.hpp> itself.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace boost::asio::ssl {
class context;
} // namespace boost::asio::ssl

namespace vx_core::testing {

struct ServerCertificate {
    std::string chain_pem; // the server certificate, then the CA certificate
    std::string key_pem; // PKCS#8, unencrypted

    // A TLS server context presenting this certificate.
    boost::asio::ssl::context make_server_context() const;
};

// The CA certificate in a private temporary file, removed on destruction.
// When made by TestCertificateAuthority::export_as_ssl_cert_file() it also
// points SSL_CERT_FILE at the file and restores the previous value on
// destruction.
class CaFile {
public:
    CaFile(CaFile&& other) noexcept;
    CaFile& operator=(CaFile&& other) noexcept;
    CaFile(const CaFile&) = delete;
    CaFile& operator=(const CaFile&) = delete;
    ~CaFile();

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    friend class TestCertificateAuthority;
    CaFile(const std::string& pem, bool export_env);
    void release() noexcept;

    std::filesystem::path path_;
    bool exported_ = false;
    std::optional<std::string> previous_env_;
};

class TestCertificateAuthority {
public:
    // Makes the CA key and certificate and a default server certificate for
    // "localhost", 127.0.0.1 and ::1.
    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(TestCertificateAuthority&&) noexcept;
    TestCertificateAuthority& operator=(TestCertificateAuthority&&) noexcept;
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    const std::string& ca_pem() const noexcept;
    const ServerCertificate& server_certificate() const noexcept;

    // A new server certificate valid for "localhost", 127.0.0.1, ::1 and the
    // extra DNS names (wildcards such as "*.example.test" allowed).
    ServerCertificate issue_server_certificate(std::span<const std::string> extra_dns_names = {}) const;

    // A TLS client context that trusts this CA only, verifies the peer and
    // checks that the certificate is valid for host (a DNS name or an IP).
    boost::asio::ssl::context make_client_context(const std::string& host = "localhost") const;
    // Adds this CA to the trusted certificates of an existing context.
    void add_ca_to(boost::asio::ssl::context& context) const;

    CaFile write_ca_file() const;
    CaFile export_as_ssl_cert_file() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vx_core::testing
