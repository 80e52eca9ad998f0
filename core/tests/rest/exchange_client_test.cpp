#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "rest/rest_test_support.hpp"
#include "vx_core/client/host_override.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/client/uri_builder.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/runtime/rehearsing.hpp"
#include "vx_core/testing/rehearse.hpp"
#include "vx_core/testing/wait_until.hpp"

// The client against a real HTTPS peer: what goes on the wire, the log lines,
// the connection pool and TLS verification.

namespace {

using namespace std::chrono_literals;
using namespace rest_test;
using vx_core::client::Uri;
using vx_core::client::rest::exchange_client::RestResult;
using vx_core::log::Level;
using vx_core::log::ScopedCapture;
using vx_core::testing::RecordedRequest;
using vx_core::testing::Reply;

using ExchangeClientTest = RestClientTest;

TEST_F(ExchangeClientTest, GetSendsSignedRequestAndLogsExactLines) {
    answer(Reply::json(200, R"({"ok":true})"));
    auto client = make_client();
    ScopedCapture capture;

    const RestResult result =
        run(client.get(uri("/v5/order/realtime?category=linear&symbol=BTCUSDT"), "get_open_orders",
                       "Get open orders", std::optional<Query>(Query{{"symbol", "BTCUSDT"}})));

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->content, R"({"ok":true})");
    EXPECT_EQ(result->headers.get("Content-Type"), "application/json");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& sent = requests[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/v5/order/realtime?category=linear&symbol=BTCUSDT");
    EXPECT_EQ(sent.header("host"), "localhost:" + std::to_string(server.port()));
    EXPECT_EQ(sent.header("connection"), "keep-alive");
    EXPECT_EQ(sent.header("x-api-key"), "test-key");
    EXPECT_EQ(sent.body, "");
    // The signature covers exactly what arrived.
    EXPECT_EQ(sent.header("x-sign"), fingerprint(signed_text(*sent.header("x-stamp"), "GET", sent.target, "")));

    const auto request_lines = lines(capture, kRestTarget, Level::Info, "REQUEST: ");
    ASSERT_EQ(request_lines.size(), 1u);
    const std::string id = request_id_of(request_lines[0]);
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4') << "a version 4 UUID";
    EXPECT_TRUE(std::regex_match(
        request_lines[0],
        std::regex("REQUEST: \\[get_open_orders\\] on acct-1, with body: , uri: /v5/order/realtime, request_id: " +
                   id + " at [0-9]+")))
        << request_lines[0];

    const auto response_lines = lines(capture, kRestTarget, Level::Info, "RESPONSE: ");
    ASSERT_EQ(response_lines.size(), 1u);
    const std::string prefix = "RESPONSE: [get_open_orders] on acct-1, " +
                               vx_core::client::rest::common::debug_string(*result) +
                               ", | params Get open orders, request_id: " + id + " at ";
    ASSERT_TRUE(response_lines[0].starts_with(prefix)) << response_lines[0];
    EXPECT_TRUE(std::regex_match(response_lines[0].substr(prefix.size()), std::regex("[0-9]+ took [0-9]+ns")))
        << response_lines[0];
    EXPECT_TRUE(lines(capture, kLoopTarget, Level::Warn).empty());
}

// An order's description takes work to make: it is made only for a line
// that shows it, and then shown as given.
TEST_F(ExchangeClientTest, DescriptionIsMadeOnlyForALineThatShowsIt) {
    const struct {
        const char* name;
        vx_core::log::LevelFilter level;
        Reply reply;
        int made;
        const char* shown; // the line's text around the description, or null
    } cases[] = {
        {"accepted, info off", vx_core::log::LevelFilter::Warn, Reply::json(200, "{}"), 0, nullptr},
        {"refused, info off", vx_core::log::LevelFilter::Warn, Reply::text(429, "too many"), 1,
         "params: Place order for X"},
        {"accepted, info on", vx_core::log::LevelFilter::Info, Reply::json(200, "{}"), 1, "| params Place order for X,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.reply);
        auto client = make_client();
        ScopedCapture capture(c.level);
        int made = 0;
        auto description = vx_core::client::rest::common::Description::lazy([&made] {
            ++made;
            return std::string("Place order for X");
        });
        (void)run(client.post(uri("/order"), "place_order", std::move(description), std::optional<Query>(Query{})));
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(capture->contains("Place order for X"), c.shown != nullptr);
        if (c.shown != nullptr) {
            EXPECT_TRUE(capture->contains(c.shown));
        }
    }
}

TEST_F(ExchangeClientTest, UriWithoutPathIsLoggedAndSentAsSlash) {
    answer(Reply::json(200, "{}"));
    auto client = make_client();
    ScopedCapture capture;

    ASSERT_TRUE(run(client.get(uri(""), "ping", "Ping")).has_value());

    EXPECT_EQ(server.requests().at(0).target, "/");
    const auto request_lines = lines(capture, kRestTarget, Level::Info, "REQUEST: ");
    ASSERT_EQ(request_lines.size(), 1u);
    EXPECT_NE(request_lines[0].find(", uri: /, request_id: "), std::string::npos) << request_lines[0];
}

TEST_F(ExchangeClientTest, BuiltUriCarriesEncodedValuesAndTheSignedQuery) {
    answer(Reply::json(200, "{}"));
    auto client = make_client();
    auto builder = vx_core::client::uri_builder::UriBuilder::from_path("/api/v3/order");
    builder.add_kv("symbol", "BTC USDT").add_kv("note", "a&b=c#d+e");
    builder.add_kv("signature", fingerprint(builder.query()));
    const std::string signed_query(builder.query());
    const auto built = std::move(builder).build_uri("localhost:" + std::to_string(server.port()), true);
    ASSERT_TRUE(built.has_value()) << built.error();

    ASSERT_TRUE(run(client.get(*built, "get_order", "Get order")).has_value());

    const auto sent = server.requests().at(0);
    EXPECT_EQ(sent.target, "/api/v3/order?" + signed_query);
    const std::string unsigned_part = signed_query.substr(0, signed_query.find("&signature="));
    EXPECT_EQ(unsigned_part, "symbol=BTC%20USDT&note=a%26b%3Dc%23d%2Be");
    EXPECT_EQ(signed_query.substr(unsigned_part.size()), "&signature=" + fingerprint(unsigned_part));
}

// A connector picks its built-in host through host_override; the setting
// sends it to the loopback peer, which TLS then checks under its own name.
TEST_F(ExchangeClientTest, HostOverrideRedirectsABuiltInHost) {
    answer(Reply::json(200, "{}"));
    const std::string replacement = "localhost:" + std::to_string(server.port());
    ::setenv("ZORVANE_HOST_OVERRIDES", ("api.bybit.com=" + replacement).c_str(), 1);
    const std::string host = vx_core::client::host_override("api.bybit.com");
    ::unsetenv("ZORVANE_HOST_OVERRIDES");
    ASSERT_EQ(host, replacement);

    auto client = make_client();
    auto built = vx_core::client::uri_builder::UriBuilder::from_path("/v5/market/time").build_uri(host, true);
    ASSERT_TRUE(built.has_value());
    ASSERT_TRUE(run(client.get(*built, "get_time", "Get time")).has_value());
    EXPECT_EQ(server.requests().at(0).header("host"), replacement);
}

TEST_F(ExchangeClientTest, ReusesOnePooledConnectionPerClient) {
    answer(Reply::json(200, "{}"));
    auto first = make_client();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run(first.get(uri("/a"), "get_a", "A")).has_value());
    EXPECT_EQ(server.accepted_connections(), 1u);
    EXPECT_EQ(server.tls_handshakes(), 1u);

    // A second client for the same venue has a pool of its own.
    auto second = make_client();
    ASSERT_TRUE(run(second.get(uri("/a"), "get_a", "A")).has_value());
    ASSERT_TRUE(run(first.get(uri("/a"), "get_a", "A")).has_value());
    EXPECT_EQ(server.accepted_connections(), 2u);
}

TEST_F(ExchangeClientTest, ConnectionClosedByTheServerIsNotReused) {
    server.set_handler([](const RecordedRequest& request) {
        return request.target == "/closing" ? Reply::json(200, "{}").closing() : Reply::json(200, "{}");
    });
    auto client = make_client();
    ASSERT_TRUE(run(client.get(uri("/closing"), "get_a", "A")).has_value());
    ASSERT_TRUE(run(client.get(uri("/next"), "get_a", "A")).has_value());
    EXPECT_EQ(server.accepted_connections(), 2u);
}

// A reply that keeps the connection alive by HTTP/1.1's default, after which
// the server closes it: the pooled connection is found dead before anything
// is written, so even an order is sent at once on a new connection, with no
// failed attempt.
TEST_F(ExchangeClientTest, DeadPooledConnectionIsReplacedBeforeWriting) {
    server.set_handler([](const RecordedRequest& request) {
        if (request.target == "/first")
            return Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        return Reply::json(200, R"({"placed":true})");
    });
    auto client = make_client();
    ASSERT_TRUE(run(client.get(uri("/first"), "get_a", "A")).has_value());
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return server.open_connections() == 0; }));

    ScopedCapture capture;
    const auto placed = run(client.post(uri("/order"), "place_order", "Place order", std::optional<Query>(Query{})));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->content, R"({"placed":true})");
    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_EQ(server.accepted_connections(), 2u);
    EXPECT_TRUE(lines(capture, kLoopTarget, Level::Warn).empty());
}

