#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "rest/rest_test_support.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/scoped_env.hpp"

// The send-and-retry loop and the request's time limit against a scripted
// peer: which failures are sent again, for which methods, and what is logged.

namespace {

using namespace std::chrono_literals;
using namespace rest_test;
using vx_core::client::rest::exchange_client::RestResult;
using vx_core::log::Level;
using vx_core::log::ScopedCapture;
using vx_core::testing::RecordedRequest;
using vx_core::testing::Reply;

using SendRetryTest = RestClientTest;

// Sends one request of `method` with a small JSON body (none for GET).
RestResult send(const Client& client, HTTPMethod method, vx_core::client::Uri uri) {
    const std::optional<Query> body = Query{{"qty", "1"}};
    switch (method) {
    case HTTPMethod::Get:
        return run(client.get(std::move(uri), "op", "Op"));
    case HTTPMethod::Post:
        return run(client.post(std::move(uri), "op", "Op", body));
    case HTTPMethod::Put:
        return run(client.put(std::move(uri), "op", "Op", body));
    case HTTPMethod::Delete:
        return run(client.delete_(std::move(uri), "op", "Op", body));
    case HTTPMethod::Patch:
        return run(client.patch(std::move(uri), "op", "Op", body));
    }
    return run(client.get(std::move(uri), "op", "Op"));
}

// A reset right after accept reaches the client while it connects or in
// its TLS handshake, depending on timing; either way nothing was sent.
const std::string kResetFailure = R"(TransportError \{ stage: (Connect|Handshake), host: "localhost:[0-9]+", cause: .*)";

std::vector<std::string> expected_warning_pairs(std::size_t failures) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < failures; ++i) {
        out.push_back(R"(REQUEST: \[op\] Failed to send request: )" + kResetFailure);
        out.push_back(R"(REQUEST: \[op\] )" + std::to_string(4 - i) + " retries remaining");
    }
    return out;
}

void expect_lines_match(const std::vector<std::string>& actual, const std::vector<std::string>& patterns) {
    ASSERT_EQ(actual.size(), patterns.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(std::regex_match(actual[i], std::regex(patterns[i]))) << actual[i] << "\nexpected: " << patterns[i];
}

struct ResetCase {
    HTTPMethod method;
    std::size_t resets;
};

// Connections reset before the TLS handshake never carried the request, so
// every method is sent again: k failures give k warning pairs counting down
// from 4, and the (k+1)th attempt gets the reply.
TEST_F(SendRetryTest, ConnectionsResetBeforeTheHandshakeAreRetriedForEveryMethod) {
    const ResetCase cases[] = {{HTTPMethod::Get, 1}, {HTTPMethod::Get, 4}, {HTTPMethod::Post, 2},
                               {HTTPMethod::Put, 1}, {HTTPMethod::Delete, 3}, {HTTPMethod::Patch, 4}};
    answer(Reply::json(200, "{}"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(as_str(c.method)) + " after " + std::to_string(c.resets) + " resets");
        auto client = make_client();
        const auto accepted_before = server.accepted_connections();
        server.reset_on_accept(c.resets);
        ScopedCapture capture;

        const auto result = send(client, c.method, uri("/order"));

        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(server.accepted_connections() - accepted_before, c.resets + 1);
        expect_lines_match(lines(capture, kLoopTarget, Level::Warn), expected_warning_pairs(c.resets));

        // One request line per attempt, all with the request's id and start.
        const auto request_lines = lines(capture, kRestTarget, Level::Info, "REQUEST: ");
        ASSERT_EQ(request_lines.size(), c.resets + 1);
        std::set<std::string> tails;
        for (const auto& line : request_lines)
            tails.insert(line.substr(line.find("request_id: ")));
        EXPECT_EQ(tails.size(), 1u) << "same request id and start time on every attempt";
    }
}

TEST_F(SendRetryTest, FiveFailedSendsEndWithTheSendError) {
    for (const HTTPMethod method : {HTTPMethod::Get, HTTPMethod::Post}) {
        SCOPED_TRACE(as_str(method));
        auto client = make_client();
        server.reset_on_accept(5);
        ScopedCapture capture;
        const auto started = std::chrono::steady_clock::now();

        const auto result = send(client, method, uri("/order"));

        const auto elapsed = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), ExchangeErrorKind::Send);
        EXPECT_EQ(result.error().code(), std::nullopt);
        EXPECT_FALSE(result.error().outcome_unknown()) << "never written: provably not carried out";
        const std::string id = request_id_of(result.error().message());
        EXPECT_TRUE(std::regex_match(result.error().message(),
                                     std::regex("Unable to send " + std::string(as_str(method)) +
                                                " request, request_id: " + id + ": " + kResetFailure)))
            << result.error().message();

        EXPECT_EQ(lines(capture, kRestTarget, Level::Info, "REQUEST: ").size(), 5u);
        EXPECT_EQ(lines(capture, kRestTarget, Level::Info, "RESPONSE: ").size(), 0u);
        // No warning after the fifth failure.
        expect_lines_match(lines(capture, kLoopTarget, Level::Warn), expected_warning_pairs(4));
        for (const auto& line : lines(capture, kRestTarget, Level::Info, "REQUEST: "))
            EXPECT_EQ(request_id_of(line), id);
        EXPECT_GE(elapsed, 80ms) << "four pauses of 20 ms";
    }
}

