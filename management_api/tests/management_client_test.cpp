#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <google/protobuf/util/message_differencer.h>

#include "support/fake_management_server.hpp"
#include "support/test_pki.hpp"
#include "vx_core/log/capture.hpp"
#include "vxapi_management/management.hpp"
#include "vxapi_management/protos.hpp"
#include "vxapi_utils/auth_interceptor.hpp"

namespace {

namespace asio = boost::asio;
namespace services = vxapi_management::protos::services;
using vxapi_management::ConnectOptions;
using vxapi_management::Management;
using vxapi_management::StatusCode;
using vxapi_test::FakeManagementServer;
using vxapi_test::localhost_pki;
using Kind = vxapi_management::TransportError::Kind;

constexpr std::chrono::milliseconds kShort{150};

ConnectOptions short_options() {
    ConnectOptions options;
    options.connect_timeout = std::chrono::seconds(5);
    options.call_timeout = std::chrono::seconds(5);
    return options;
}

services::GetSecretsByUserResponse stored_secrets() {
    services::GetSecretsByUserResponse reply;
    auto* secret = reply.add_secrets();
    secret->mutable_secret()->set_id("secret-1");
    secret->mutable_secret()->set_name("bybit main");
    (*secret->mutable_values())["type"].set_string_value("exchange");
    auto& data = *(*secret->mutable_values())["data"].mutable_struct_value()->mutable_fields();
    data["exchange"].set_string_value("bybit_linear");
    data["api_key"].set_string_value("key-1");
    data["api_secret"].set_string_value("very-secret-1");
    data["environment"].set_string_value("testnet");
    return reply;
}

Management::Result connect(const std::string& url, std::optional<std::string> certificate, std::string token,
                           ConnectOptions options = short_options()) {
    auto interceptor =
        vxapi_utils::as_interceptor(std::make_shared<vxapi_utils::TokenAuthInterceptor>(std::move(token)));
    return Management::with_interceptor(url, std::move(certificate), std::move(interceptor), options, asio::use_future)
        .get();
}

vxapi_management::SecretServiceClient::Result get_secrets(Management& management) {
    return management.secret_service().get_secrets_by_user(services::GetSecretsByUserRequest(), asio::use_future).get();
}

std::string local_url(const char* scheme, const char* host, int port) {
    return std::string(scheme) + "://" + host + ":" + std::to_string(port);
}

TEST(ManagementClient, PlaintextOnLoopbackSendsTheTokenAndReturnsTheSecrets) {
    FakeManagementServer server;
    server.set_secrets(stored_secrets());
    auto management = connect(local_url("http", "127.0.0.1", server.port()), std::nullopt, "abc");
    ASSERT_TRUE(management.has_value()) << management.error().message();
    EXPECT_EQ(management->endpoint().target, "127.0.0.1:" + std::to_string(server.port()));

    const auto reply = get_secrets(*management);
    ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(reply->message, stored_secrets()));
    EXPECT_EQ(server.authorizations(), (std::vector<std::vector<std::string>>{{"Token abc"}}));

    // The same connection serves a second call.
    ASSERT_TRUE(get_secrets(*management).has_value());
    EXPECT_EQ(server.calls(), 2);
}

TEST(ManagementClient, TlsWithATestCaAndAPortInTheUrl) {
    FakeManagementServer server(
        vxapi_test::TlsIdentity{localhost_pki().server_cert_pem, localhost_pki().server_key_pem});
    server.set_secrets(stored_secrets());
    auto management = connect(local_url("https", "localhost", server.port()), localhost_pki().ca_pem, "abc");
    ASSERT_TRUE(management.has_value()) << management.error().message();
    const auto reply = get_secrets(*management);
    ASSERT_TRUE(reply.has_value()) << reply.error().to_string();
    EXPECT_EQ(reply->message.secrets_size(), 1);
    EXPECT_EQ(server.authorizations(), (std::vector<std::vector<std::string>>{{"Token abc"}}));
}

TEST(ManagementClient, TlsHandshakeFailuresAreTransportErrors) {
    FakeManagementServer server(
        vxapi_test::TlsIdentity{localhost_pki().server_cert_pem, localhost_pki().server_key_pem});
    const auto other_ca = vxapi_test::make_test_pki({"localhost"}, {}).ca_pem;
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> certificate;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"certificate from another CA", local_url("https", "localhost", server.port()), other_ca,
         "certificate verify failed"},
        {"server name the certificate does not hold", local_url("https", "127.0.0.1", server.port()),
         localhost_pki().ca_pem, "Peer name 127.0.0.1 is not in peer certificate"},
        {"CA text without any certificate", local_url("https", "localhost", server.port()), std::string("none"),
         "holds no certificate"},
        {"plain client against a TLS server", local_url("http", "127.0.0.1", server.port()), std::nullopt,
         "could not connect to the management service at 127.0.0.1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto management = connect(c.url, c.certificate, "abc");
        ASSERT_FALSE(management.has_value());
        EXPECT_EQ(management.error().kind(), Kind::Connect) << management.error().message();
        EXPECT_NE(management.error().message().find(c.reason), std::string::npos) << management.error().message();
    }
    EXPECT_EQ(server.calls(), 0);
}

