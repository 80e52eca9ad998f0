#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "vx_core/testing/loopback_https_server.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

using vx_core::testing::LoopbackHttpsServer;
using vx_core::testing::RecordedRequest;
using vx_core::testing::Reply;
using vx_core::testing::TestCertificateAuthority;
using vx_core::testing::wait_until;

constexpr auto nothrow = asio::as_tuple(asio::use_awaitable);

struct Response {
    error_code error;
    http::response<http::string_body> message;
};

http::request<http::string_body> make_request(http::verb verb, std::string target, std::string body = {}) {
    http::request<http::string_body> request{verb, target, 11};
    request.set(http::field::host, "localhost");
    request.body() = std::move(body);
    request.prepare_payload();
    return request;
}

// One TLS connection to the server, driven to completion call by call, with a
// deadline on each call so a misbehaving server fails the test instead of
// hanging it.
class HttpsClient {
public:
    HttpsClient(ssl::context& tls, std::uint16_t port) : stream_(io_, tls), port_(port) {
        SSL_set_tlsext_host_name(stream_.native_handle(), "localhost");
    }

    error_code connect(std::chrono::milliseconds timeout = 5s) { return run(do_connect(timeout)); }

    Response send(http::request<http::string_body> request, std::chrono::milliseconds timeout = 5s) {
        if (error_code error = write(std::move(request), timeout))
            return {error, {}};
        return read(timeout);
    }

    error_code write(http::request<http::string_body> request, std::chrono::milliseconds timeout = 5s) {
        return run(do_write(std::move(request), timeout));
    }

    Response read(std::chrono::milliseconds timeout = 5s) { return run(do_read(timeout)); }

private:
    template <class T>
    T run(asio::awaitable<T> operation) {
        std::optional<T> result;
        asio::co_spawn(io_, std::move(operation), [&](std::exception_ptr, T value) { result = std::move(value); });
        io_.restart();
        io_.run();
        return std::move(*result);
    }

    asio::awaitable<error_code> do_connect(std::chrono::milliseconds timeout) {
        auto& tcp_layer = beast::get_lowest_layer(stream_);
        tcp_layer.expires_after(timeout);
        auto [error] = co_await tcp_layer.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_), nothrow);
        if (!error)
            std::tie(error) = co_await stream_.async_handshake(ssl::stream_base::client, nothrow);
        tcp_layer.expires_never();
        co_return error;
    }

    asio::awaitable<error_code> do_write(http::request<http::string_body> request, std::chrono::milliseconds timeout) {
        auto& tcp_layer = beast::get_lowest_layer(stream_);
        tcp_layer.expires_after(timeout);
        auto [error, bytes] = co_await http::async_write(stream_, request, nothrow);
        tcp_layer.expires_never();
        co_return error;
    }

    asio::awaitable<Response> do_read(std::chrono::milliseconds timeout) {
        auto& tcp_layer = beast::get_lowest_layer(stream_);
        tcp_layer.expires_after(timeout);
        http::response_parser<http::string_body> parser;
        parser.body_limit(64u << 20);
        auto [error, bytes] = co_await http::async_read(stream_, buffer_, parser, nothrow);
        tcp_layer.expires_never();
        co_return Response{error, parser.release()};
    }

    asio::io_context io_;
    ssl::stream<beast::tcp_stream> stream_;
    beast::flat_buffer buffer_;
    std::uint16_t port_;
};

class LoopbackHttpsServerTest : public ::testing::Test {
protected:
    Response get(std::string target, std::chrono::milliseconds timeout = 5s) {
        HttpsClient client(tls_, server_.port());
        if (error_code error = client.connect())
            return {error, {}};
        return client.send(make_request(http::verb::get, std::move(target)), timeout);
    }

    TestCertificateAuthority ca_;
    LoopbackHttpsServer server_{ca_};
    ssl::context tls_ = ca_.make_client_context("localhost");
};