// A GET that reached the server and lost its connection is sent again,
// signed afresh each time.
TEST_F(SendRetryTest, GetIsResentAfterLosingItsConnectionWithAFreshSignature) {
    answer(Reply::json(200, "{}"));
    auto client = make_client();
    server.reset_after_request(2);

    const auto result = run(client.get(uri("/positions?category=linear"), "op", "Op"));

    ASSERT_TRUE(result.has_value()) << result.error();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    std::set<std::string> stamps;
    for (const auto& request : requests) {
        stamps.insert(*request.header("x-stamp"));
        EXPECT_EQ(request.header("x-sign"),
                  fingerprint(signed_text(*request.header("x-stamp"), "GET", request.target, request.body)));
    }
    EXPECT_EQ(stamps.size(), 3u);
}

// An order whose bytes reached the server may have been placed: losing the
// connection afterwards is not a reason to place it again.
TEST_F(SendRetryTest, MethodsWithEffectsAreNotResentOnceWritten) {
    answer(Reply::json(200, "{}"));
    for (const HTTPMethod method : {HTTPMethod::Post, HTTPMethod::Put, HTTPMethod::Delete, HTTPMethod::Patch}) {
        SCOPED_TRACE(as_str(method));
        auto client = make_client();
        const auto before = server.request_count();
        server.reset_after_request(1);
        ScopedCapture capture;

        const auto result = send(client, method, uri("/order"));

        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), ExchangeErrorKind::Send);
        EXPECT_TRUE(result.error().outcome_unknown());
        EXPECT_TRUE(result.error().message().starts_with("Unable to send " + std::string(as_str(method)) + " request"))
            << result.error().message();
        EXPECT_EQ(server.request_count() - before, 1u);
        const auto warnings = lines(capture, kLoopTarget, Level::Warn);
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_TRUE(warnings[0].starts_with("REQUEST: [op] Failed to send request: TransportError { stage: Read"))
            << warnings[0];
        EXPECT_EQ(warnings[1], "REQUEST: [op] not sent again: the " + std::string(as_str(method)) +
                                   " request may have reached the server");
    }
}

// Every attempt of a POST sends the bytes written once before the first, and
// each is signed afresh over exactly those bytes.
TEST_F(SendRetryTest, PostBodyIsIdenticalOnEveryAttemptWithAFreshSignature) {
    answer(Reply::json(200, "{}"));
    StampSigner signer;
    auto client = make_client(short_limits(), signer);
    server.reset_on_accept(2);
    ScopedCapture capture;

    const std::optional<Query> body = Query{{"side", "Buy"}, {"qty", "0.5"}};
    const auto result = run(client.post(uri("/v5/order/create"), "place_order", "Place order", body));

    ASSERT_TRUE(result.has_value()) << result.error();
    const auto attempts = signer.log->attempts();
    ASSERT_EQ(attempts.size(), 3u);
    std::set<std::string> signatures;
    for (const auto& attempt : attempts) {
        EXPECT_EQ(attempt.body, R"({"qty":"0.5","side":"Buy"})");
        signatures.insert(attempt.signature);
    }
    EXPECT_EQ(signatures.size(), 3u);

    const auto sent = server.requests().at(0);
    EXPECT_EQ(sent.body, attempts.back().body);
    EXPECT_EQ(sent.header("x-stamp"), attempts.back().stamp);
    EXPECT_EQ(sent.header("x-sign"),
              fingerprint(signed_text(*sent.header("x-stamp"), "POST", sent.target, sent.body)));

    for (const auto& line : lines(capture, kRestTarget, Level::Info, "REQUEST: "))
        EXPECT_NE(line.find(R"(with body: {"qty":"0.5","side":"Buy"}, uri: /v5/order/create)"), std::string::npos)
            << line;
}