TEST(ManagementClient, RefusedConnectionFailsAndTheNextLookupConnectsAnew) {
    const int port = vxapi_test::unused_port();
    const auto refused = connect(local_url("http", "127.0.0.1", port), std::nullopt, "abc");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), Kind::Connect);
    EXPECT_NE(refused.error().message().find("127.0.0.1:" + std::to_string(port)), std::string::npos);

    FakeManagementServer server(std::nullopt, port);
    auto management = connect(local_url("http", "127.0.0.1", port), std::nullopt, "abc");
    ASSERT_TRUE(management.has_value()) << management.error().message();
    EXPECT_TRUE(get_secrets(*management).has_value());
}

TEST(ManagementClient, SilentPeerHitsTheConnectDeadline) {
    vxapi_test::SilentListener silent;
    ConnectOptions options = short_options();
    options.connect_timeout = kShort;
    const auto started = std::chrono::steady_clock::now();
    const auto management =
        connect(local_url("https", "localhost", silent.port()), localhost_pki().ca_pem, "abc", options);
    ASSERT_FALSE(management.has_value());
    EXPECT_EQ(management.error().kind(), Kind::Timeout) << management.error().message();
    EXPECT_NE(management.error().message().find("timed out after 150 ms"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST(ManagementClient, ServerThatNeverAnswersHitsTheCallDeadline) {
    FakeManagementServer server;
    server.never_answer();
    ConnectOptions options = short_options();
    options.call_timeout = kShort;
    auto management = connect(local_url("http", "127.0.0.1", server.port()), std::nullopt, "abc", options);
    ASSERT_TRUE(management.has_value()) << management.error().message();
    const auto reply = get_secrets(*management);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, StatusCode::DeadlineExceeded);
    EXPECT_EQ(reply.error().message, "the management service did not answer GetSecretsByUser within 150 ms");
}

TEST(ManagementClient, TokenWithALineFeedFailsWithoutContactingTheServer) {
    FakeManagementServer server;
    auto management = connect(local_url("http", "127.0.0.1", server.port()), std::nullopt, "ab\nc");
    ASSERT_TRUE(management.has_value()) << management.error().message();
    const auto reply = get_secrets(*management);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, StatusCode::Internal);
    EXPECT_EQ(static_cast<int>(reply.error().code), 13);
    EXPECT_EQ(reply.error().message, "Failed to parse metadata");
    EXPECT_EQ(server.calls(), 0);
}

TEST(ManagementClient, ServerStatusIsPassedOn) {
    FakeManagementServer server;
    server.fail_with(grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "unknown token"));
    auto management = connect(local_url("http", "127.0.0.1", server.port()), std::nullopt, "abc");
    ASSERT_TRUE(management.has_value());
    const auto reply = get_secrets(*management);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), (vxapi_management::Status{StatusCode::Unauthenticated, "unknown token"}));
}

TEST(ManagementClient, EndpointErrorsArriveThroughTheToken) {
    const auto management = connect("http://mgmt.example.com:1", std::nullopt, "abc");
    ASSERT_FALSE(management.has_value());
    EXPECT_EQ(management.error().kind(), Kind::PlaintextRefused);
}

TEST(ManagementClient, WorksFromACoroutineAndLogsNoSecret) {
    FakeManagementServer server;
    server.set_secrets(stored_secrets());
    vx_core::log::ScopedCapture capture;
    asio::io_context io;
    std::optional<vxapi_management::SecretServiceClient::Result> result;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            auto interceptor = vxapi_utils::as_interceptor(
                std::make_shared<vxapi_utils::TokenAuthInterceptor>("tok-XYZ-123"));
            auto management = co_await Management::with_interceptor(local_url("http", "127.0.0.1", server.port()),
                                                                     std::nullopt, interceptor, short_options(),
                                                                     asio::use_awaitable);
            if (!management)
                co_return;
            result = co_await management->secret_service().get_secrets_by_user(services::GetSecretsByUserRequest(),
                                                                               asio::use_awaitable);
        },
        asio::detached);
    io.run();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value()) << result->error().to_string();
    EXPECT_EQ((*result)->message.secrets_size(), 1);

    const auto records = capture->records();
    EXPECT_FALSE(records.empty()); // the connection is logged, so the capture is live
    for (const auto& record : records) {
        EXPECT_EQ(record.text.find("tok-XYZ-123"), std::string::npos) << record.text;
        EXPECT_EQ(record.text.find("very-secret-1"), std::string::npos) << record.text;
    }
}

} // namespace
