#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "vx_core/testing/loopback_wss_server.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

using vx_core::testing::HttpHeader;
using vx_core::testing::LoopbackWssServer;
using vx_core::testing::RecordedRequest;
using vx_core::testing::TestCertificateAuthority;
using vx_core::testing::wait_until;
using vx_core::testing::WsFrame;
using Kind = WsFrame::Kind;

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

struct Received {
    error_code error;
    WsFrame frame;
};

// A WebSocket client over TLS, driven call by call on its own io_context; a
// call that outlives its deadline closes the socket and reports a timeout.
class WssClient {
public:
    WssClient(ssl::context& tls, std::uint16_t port) : ws_(io_, tls), port_(port) {
        SSL_set_tlsext_host_name(ws_.next_layer().native_handle(), "localhost");
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            const std::string text(payload);
            if (kind == websocket::frame_type::ping)
                control_.push_back(WsFrame::ping(text));
            else if (kind == websocket::frame_type::pong)
                control_.push_back(WsFrame::pong(text));
            else
                control_.push_back(WsFrame::close(ws_.reason().code, text));
        });
    }

    error_code connect(std::string target = "/ws", std::vector<HttpHeader> headers = {}) {
        return run(do_connect(std::move(target), std::move(headers)), 5s, error_code(beast::error::timeout));
    }

    error_code send(WsFrame frame) { return run(do_send(std::move(frame)), 5s, error_code(beast::error::timeout)); }

    Received read(std::chrono::milliseconds timeout = 5s) {
        return run(do_read(), timeout, Received{beast::error::timeout, {}});
    }

    const websocket::response_type& upgrade_response() const { return response_; }
    websocket::close_reason reason() const { return ws_.reason(); }
    // Ping, pong and close frames the server sent, in order.
    const std::vector<WsFrame>& control() const { return control_; }

private:
    template <class T>
    T run(asio::awaitable<T> operation, std::chrono::milliseconds timeout, T on_timeout) {
        std::optional<T> result;
        asio::co_spawn(io_, std::move(operation), [&](std::exception_ptr, T value) { result = std::move(value); });
        io_.restart();
        io_.run_for(timeout);
        if (result)
            return std::move(*result);
        error_code ignored;
        beast::get_lowest_layer(ws_).close(ignored);
        io_.restart();
        io_.run();
        return on_timeout;
    }

    asio::awaitable<error_code> do_connect(std::string target, std::vector<HttpHeader> headers) {
        auto [error] = co_await beast::get_lowest_layer(ws_).async_connect(
            tcp::endpoint(asio::ip::address_v4::loopback(), port_), kNoThrow);
        if (!error)
            std::tie(error) = co_await ws_.next_layer().async_handshake(ssl::stream_base::client, kNoThrow);
        if (!error) {
            ws_.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
                for (const auto& header : headers)
                    request.set(header.name, header.value);
            }));
            std::tie(error) = co_await ws_.async_handshake(response_, "localhost:" + std::to_string(port_), target,
                                                           kNoThrow);
        }
        co_return error;
    }

    asio::awaitable<error_code> do_send(WsFrame frame) {
        error_code error;
        switch (frame.kind) {
        case Kind::Text:
        case Kind::Binary:
            ws_.text(frame.kind == Kind::Text);
            std::tie(error, std::ignore) = co_await ws_.async_write(asio::buffer(frame.payload), kNoThrow);
            break;
        case Kind::Ping:
            std::tie(error) = co_await ws_.async_ping(websocket::ping_data(frame.payload), kNoThrow);
            break;
        case Kind::Pong:
            std::tie(error) = co_await ws_.async_pong(websocket::ping_data(frame.payload), kNoThrow);
            break;
        case Kind::Close: {
            websocket::close_reason reason(frame.close_code);
            reason.reason = frame.payload;
            std::tie(error) = co_await ws_.async_close(reason, kNoThrow);
            break;
        }
        }
        co_return error;
    }

    asio::awaitable<Received> do_read() {
        beast::flat_buffer buffer;
        auto [error, bytes] = co_await ws_.async_read(buffer, kNoThrow);
        Received received{error, {}};
        if (!error) {
            std::string data = beast::buffers_to_string(buffer.data());
            received.frame = ws_.got_text() ? WsFrame::text(std::move(data)) : WsFrame::binary(std::move(data));
        }
        co_return received;
    }

    asio::io_context io_;
    websocket::stream<ssl::stream<tcp::socket>> ws_;
    websocket::response_type response_;
    std::vector<WsFrame> control_;
    std::uint16_t port_;
};

class LoopbackWssServerTest : public ::testing::Test {
protected:
    // A client whose upgrade went through; null (and a failure) otherwise.
    std::unique_ptr<WssClient> open_client(std::string target = "/ws") {
        auto client = std::make_unique<WssClient>(tls_, server_.port());
        if (const error_code error = client->connect(std::move(target))) {
            ADD_FAILURE() << "connect: " << error.message();
            return nullptr;
        }
        return client;
    }

    TestCertificateAuthority ca_;
    LoopbackWssServer server_{ca_};
    ssl::context tls_ = ca_.make_client_context("localhost");
};