TEST_F(ExchangeClientTest, ConcurrentRequestsOnOneClientEachGetTheirOwnId) {
    server.set_handler([](const RecordedRequest& request) { return Reply::json(200, request.target); });
    auto client = make_client();
    ScopedCapture capture;
    constexpr int kRequests = 16;
    std::vector<std::future<RestResult>> futures;
    for (int i = 0; i < kRequests; ++i)
        futures.push_back(boost::asio::co_spawn(vx_core::runtime::executor(),
                                                client.get(uri("/r/" + std::to_string(i)), "get_r", "R"),
                                                boost::asio::use_future));
    for (int i = 0; i < kRequests; ++i) {
        const auto result = futures[i].get();
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->content, "/r/" + std::to_string(i));
    }
    std::set<std::string> ids;
    for (const auto& line : lines(capture, kRestTarget, Level::Info, "RESPONSE: "))
        ids.insert(request_id_of(line));
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kRequests));
}

TEST_F(ExchangeClientTest, ServerOutsideTheTrustedRootsFailsTheHandshake) {
    vx_core::testing::TestCertificateAuthority other_ca;
    vx_core::testing::LoopbackHttpsServer untrusted(other_ca);
    untrusted.set_handler([](const RecordedRequest&) { return Reply::json(200, "{}"); });
    auto client = make_client();

    const auto result = run(client.get(
        Uri::parse(untrusted.base_url() + "/a").value(), "get_a", "A"));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ExchangeErrorKind::Send);
    EXPECT_NE(result.error().message().find("stage: Handshake"), std::string::npos) << result.error();
    EXPECT_NE(result.error().message().find("certificate verify failed"), std::string::npos) << result.error();
    EXPECT_EQ(untrusted.request_count(), 0u);
}

