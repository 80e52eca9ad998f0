#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include "support/fake_management_server.hpp"
#include "support/secrets.hpp"
#include "support/test_pki.hpp"
#include "vx_core/log/capture.hpp"
#include "vxapi/client.hpp"

namespace {

namespace asio = boost::asio;
using vx_core::domain::exchanges::entities::Environment;
using vx_core::domain::exchanges::entities::Exchange;
using vxapi_management::Status;
using vxapi_management::StatusCode;
using vxapi_management::TransportError;
using vxapi_test::FakeManagementServer;
using vxapi_test::stored_secret;

vx::management::services::GetSecretsByUserResponse user_secrets() {
    vx::management::services::GetSecretsByUserResponse reply;
    *reply.add_secrets() = stored_secret("other", "exchange",
                                         {{"exchange", "binance_spot"}, {"api_key", "k0"}, {"api_secret", "sec-other"},
                                          {"environment", "mainnet"}});
    *reply.add_secrets() = stored_secret("wanted", "exchange",
                                         {{"exchange", "GATEIO_SPOT"}, {"api_key", "k1"}, {"api_secret", "sec-wanted-1"},
                                          {"environment", "testnet"}});
    *reply.add_secrets() = stored_secret("wanted", "note", {{"text", "not credentials"}});
    *reply.add_secrets() = stored_secret("wanted", "exchange",
                                         {{"exchange", "KUCOIN_INVERSE"}, {"api_key", "k2"}, {"api_secret", "sec-wanted-2"},
                                          {"api_passphrase", "pass-wanted-2"}, {"environment", "Mainnet"}});
    reply.add_secrets()->mutable_values(); // no description at all
    return reply;
}

vxapi::LookupRequest request_for(std::string url, std::string token, std::string secret_id) {
    vxapi::LookupRequest request;
    request.url = std::move(url);
    request.access_token = std::move(token);
    request.secret_id = std::move(secret_id);
    request.options.connect_timeout = std::chrono::seconds(5);
    request.options.call_timeout = std::chrono::seconds(5);
    return request;
}

vxapi::LookupResult lookup(vxapi::LookupRequest request) {
    return vxapi::lookup_exchange_credentials(std::move(request), asio::use_future).get();
}

std::string http_url(int port) { return "http://127.0.0.1:" + std::to_string(port); }

TEST(Lookup, FiltersBySecretIdAndConvertsTheCredentials) {
    FakeManagementServer server;
    server.set_secrets(user_secrets());
    vx_core::log::ScopedCapture capture;

    const auto credentials = lookup(request_for(http_url(server.port()), "abc", "wanted"));
    ASSERT_TRUE(credentials.has_value()) << credentials.error().message();
    ASSERT_EQ(credentials->size(), 2u);
    EXPECT_EQ((*credentials)[0].exchange(), Exchange::GateIoSpot);
    EXPECT_EQ((*credentials)[0].environment(), Environment::Testnet);
    EXPECT_EQ((*credentials)[0].api_credentials()->api_secret, "sec-wanted-1");
    EXPECT_EQ((*credentials)[1].exchange(), Exchange::KucoinInverse);
    EXPECT_EQ((*credentials)[1].api_credentials_with_passphrase()->api_passphrase, "pass-wanted-2");
    EXPECT_EQ(server.authorizations(), (std::vector<std::vector<std::string>>{{"Token abc"}}));

    EXPECT_FALSE(capture->records().empty());
    for (const auto& record : capture->records())
        for (const char* secret : {"sec-wanted-1", "sec-wanted-2", "pass-wanted-2", "sec-other", "Token abc"})
            EXPECT_EQ(record.text.find(secret), std::string::npos) << record.text;
}

TEST(Lookup, OverTlsWithATestCa) {
    const auto pki = vxapi_test::make_test_pki({"localhost"}, {"127.0.0.1"});
    FakeManagementServer server(vxapi_test::TlsIdentity{pki.server_cert_pem, pki.server_key_pem});
    server.set_secrets(user_secrets());
    auto request = request_for("https://localhost:" + std::to_string(server.port()), "abc", "wanted");
    request.certificate = pki.ca_pem;
    const auto credentials = lookup(std::move(request));
    ASSERT_TRUE(credentials.has_value()) << credentials.error().message();
    EXPECT_EQ(credentials->size(), 2u);
}

TEST(Lookup, UnknownSecretIdGivesNoCredentials) {
    FakeManagementServer server;
    server.set_secrets(user_secrets());
    const auto credentials = lookup(request_for(http_url(server.port()), "abc", "missing"));
    ASSERT_TRUE(credentials.has_value());
    EXPECT_TRUE(credentials->empty());
}

TEST(Lookup, ConnectionFailureCarriesTheTransportError) {
    const auto credentials = lookup(request_for(http_url(vxapi_test::unused_port()), "abc", "wanted"));
    ASSERT_FALSE(credentials.has_value());
    EXPECT_TRUE(credentials.error().message().starts_with("failed to connect to the management service: "));
    const auto* root = credentials.error().downcast<TransportError>();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind(), TransportError::Kind::Connect);
}

TEST(Lookup, RefusedTokenCarriesTheStatusAndNeverReachesTheServer) {
    FakeManagementServer server;
    const auto credentials = lookup(request_for(http_url(server.port()), "ab\nc", "wanted"));
    ASSERT_FALSE(credentials.has_value());
    const auto* status = credentials.error().downcast<Status>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(*status, (Status{StatusCode::Internal, "Failed to parse metadata"}));
    EXPECT_EQ(credentials.error().message(),
              "GetSecretsByUser failed: status: Internal (13), message: \"Failed to parse metadata\"");
    EXPECT_EQ(server.calls(), 0);
}

TEST(Lookup, BrokenStoredSecretFailsTheLookupWithoutItsContent) {
    FakeManagementServer server;
    vx::management::services::GetSecretsByUserResponse reply;
    *reply.add_secrets() = stored_secret("wanted", "exchange",
                                         {{"exchange", "no_such_market"}, {"api_key", "k"}, {"api_secret", "sec-broken"},
                                          {"environment", "mainnet"}});
    server.set_secrets(reply);
    const auto credentials = lookup(request_for(http_url(server.port()), "abc", "wanted"));
    ASSERT_FALSE(credentials.has_value());
    EXPECT_NE(credentials.error().message().find("stored secret `wanted`"), std::string::npos);
    EXPECT_EQ(credentials.error().message().find("sec-broken"), std::string::npos);
}

} // namespace