TEST_F(LoopbackWssServerTest, EchoesMessagesAndRecordsThemPerConnection) {
    server_.set_message_handler(LoopbackWssServer::echo());
    WssClient client(tls_, server_.port());
    ASSERT_FALSE(client.connect("/v5/public/spot?compress=false", {{"X-Token", "t-1"}}));

    const std::string bytes("\x00\x01\xff", 3);
    for (const WsFrame& frame : {WsFrame::text(R"({"op":"subscribe"})"), WsFrame::binary(bytes)}) {
        SCOPED_TRACE(frame.payload);
        ASSERT_FALSE(client.send(frame));
        const Received echoed = client.read();
        ASSERT_FALSE(echoed.error) << echoed.error.message();
        EXPECT_EQ(echoed.frame, frame);
    }

    EXPECT_EQ(server_.open_connection_ids(), std::vector<std::size_t>{1});
    EXPECT_EQ(server_.accepted_connections(), 1u);
    EXPECT_EQ(server_.websocket_handshakes(), 1u);
    EXPECT_EQ(server_.received(1), (std::vector{WsFrame::text(R"({"op":"subscribe"})"), WsFrame::binary(bytes)}));
    const auto upgrades = server_.upgrade_requests();
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(upgrades[0].method, "GET");
    EXPECT_EQ(upgrades[0].target, "/v5/public/spot?compress=false");
    EXPECT_EQ(upgrades[0].header("x-token"), "t-1");
}

TEST_F(LoopbackWssServerTest, AcceptHookRejectsTheUpgradeWithAStatus) {
    server_.set_accept_hook([](const RecordedRequest& upgrade) -> std::optional<unsigned> {
        if (upgrade.header("X-Token") == "good")
            return std::nullopt;
        return 403;
    });
    WssClient rejected(tls_, server_.port());
    EXPECT_EQ(rejected.connect("/ws", {{"X-Token", "bad"}}), websocket::error::upgrade_declined);
    EXPECT_EQ(rejected.upgrade_response().result_int(), 403u);

    WssClient accepted(tls_, server_.port());
    ASSERT_FALSE(accepted.connect("/ws", {{"X-Token", "good"}}));
    EXPECT_EQ(accepted.upgrade_response().result_int(), 101u);

    EXPECT_EQ(server_.upgrade_requests().size(), 2u);
    EXPECT_EQ(server_.websocket_handshakes(), 1u);
    EXPECT_EQ(server_.open_connection_ids(), std::vector<std::size_t>{2});
}

TEST_F(LoopbackWssServerTest, HandlerRepliesInOrderAndMayCloseTheConnection) {
    server_.set_message_handler([](std::size_t, const WsFrame& message) {
        if (message.payload == "bye")
            return std::vector{WsFrame::text("ack"), WsFrame::close(4000, "done")};
        return std::vector{WsFrame::text("1"), WsFrame::text("2")};
    });
    auto client = open_client();
    ASSERT_TRUE(client);
    ASSERT_FALSE(client->send(WsFrame::text("hi")));
    EXPECT_EQ(client->read().frame, WsFrame::text("1"));
    EXPECT_EQ(client->read().frame, WsFrame::text("2"));

    ASSERT_FALSE(client->send(WsFrame::text("bye")));
    EXPECT_EQ(client->read().frame, WsFrame::text("ack"));
    EXPECT_EQ(client->read().error, websocket::error::closed);
    EXPECT_EQ(client->reason().code, 4000);
    EXPECT_EQ(client->reason().reason, "done");
    EXPECT_TRUE(wait_until([&] { return server_.open_connections() == 0; }));
    // The client answered the close (echoing the code); the server keeps that too.
    EXPECT_TRUE(wait_until([&] {
        const auto frames = server_.received(1);
        return !frames.empty() && frames.back() == WsFrame::close(4000);
    })) << ::testing::PrintToString(server_.received(1));
}

TEST_F(LoopbackWssServerTest, PushesToOneConnectionOrToAll) {
    auto first = open_client();
    auto second = open_client();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(server_.open_connection_ids(), (std::vector<std::size_t>{1, 2}));

    EXPECT_TRUE(server_.send(1, WsFrame::text("only-first")));
    EXPECT_EQ(server_.broadcast(WsFrame::binary("all")), 2u);
    EXPECT_FALSE(server_.send(42, WsFrame::text("nobody")));

    EXPECT_EQ(first->read().frame, WsFrame::text("only-first"));
    EXPECT_EQ(first->read().frame, WsFrame::binary("all"));
    EXPECT_EQ(second->read().frame, WsFrame::binary("all"));
}

TEST_F(LoopbackWssServerTest, ClosesAConnectionWithACode) {
    auto client = open_client();
    ASSERT_TRUE(client);
    ASSERT_TRUE(server_.close(1, 1001, "going away"));

    EXPECT_EQ(client->read().error, websocket::error::closed);
    EXPECT_EQ(client->reason().code, 1001);
    EXPECT_EQ(client->reason().reason, "going away");
    EXPECT_TRUE(wait_until([&] { return server_.open_connections() == 0; }));
    EXPECT_FALSE(server_.send(1, WsFrame::text("late")));
}