// An address literal is checked against the certificate's IP entries.
TEST_F(ExchangeClientTest, AddressLiteralIsVerifiedAsAnAddress) {
    answer(Reply::json(200, "{}"));
    auto client = make_client();
    const auto result =
        run(client.get(Uri::parse("https://127.0.0.1:" + std::to_string(server.port()) + "/a").value(), "get_a", "A"));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(server.requests().at(0).header("host"), "127.0.0.1:" + std::to_string(server.port()));
}

// Refused by the transport itself: tried once, with one warning, since
// every retry would be refused the same way.
TEST_F(ExchangeClientTest, PlainHttpAddressIsNeverSent) {
    answer(Reply::json(200, "{}"));
    auto client = make_client();
    ScopedCapture capture;
    const auto result =
        run(client.get(Uri::parse("http://localhost:" + std::to_string(server.port()) + "/a").value(), "get_a", "A"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ExchangeErrorKind::Send);
    EXPECT_NE(result.error().message().find("only https addresses are served"), std::string::npos);
    EXPECT_EQ(server.accepted_connections(), 0u);
    EXPECT_EQ(capture->find("Failed to send request").size(), 1u);
    EXPECT_FALSE(capture->contains("retries remaining"));
}

// A rehearsal runs a request up to the wire: the body is written and the
// attempt signed, then the transport refuses it. Nothing reaches the peer,
// no connection opens, nothing is logged, and the same client's next real
// request goes out as ever, on the pool's first connection.
TEST_F(ExchangeClientTest, RehearsalIsSignedButNeverSentNorLogged) {
    answer(Reply::json(200, "{}"));
    StampSigner signer;
    const auto signatures = signer.log;
    auto client = make_client(short_limits(), signer);
    ScopedCapture capture;
    const auto place = [&] {
        return client.post(uri("/v5/order/create"), "place_order", "Place order",
                           std::optional<Query>(Query{{"qty", "0.01"}, {"symbol", "BTCUSDT"}}));
    };

    const std::optional<RestResult> rehearsed = vx_core::testing::rehearse(place(), 2s);
    EXPECT_FALSE(vx_core::runtime::rehearsing()) << "the flag outlived the rehearsal";

    ASSERT_TRUE(rehearsed.has_value()) << "the rehearsal did not end";
    ASSERT_FALSE(rehearsed->has_value());
    EXPECT_EQ(rehearsed->error().kind(), ExchangeErrorKind::Send);
    EXPECT_NE(rehearsed->error().message().find("a rehearsal is not sent"), std::string::npos)
        << rehearsed->error().message();
    ASSERT_EQ(signatures->attempts().size(), 1u) << "one attempt, signed, and not tried again";
    EXPECT_EQ(signatures->attempts()[0].body, R"({"qty":"0.01","symbol":"BTCUSDT"})");
    EXPECT_EQ(server.accepted_connections(), 0u);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(capture.sink().records().empty()) << capture.sink().records().front().text;

    ASSERT_TRUE(run(place()).has_value());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, R"({"qty":"0.01","symbol":"BTCUSDT"})");
    EXPECT_EQ(server.accepted_connections(), 1u);
    EXPECT_EQ(lines(capture, kRestTarget, Level::Info, "REQUEST: ").size(), 1u);
}

TEST_F(ExchangeClientTest, DebugTextShowsNoSecret) {
    StampSigner signer;
    signer.api_key = "visible-key";
    auto client = make_client(short_limits(), signer);
    EXPECT_EQ(debug_string(client), "ExchangeClient { client: Client, error_handler: ExchangeErrorHandler, "
                                    "headers_builder: StampSigner { api_key: \"visible-key\" } }");
    EXPECT_EQ(debug_string_pretty(client), "ExchangeClient {\n"
                                           "    client: Client,\n"
                                           "    error_handler: ExchangeErrorHandler,\n"
                                           "    headers_builder: StampSigner { api_key: \"visible-key\" },\n"
                                           "}");
}

} // namespace