TEST_F(SendRetryTest, ReplyOfAnyStatusEndsTheAttempts) {
    const unsigned statuses[] = {400, 404, 500, 503};
    auto client = make_client();
    for (const unsigned status : statuses) {
        SCOPED_TRACE(status);
        answer(Reply::text(status, "nope"));
        const auto before = server.request_count();
        ScopedCapture capture;
        (void)run(client.post(uri("/order"), "op", "Op", std::optional<Query>(Query{})));
        EXPECT_EQ(server.request_count() - before, 1u);
        EXPECT_TRUE(lines(capture, kLoopTarget, Level::Warn).empty());
        EXPECT_EQ(lines(capture, kRestTarget, Level::Info, "RESPONSE: ").size(), 1u);
    }
}

// The limit names itself ("10s" by default, whatever passed). Tests use a
// short limit; the default's wording is checked without waiting for it.
TEST_F(SendRetryTest, StalledServerEndsTheRequestAtTheLimit) {
    answer(Reply::stall());
    auto client = make_client(short_limits(60ms));
    for (const HTTPMethod method : {HTTPMethod::Get, HTTPMethod::Post, HTTPMethod::Patch}) {
        SCOPED_TRACE(as_str(method));
        ScopedCapture capture;
        const auto started = std::chrono::steady_clock::now();

        const auto result = send(client, method, uri("/slow"));

        const auto elapsed = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), ExchangeErrorKind::Timeout);
        EXPECT_TRUE(result.error().outcome_unknown());
        EXPECT_EQ(result.error().message(),
                  method == HTTPMethod::Get ? "Request timed out in 60ms" : "request timed out in 60ms");
        EXPECT_GE(elapsed, 60ms);
        EXPECT_LT(elapsed, 2s);
        EXPECT_EQ(lines(capture, kRestTarget, Level::Info, "REQUEST: ").size(), 1u);
        EXPECT_EQ(lines(capture, kRestTarget, Level::Info, "RESPONSE: ").size(), 0u);
        EXPECT_TRUE(lines(capture, kLoopTarget, Level::Warn).empty());
    }
}

// A reply whose body breaks off came from the server: it is a reading
// failure, never a reason to send the request again.
TEST_F(SendRetryTest, BodyThatBreaksOffIsNotResent) {
    answer(Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"));
    auto client = make_client();
    ScopedCapture capture;

    const auto result = run(client.get(uri("/a"), "op", "Op"));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ExchangeErrorKind::ParsingError);
    EXPECT_TRUE(result.error().outcome_unknown()) << "the server answered something";
    const std::string id = request_id_of(result.error().message());
    EXPECT_TRUE(result.error().message().starts_with("Unable to convert response body to bytes, request_id: " + id +
                                                     ": TransportError { stage: ReadBody"))
        << result.error().message();
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(lines(capture, kLoopTarget, Level::Warn).empty());
    EXPECT_TRUE(lines(capture, kRestTarget, Level::Info, "RESPONSE: ").empty());
}

// The limit covers the attempts and the pauses between them; once it has
// passed, the loop writes nothing more.
TEST_F(SendRetryTest, LimitEndsTheRetriesWhereverTheyStand) {
    auto client = make_client(short_limits(30ms));
    server.reset_on_accept(5);
    ScopedCapture capture;

    const auto result = run(client.get(uri("/a"), "op", "Op"));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ExchangeError::timeout("Request timed out in 30ms").mark_outcome_unknown());
    const auto request_lines = lines(capture, kRestTarget, Level::Info, "REQUEST: ").size();
    const auto warnings = lines(capture, kLoopTarget, Level::Warn).size();
    EXPECT_GE(request_lines, 1u);
    EXPECT_LT(request_lines, 5u);
    // Cut off in a pause (a warning pair per attempt) or in an attempt (one fewer).
    EXPECT_TRUE(warnings == 2 * request_lines || warnings == 2 * (request_lines - 1)) << warnings;
    const auto records = capture->records().size();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(capture->records().size(), records) << "an abandoned loop stays quiet";
}