TEST_F(LoopbackWssServerTest, RecordsTheClientsCloseFrame) {
    auto client = open_client();
    ASSERT_TRUE(client);
    // The client's close operation completes once the server has answered.
    ASSERT_FALSE(client->send(WsFrame::close(1000, "client done")));
    EXPECT_EQ(client->reason().code, 1000);
    EXPECT_TRUE(wait_until([&] { return server_.open_connections() == 0; }));
    EXPECT_EQ(server_.received(1), std::vector{WsFrame::close(1000, "client done")});
}

TEST_F(LoopbackWssServerTest, DropsTheLinkWithoutACloseFrameAfterQueuedFrames) {
    auto client = open_client();
    ASSERT_TRUE(client);
    ASSERT_TRUE(server_.send(1, WsFrame::text("last words")));
    ASSERT_TRUE(server_.drop(1));

    EXPECT_EQ(client->read().frame, WsFrame::text("last words"));
    const Received after = client->read();
    EXPECT_TRUE(after.error);
    EXPECT_NE(after.error, websocket::error::closed);
    EXPECT_NE(after.error, beast::error::timeout);
    EXPECT_TRUE(client->control().empty()); // no close frame came
    EXPECT_TRUE(wait_until([&] { return server_.open_connections() == 0; }));
    EXPECT_FALSE(server_.drop(1));
}

TEST_F(LoopbackWssServerTest, PingsAreAnsweredAndRecordedBothWays) {
    auto client = open_client();
    ASSERT_TRUE(client);

    // Server ping: the client answers while it reads the next message.
    ASSERT_TRUE(server_.ping(1, "s-1"));
    ASSERT_TRUE(server_.send(1, WsFrame::text("after ping")));
    EXPECT_EQ(client->read().frame, WsFrame::text("after ping"));
    EXPECT_TRUE(wait_until([&] {
        const auto frames = server_.received(1);
        return !frames.empty() && frames.back() == WsFrame::pong("s-1");
    }));

    // Client ping: the server records it and its pong precedes the next push.
    ASSERT_FALSE(client->send(WsFrame::ping("c-1")));
    ASSERT_TRUE(wait_until([&] {
        const auto frames = server_.received(1);
        return !frames.empty() && frames.back() == WsFrame::ping("c-1");
    }));
    ASSERT_TRUE(server_.send(1, WsFrame::text("after pong")));
    EXPECT_EQ(client->read().frame, WsFrame::text("after pong"));
    EXPECT_EQ(client->control(), (std::vector{WsFrame::ping("s-1"), WsFrame::pong("c-1")}));
}

TEST_F(LoopbackWssServerTest, StopAcceptingRefusesNewConnectionsUntilResumedOnTheSamePort) {
    server_.set_message_handler(LoopbackWssServer::echo());
    auto survivor = open_client();
    ASSERT_TRUE(survivor);
    const auto port = server_.port();

    server_.stop_accepting();
    EXPECT_FALSE(server_.accepting());
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        WssClient refused(tls_, server_.port());
        EXPECT_EQ(refused.connect(), asio::error::connection_refused);
    }
    // Connections made before stay up.
    ASSERT_FALSE(survivor->send(WsFrame::text("still here")));
    EXPECT_EQ(survivor->read().frame, WsFrame::text("still here"));

    ASSERT_TRUE(server_.resume_accepting());
    EXPECT_TRUE(server_.accepting());
    EXPECT_EQ(server_.port(), port);
    auto next = open_client();
    ASSERT_TRUE(next);
    EXPECT_EQ(server_.accepted_connections(), 2u);
    EXPECT_EQ(server_.open_connection_ids(), (std::vector<std::size_t>{1, 2}));
}

// A server that goes away: every link dropped, then nobody answers, then back.
TEST_F(LoopbackWssServerTest, DropAllAndStopAcceptingSimulateAnOutage) {
    auto first = open_client();
    auto second = open_client();
    ASSERT_TRUE(first && second);

    server_.stop_accepting();
    EXPECT_EQ(server_.drop_all(), 2u);
    EXPECT_TRUE(first->read().error);
    EXPECT_TRUE(second->read().error);
    EXPECT_TRUE(wait_until([&] { return server_.open_connections() == 0; }));
    WssClient refused(tls_, server_.port());
    EXPECT_EQ(refused.connect(), asio::error::connection_refused);

    ASSERT_TRUE(server_.resume_accepting());
    EXPECT_TRUE(open_client());
}

TEST(LoopbackWssServer, StopsPromptlyWithOpenConnections) {
    const TestCertificateAuthority ca;
    auto tls = ca.make_client_context();
    auto server = std::make_unique<LoopbackWssServer>(ca);
    WssClient client(tls, server->port());
    ASSERT_FALSE(client.connect());

    const auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    const Received after = client.read(2s);
    EXPECT_TRUE(after.error);
    EXPECT_NE(after.error, beast::error::timeout);
}

} // namespace