TEST_F(LoopbackHttpsServerTest, AnswersAVerifiedRequestAndRecordsIt) {
    server_.set_handler([](const RecordedRequest& request) {
        return Reply::json(201, R"({"echo":")" + request.body + "\"}").with_header("X-Reply", "yes");
    });
    HttpsClient client(tls_, server_.port());
    ASSERT_FALSE(client.connect());
    auto request = make_request(http::verb::post, "/v5/order/create?category=spot", "abc");
    request.set("X-Api-Key", "key-1");
    const Response response = client.send(std::move(request));

    ASSERT_FALSE(response.error) << response.error.message();
    EXPECT_EQ(response.message.result_int(), 201u);
    EXPECT_EQ(response.message.body(), R"({"echo":"abc"})");
    EXPECT_EQ(response.message["X-Reply"], "yes");
    EXPECT_EQ(response.message[http::field::content_type], "application/json");

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v5/order/create?category=spot");
    EXPECT_EQ(requests[0].body, "abc");
    EXPECT_EQ(requests[0].header("x-api-key"), "key-1"); // names compare case-insensitively
    EXPECT_EQ(requests[0].header("Host"), "localhost");
    EXPECT_EQ(requests[0].header("X-Missing"), std::nullopt);
    EXPECT_EQ(requests[0].connection_id, 1u);
    EXPECT_EQ(server_.accepted_connections(), 1u);
    EXPECT_EQ(server_.tls_handshakes(), 1u);
}

