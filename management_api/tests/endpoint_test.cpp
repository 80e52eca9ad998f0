#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_pki.hpp"
#include "vxapi_management/endpoint.hpp"

namespace {

using vxapi_management::ConnectOptions;
using vxapi_management::construct_endpoint;
using Kind = vxapi_management::TransportError::Kind;
using vxapi_test::localhost_pki;

TEST(Endpoint, HttpsUrls) {
    struct Case {
        const char* url;
        bool with_certificate;
        const char* target;
        const char* server_name;
    };
    const std::vector<Case> cases = {
        {"https://mgmt.example.com", false, "mgmt.example.com:443", "mgmt.example.com"},
        {"https://mgmt.example.com", true, "mgmt.example.com:443", "mgmt.example.com"},
        // The port stays out of the TLS server name.
        {"https://mgmt.example.com:8443", false, "mgmt.example.com:8443", "mgmt.example.com"},
        {"https://localhost:50051", true, "localhost:50051", "localhost"},
        {"https://mgmt.example.com/", false, "mgmt.example.com:443", "mgmt.example.com"},
        {"HTTPS://Mgmt.Example.com:9", false, "Mgmt.Example.com:9", "Mgmt.Example.com"},
        {"https://[::1]:7000", false, "[::1]:7000", "::1"},
        {"https://10.1.2.3:7000", false, "10.1.2.3:7000", "10.1.2.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto certificate = c.with_certificate ? std::optional(localhost_pki().ca_pem) : std::nullopt;
        const auto endpoint = construct_endpoint(c.url, certificate);
        ASSERT_TRUE(endpoint.has_value()) << endpoint.error().message();
        EXPECT_EQ(endpoint->uri, c.url);
        EXPECT_EQ(endpoint->target, c.target);
        ASSERT_TRUE(endpoint->tls.has_value());
        EXPECT_EQ(endpoint->tls->server_name, c.server_name);
        // Without a certificate the system's roots are used; with one, only its roots.
        EXPECT_EQ(endpoint->tls->ca_certificate, certificate);
    }
}

TEST(Endpoint, PlainHttpOnlyToLoopbackUnlessAllowed) {
    for (const char* url : {"http://127.0.0.1:50051", "http://localhost:1", "http://[::1]:2", "http://127.1.2.3"}) {
        SCOPED_TRACE(url);
        const auto endpoint = construct_endpoint(url, std::nullopt);
        ASSERT_TRUE(endpoint.has_value()) << endpoint.error().message();
        EXPECT_FALSE(endpoint->tls.has_value());
    }
    EXPECT_EQ(construct_endpoint("http://localhost", std::nullopt)->target, "localhost:80");

    const auto refused = construct_endpoint("http://mgmt.example.com:50051", std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), Kind::PlaintextRefused);
    EXPECT_NE(refused.error().message().find("in clear"), std::string::npos);

    ConnectOptions allow;
    allow.allow_plaintext = true;
    const auto allowed = construct_endpoint("http://mgmt.example.com:50051", std::nullopt, allow);
    ASSERT_TRUE(allowed.has_value());
    EXPECT_FALSE(allowed->tls.has_value());
}

TEST(Endpoint, Refusals) {
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> certificate;
        Kind kind;
    };
    const std::string bad_block = "-----BEGIN CERTIFICATE-----\nAAAA!!!!\n-----END CERTIFICATE-----\n";
    const std::vector<Case> cases = {
        {"not a URI", "not a uri", std::nullopt, Kind::InvalidUri},
        {"empty", "", std::nullopt, Kind::InvalidUri},
        {"not a URI, before the certificate is read", "::", bad_block, Kind::InvalidUri},
        {"other scheme", "ftp://mgmt.example.com", std::nullopt, Kind::InvalidUri},
        {"a path", "https://mgmt.example.com/api", std::nullopt, Kind::InvalidUri},
        {"a query", "https://mgmt.example.com?a=1", std::nullopt, Kind::InvalidUri},
        {"port 0", "https://mgmt.example.com:0", std::nullopt, Kind::InvalidUri},
        {"port out of range", "https://mgmt.example.com:70000", std::nullopt, Kind::InvalidUri},
        {"no host", "https://:443", std::nullopt, Kind::InvalidUri},
        {"odd host characters", "https://mg%20mt", std::nullopt, Kind::InvalidUri},
        {"certificate block that does not parse", "https://mgmt.example.com", bad_block, Kind::TlsConfig},
        {"certificate with plain http", "http://127.0.0.1:1", localhost_pki().ca_pem, Kind::TlsConfig},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto endpoint = construct_endpoint(c.url, c.certificate);
        ASSERT_FALSE(endpoint.has_value());
        EXPECT_EQ(endpoint.error().kind(), c.kind) << endpoint.error().message();
    }
}

TEST(Endpoint, UserInformationIsRefusedWithoutRepeatingIt) {
    const auto endpoint = construct_endpoint("https://alice:pa55word@mgmt.example.com", std::nullopt);
    ASSERT_FALSE(endpoint.has_value());
    EXPECT_EQ(endpoint.error().kind(), Kind::InvalidUri);
    EXPECT_EQ(endpoint.error().message().find("pa55word"), std::string::npos);
}

TEST(Endpoint, CertificateTextWithoutBlocksIsAccepted) {
    const auto endpoint = construct_endpoint("https://localhost:1", std::string("no certificate here"));
    ASSERT_TRUE(endpoint.has_value());
    EXPECT_EQ(endpoint->tls->ca_certificate, "no certificate here");
}

TEST(Endpoint, LoopbackHosts) {
    for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.255.0.9", "::1"})
        EXPECT_TRUE(vxapi_management::is_loopback_host(host)) << host;
    for (const char* host : {"localhost.example.com", "10.0.0.1", "::2", "0.0.0.0", "example.com", ""})
        EXPECT_FALSE(vxapi_management::is_loopback_host(host)) << host;
}

TEST(Endpoint, PlaintextSettingFromTheEnvironment) {
    ::setenv("MANAGEMENT_API_ALLOW_PLAINTEXT", "true", 1);
    EXPECT_TRUE(ConnectOptions::from_environment().allow_plaintext);
    ::setenv("MANAGEMENT_API_ALLOW_PLAINTEXT", "0", 1);
    EXPECT_FALSE(ConnectOptions::from_environment().allow_plaintext);
    ::unsetenv("MANAGEMENT_API_ALLOW_PLAINTEXT");
    EXPECT_FALSE(ConnectOptions::from_environment().allow_plaintext);
    EXPECT_EQ(ConnectOptions::from_environment().call_timeout, std::chrono::seconds(10));
}

} // namespace