// Wherever the caller runs (a run's lane, a strand of it, the engine's
// pool), the time limit ends a stalled request, and so does a caller that
// gives up first; neither writes anything after.
TEST_F(SendRetryTest, LimitAndACallerThatGivesUpEndTheRequestOnEveryKindOfExecutor) {
    using namespace boost::asio::experimental::awaitable_operators;
    answer(Reply::stall());
    auto client = make_client(short_limits(300ms));
    const auto lane = vx_core::runtime::lane_executor();
    const std::pair<const char*, boost::asio::any_io_executor> executors[] = {
        {"lane", lane},
        {"strand of a lane", boost::asio::make_strand(lane)},
        {"engine pool", vx_core::runtime::executor()},
    };
    const std::optional<Query> body = Query{{"qty", "1"}};
    for (const auto& [name, executor] : executors) {
        SCOPED_TRACE(name);
        const auto sent_before = server.request_count();

        const auto timed = boost::asio::co_spawn(executor, client.post(uri("/slow"), "op", "Op", body),
                                                 boost::asio::use_future)
                               .get();
        ASSERT_FALSE(timed.has_value());
        EXPECT_EQ(timed.error().kind(), ExchangeErrorKind::Timeout);

        // The caller gives up once the server holds its request, so that
        // the request surely went out (a new connection's handshake may take
        // longer than any fixed patience on a slow machine).
        const auto started = std::chrono::steady_clock::now();
        auto give_up = [&]() -> boost::asio::awaitable<bool> {
            auto received = [&]() -> boost::asio::awaitable<void> {
                boost::asio::steady_timer tick(co_await boost::asio::this_coro::executor);
                while (server.request_count() < sent_before + 2) {
                    tick.expires_after(1ms);
                    co_await tick.async_wait(boost::asio::use_awaitable);
                }
            };
            auto first = co_await (client.post(uri("/slow"), "op", "Op", body) || received());
            co_return first.index() == 1;
        };
        EXPECT_TRUE(boost::asio::co_spawn(executor, give_up(), boost::asio::use_future).get());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 300ms);

        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(server.request_count(), sent_before + 2) << "one write per request, none after it ended";
    }
}

TEST_F(SendRetryTest, DefaultLimitIsNamedTenSeconds) {
    const vx_core::client::rest::common::RequestLimits defaults;
    const auto id = vx_core::client::rest::detail::new_request_id();
    const std::int64_t start = 0;
    const auto uri = vx_core::client::Uri::parse("https://api.example.com/a").value();
    for (const HTTPMethod method : {HTTPMethod::Get, HTTPMethod::Delete}) {
        const vx_core::client::rest::detail::RequestPlan plan{method, uri, "op", id, start, "", nullptr, defaults};
        const auto result = vx_core::client::rest::detail::read_response(vx_core::client::rest::detail::TimedOut{}, plan);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), ExchangeError::timeout(method == HTTPMethod::Get ? "Request timed out in 10s"
                                                                                   : "request timed out in 10s")
                                      .mark_outcome_unknown());
    }
}

// A credential the signer puts verbatim into a header, with a line feed in
// it: the request cannot be built, so nothing is sent or logged.
TEST_F(SendRetryTest, ApiKeyWithLineFeedIsNeverSent) {
    answer(Reply::json(200, "{}"));
    StampSigner signer;
    signer.api_key = "key-with-newline\n";
    auto client = make_client(short_limits(), signer);
    for (const HTTPMethod method : {HTTPMethod::Get, HTTPMethod::Patch}) {
        SCOPED_TRACE(as_str(method));
        ScopedCapture capture;

        const auto result = send(client, method, uri("/order"));

        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), ExchangeErrorKind::Send);
        const std::string id = result.error().message().substr(
            std::string("Error during creation of http ").size() + as_str(method).size() + std::string(" request ").size(),
            36);
        EXPECT_EQ(result.error().message(), "Error during creation of http " + std::string(as_str(method)) +
                                                " request " + id + ": invalid HTTP header value for \"X-API-KEY\"");
        EXPECT_EQ(result.error().message().find("key-with-newline"), std::string::npos) << "the key stays out";
        EXPECT_TRUE(lines(capture, kRestTarget, Level::Info).empty());
        EXPECT_TRUE(lines(capture, kLoopTarget, Level::Warn).empty());
    }
    EXPECT_EQ(server.accepted_connections(), 0u);
    EXPECT_EQ(signer.log->attempts().size(), 2u) << "one signing per request, no retry";
}

// An override list with a bad entry may have left the real venue's host in
// the address: nothing is resolved, dialled or sent again.
TEST_F(SendRetryTest, MalformedHostOverridesRefuseTheRequestBeforeAnyConnection) {
    answer(Reply::json(200, "{}"));
    const std::string setting = "garbage,localhost=127.0.0.1:" + std::to_string(server.port());
    const vx_core::testing::ScopedEnv overrides("ZORVANE_HOST_OVERRIDES", setting.c_str());
    auto client = make_client();

    const auto result = send(client, HTTPMethod::Post, uri("/order"));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ExchangeErrorKind::Send);
    EXPECT_NE(result.error().message().find(
                  "ZORVANE_HOST_OVERRIDES: host override \"garbage\" has no \"=\"; no connection is made"),
              std::string::npos)
        << result.error().message();
    EXPECT_EQ(server.accepted_connections(), 0u);
}

} // namespace