TEST_F(LoopbackHttpsServerTest, ClientThatDoesNotTrustTheCertificateFailsTheHandshake) {
    const TestCertificateAuthority stranger;
    struct Case {
        const char* name;
        ssl::context tls;
    };
    Case cases[] = {
        {"other CA", stranger.make_client_context("localhost")},
        {"host name mismatch", ca_.make_client_context("exchange.example.com")},
        {"IP mismatch", ca_.make_client_context("10.1.2.3")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsClient client(c.tls, server_.port());
        const error_code error = client.connect();
        ASSERT_TRUE(error);
        EXPECT_EQ(error.category(), asio::error::get_ssl_category()) << error.message();
    }
    EXPECT_TRUE(wait_until([&] { return server_.accepted_connections() == 3; }));
    EXPECT_EQ(server_.tls_handshakes(), 0u);
    EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(LoopbackHttpsServerTest, UnscriptedRequestsGet404AndAThrowingHandler500) {
    EXPECT_EQ(get("/anything").message.result_int(), 404u);
    server_.set_handler([](const RecordedRequest&) -> Reply { throw std::runtime_error("boom"); });
    const Response response = get("/anything");
    EXPECT_EQ(response.message.result_int(), 500u);
    EXPECT_NE(response.message.body().find("boom"), std::string::npos);
}

TEST_F(LoopbackHttpsServerTest, KeepsTheConnectionAliveUntilAReplyClosesIt) {
    server_.set_handler([](const RecordedRequest& request) {
        Reply reply = Reply::text(200, request.target);
        if (request.target == "/last")
            reply.closing();
        return reply;
    });
    HttpsClient client(tls_, server_.port());
    ASSERT_FALSE(client.connect());
    for (const char* target : {"/a", "/b", "/last"}) {
        SCOPED_TRACE(target);
        const Response response = client.send(make_request(http::verb::get, target));
        ASSERT_FALSE(response.error) << response.error.message();
        EXPECT_EQ(response.message.body(), target);
        EXPECT_EQ(response.message.keep_alive(), std::string_view(target) != "/last");
    }
    // The server has closed its side; the connection is no longer usable.
    EXPECT_TRUE(client.send(make_request(http::verb::get, "/after")).error);

    EXPECT_EQ(server_.accepted_connections(), 1u);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests)
        EXPECT_EQ(request.connection_id, 1u);
}

TEST_F(LoopbackHttpsServerTest, ScriptedFaultsReachTheClient) {
    server_.set_handler([](const RecordedRequest& request) {
        if (request.target == "/reset")
            return Reply::reset();
        if (request.target == "/malformed")
            return Reply::malformed();
        if (request.target == "/truncated")
            return Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
        return Reply::text(200, "ok");
    });
    struct Case {
        const char* target;
        error_code expected;
    };
    const Case cases[] = {
        {"/reset", asio::error::connection_reset},
        {"/malformed", http::error::bad_version},
        {"/truncated", http::error::partial_message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const Response response = get(c.target);
        EXPECT_EQ(response.error, c.expected) << response.error.message();
    }
    EXPECT_EQ(server_.request_count(), 3u); // each request arrived before the fault
}

TEST_F(LoopbackHttpsServerTest, DelayedReplyArrivesLateAndTripsAShorterClientTimeout) {
    // The reply the short timeout must miss comes much later than the timeout,
    // so a client thread held off the CPU for a while still sees it trip.
    server_.set_handler([](const RecordedRequest& request) {
        return Reply::text(200, "late").after(request.target == "/slow" ? 60ms : 2s);
    });

    const auto start = std::chrono::steady_clock::now();
    const Response patient = get("/slow", 5s);
    ASSERT_FALSE(patient.error) << patient.error.message();
    EXPECT_EQ(patient.message.body(), "late");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);

    EXPECT_EQ(get("/slower", 20ms).error, beast::error::timeout);
}

TEST_F(LoopbackHttpsServerTest, StalledRequestNeverAnswersAndEndsWhenTheClientLeaves) {
    server_.set_handler([](const RecordedRequest&) { return Reply::stall(); });
    HttpsClient client(tls_, server_.port());
    ASSERT_FALSE(client.connect());
    ASSERT_FALSE(client.write(make_request(http::verb::get, "/stall")));
    ASSERT_TRUE(wait_until([&] { return server_.request_count() == 1; }));
    EXPECT_EQ(server_.open_connections(), 1u);
    EXPECT_EQ(client.read(50ms).error, beast::error::timeout);
    // The client's timeout closed its socket; the stalled connection follows.
    EXPECT_TRUE(wait_until([&] { return server_.open_connections() == 0; }));
}

TEST_F(LoopbackHttpsServerTest, ReplyOfSizeSendsExactlyThatManyBytes) {
    constexpr std::size_t size = (1u << 20) + 7;
    server_.set_handler([](const RecordedRequest&) { return Reply::of_size(size); });
    const Response response = get("/big");
    ASSERT_FALSE(response.error) << response.error.message();
    EXPECT_EQ(response.message.body().size(), size);
    EXPECT_EQ(response.message[http::field::content_length], std::to_string(size));
}

TEST_F(LoopbackHttpsServerTest, ResetsTheFirstConnectionsAtAcceptBeforeTheHandshake) {
    server_.set_handler([](const RecordedRequest&) { return Reply::text(200, "ok"); });
    server_.reset_on_accept(2);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        HttpsClient client(tls_, server_.port());
        EXPECT_TRUE(client.connect());
    }
    const Response third = get("/");
    ASSERT_FALSE(third.error) << third.error.message();
    EXPECT_EQ(third.message.body(), "ok");
    EXPECT_EQ(server_.accepted_connections(), 3u);
    EXPECT_EQ(server_.tls_handshakes(), 1u);
    EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(LoopbackHttpsServerTest, ResetsAfterReadingTheNextRequests) {
    server_.set_handler([](const RecordedRequest&) { return Reply::text(200, "ok"); });
    server_.reset_after_request(1);
    EXPECT_EQ(get("/first").error, asio::error::connection_reset);
    const Response second = get("/second");
    ASSERT_FALSE(second.error) << second.error.message();
    EXPECT_EQ(second.message.body(), "ok");

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u); // the reset request was read and recorded
    EXPECT_EQ(requests[0].target, "/first");
    EXPECT_EQ(requests[1].connection_id, 2u);
}

TEST(LoopbackHttpsServer, StopsPromptlyWhileRequestsStallOrWait) {
    const TestCertificateAuthority ca;
    auto tls = ca.make_client_context();
    auto server = std::make_unique<LoopbackHttpsServer>(ca);
    server->set_handler([](const RecordedRequest& request) {
        return request.target == "/stall" ? Reply::stall() : Reply::text(200, "late").after(10s);
    });
    HttpsClient stalled(tls, server->port());
    HttpsClient waiting(tls, server->port());
    ASSERT_FALSE(stalled.connect());
    ASSERT_FALSE(waiting.connect());
    ASSERT_FALSE(stalled.write(make_request(http::verb::get, "/stall")));
    ASSERT_FALSE(waiting.write(make_request(http::verb::get, "/wait")));
    ASSERT_TRUE(wait_until([&] { return server->request_count() == 2; }));

    const auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Both connections went down with the server rather than hanging.
    for (HttpsClient* client : {&stalled, &waiting}) {
        const error_code error = client->read(2s).error;
        EXPECT_TRUE(error);
        EXPECT_NE(error, beast::error::timeout);
    }
}

} // namespace
