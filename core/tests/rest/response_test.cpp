#include <gtest/gtest.h>

#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rest/rest_test_support.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/log/capture.hpp"

// Reading replies (text checks, size bound, secret bodies) and writing
// request bodies, against a real peer.

namespace {

using namespace rest_test;
using vx_core::client::rest::common::HeaderParams;
using vx_core::client::rest::common::Operation;
using vx_core::log::Level;
using vx_core::log::ScopedCapture;
using vx_core::testing::RecordedRequest;
using vx_core::testing::Reply;

using ResponseTest = RestClientTest;

TEST_F(ResponseTest, BodiesThatAreNotUtf8AreParsingErrors) {
    const struct {
        const char* name;
        std::string body;
        std::string shown; // byte-string form
        std::string fault;
    } cases[] = {
        {"single 0xFF", "\xff", R"(b"\xff")", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"cut multi-byte character", "ab\xe2\x82", R"(b"ab\xe2\x82")", "incomplete utf-8 byte sequence from index 2"},
        {"bad continuation", "a\xc3\x28", R"(b"a\xc3(")", "invalid utf-8 sequence of 1 bytes from index 1"},
        {"surrogate", "\xed\xa0\x80", R"(b"\xed\xa0\x80")", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"bad third byte", "\xf0\x9f\x98x", R"(b"\xf0\x9f\x98x")", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"escapes", "\"\\\n\r\t\x01\xfe", R"(b"\"\\\n\r\t\x01\xfe")", "invalid utf-8 sequence of 1 bytes from index 6"},
    };
    auto client = make_client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(Reply::text(200, c.body));
        ScopedCapture capture;

        const auto result = run(client.get(uri("/a"), "op", "Op"));

        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), ExchangeErrorKind::ParsingError);
        const std::string id = request_id_of(result.error().message());
        EXPECT_EQ(result.error().message(),
                  "Unable to convert response content from utf8: " + c.shown + ", request_id: " + id + ": " + c.fault);
        EXPECT_TRUE(lines(capture, kRestTarget, Level::Info, "RESPONSE: ").empty());
    }
}

TEST_F(ResponseTest, ByteOrderMarkStaysInTheContent) {
    answer(Reply::text(200, "\xEF\xBB\xBF{}"));
    auto client = make_client();
    const auto result = run(client.get(uri("/a"), "op", "Op"));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->content, "\xEF\xBB\xBF{}");
}

TEST_F(ResponseTest, BodyOverTheBoundIsRefused) {
    auto limits = short_limits();
    limits.max_body_bytes = 1000;
    auto client = make_client(limits);
    for (const std::size_t size : {1000u, 1001u, 100000u}) {
        SCOPED_TRACE(size);
        answer(Reply::of_size(size));
        const auto before = server.request_count();
        const auto result = run(client.get(uri("/big"), "op", "Op"));
        EXPECT_EQ(server.request_count() - before, 1u) << "never sent again";
        if (size <= 1000) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(result->content.size(), size);
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), ExchangeErrorKind::ParsingError);
        EXPECT_NE(result.error().message().find("stage: ReadBody"), std::string::npos) << result.error();
        EXPECT_NE(result.error().message().find("body larger than 1000 bytes"), std::string::npos) << result.error();
    }
}

TEST_F(ResponseTest, LongContentIsWholeButItsLogLineIsCut) {
    const std::string body(5000, 'x');
    answer(Reply::text(200, body));
    auto client = make_client();
    ScopedCapture capture;
    const auto result = run(client.get(uri("/a"), "op", "Op"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->content, body);
    const auto response_lines = lines(capture, kRestTarget, Level::Info, "RESPONSE: ");
    ASSERT_EQ(response_lines.size(), 1u);
    EXPECT_NE(response_lines[0].find("content: " + std::string(1500, 'x') + " ... (5000 bytes in all), header: "),
              std::string::npos);
}

// A huge error body reaches neither an error text nor a log line whole.
TEST_F(ResponseTest, ErrorTextsAndLogLinesQuoteAnExcerptOfAHugeBody) {
    constexpr std::size_t kSize = 2'000'000;
    const struct {
        const char* name;
        std::uint16_t status;
        std::string body;
        std::string text_start; // of the error's message
        std::string excerpt_end;
    } cases[] = {
        {"not UTF-8", 200, std::string(kSize, '\xff'), R"(Unable to convert response content from utf8: b"\xff)",
         " ... (2000000 bytes in all), request_id: "},
        {"401", 401, std::string(kSize, 'k'), std::string(1500, 'k'), " ... (2000000 bytes in all)"},
        {"503", 503, std::string(kSize, 'm'), std::string(1500, 'm'), " ... (2000000 bytes in all)"},
        {"502 HTML page", 502, "<html>" + std::string(kSize, 'h'), "Server error, HTTP status 502: <html>hhh",
         " ... (2000006 bytes in all)"},
    };
    auto limits = short_limits();
    limits.max_body_bytes = 4 * kSize;
    auto client = make_client(limits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(Reply::text(c.status, c.body));
        ScopedCapture capture;
        const auto result = run(client.get(uri("/a"), "op", "Op"));
        ASSERT_FALSE(result.has_value());
        const std::string& message = result.error().message();
        EXPECT_TRUE(message.starts_with(c.text_start)) << message.substr(0, 100);
        EXPECT_NE(message.find(c.excerpt_end), std::string::npos);
        EXPECT_LT(message.size(), 8000u);
        for (const auto& record : capture->records()) {
            EXPECT_LT(record.text.size(), 20000u) << record.text.substr(0, 100);
        }
    }
}

// Listen keys and stream tokens come back in bodies: the lines of such an
// operation leave the bodies out, the caller still gets them.
TEST_F(ResponseTest, SecretBodiesStayOutOfTheLog) {
    const std::string listen_key = R"({"listenKey":"pqia91ma19a5s61cv6a81va65sdf19v8a65a1a5s61cv6a81va65sdf19v8a65a1"})";
    answer(Reply::json(200, listen_key));
    auto client = make_client();
    const struct {
        const char* name;
        Operation operation;
        std::optional<Query> body;
    } cases[] = {
        {"login", "login", std::nullopt},
        {"marked operation with a body", Operation::secret("refresh_token"), Query{{"token", "tk-123"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCapture capture;
        const auto result = run(client.post(uri("/api/v3/userDataStream"), c.operation, "", c.body));
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->content, listen_key);
        for (const auto& record : capture->records()) {
            EXPECT_EQ(record.text.find("pqia91ma19a5"), std::string::npos) << record.text;
            EXPECT_EQ(record.text.find("tk-123"), std::string::npos) << record.text;
        }
        const auto response_lines = lines(capture, kRestTarget, Level::Info, "RESPONSE: ");
        ASSERT_EQ(response_lines.size(), 1u);
        EXPECT_NE(response_lines[0].find("content: <hidden>, header: "), std::string::npos) << response_lines[0];
        if (c.body) {
            const auto request_lines = lines(capture, kRestTarget, Level::Info, "REQUEST: ");
            ASSERT_EQ(request_lines.size(), 1u);
            EXPECT_NE(request_lines[0].find("with body: <hidden>, uri: "), std::string::npos) << request_lines[0];
        }
    }
}

TEST_F(ResponseTest, ErrorRepliesAreLoggedThenMapped) {
    answer(Reply::text(429, "too many"));
    auto client = make_client();
    ScopedCapture capture;
    const auto result = run(client.get(uri("/a"), "get_balance", "Get Balance"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ExchangeErrorKind::RateLimit);
    const auto records = capture->records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0].text.starts_with("REQUEST: [get_balance]"));
    EXPECT_TRUE(records[1].text.starts_with("RESPONSE: [get_balance] on acct-1, status: 429, content: too many"));
    EXPECT_EQ(records[2].level, Level::Error);
    EXPECT_TRUE(records[2].text.starts_with("log_msg=\"Request_id: " + request_id_of(records[0].text)));
}

// An operation that names the venue codes its caller recovers from (a
// cancel tried at one endpoint before another) has such a refusal logged at
// debug level; the request fails with it all the same. Any other code is
// logged as before.
TEST_F(ResponseTest, ARefusalTheOperationExpectsIsLoggedAtDebugLevel) {
    static constexpr std::int64_t kDecoded[] = {-2011, 7}; // PrefixDecoder's code is 7
    static constexpr std::int64_t kOther[] = {-2011};
    const struct {
        const char* name;
        Operation operation;
        Level level;
    } cases[] = {
        {"expected", Operation("cancel_order").expecting(kDecoded), Level::Debug},
        {"another code expected", Operation("cancel_order").expecting(kOther), Level::Error},
        {"nothing expected", Operation("cancel_order"), Level::Error},
    };
    answer(Reply::json(400, "ERR:unknown order"));
    auto client = make_client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCapture capture;
        const auto result = run(client.delete_(uri("/order"), c.operation, "Cancel order"));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code(), 7);
        EXPECT_EQ(result.error().message(), "unknown order");
        std::vector<Level> logged;
        for (const auto& record : capture->records())
            if (record.text.starts_with("log_msg="))
                logged.push_back(record.level);
        EXPECT_EQ(logged, std::vector<Level>{c.level});
    }
}

TEST_F(ResponseTest, NonSuccessStatusWithoutVenueErrorIsAReply) {
    answer(Reply::text(500, "upstream hiccup"));
    auto client = make_client();
    const auto result = run(client.get(uri("/a"), "op", "Op"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 500);
    EXPECT_EQ(result->content, "upstream hiccup");
}

TEST_F(ResponseTest, DecodedVenueErrorOnSuccessStatus) {
    answer(Reply::json(200, "ERR:qty too small"));
    auto client = make_client();
    const auto result = run(client.post(uri("/order"), "place_order", "Place order", std::optional<Query>(Query{})));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ExchangeError(ExchangeErrorKind::InvalidOrder, "qty too small", 7));
}

// What each kind of parameters becomes on the wire, for the signer and in
// the request line.
TEST_F(ResponseTest, BodiesAreCompactJsonOfTheParameters) {
    server.set_handler([](const RecordedRequest&) { return Reply::json(200, "{}"); });
    auto client = make_client();
    using JsonMap = std::map<std::string, boost::json::value>;

    struct BodyCase {
        const char* name;
        HTTPMethod method;
        std::function<vx_core::client::rest::exchange_client::RestResult()> send;
        std::string body;
    };
    const auto target = uri("/orders?currency_pair=BTC_USDT");
    const std::vector<BodyCase> cases = {
        {"no body", HTTPMethod::Post, [&] { return run(client.post(target, "op", "Op")); }, ""},
        {"empty map", HTTPMethod::Post,
         [&] { return run(client.post(target, "op", "Op", std::optional<Query>(Query{}))); }, "{}"},
        {"ordered by key", HTTPMethod::Post,
         [&] { return run(client.post(target, "op", "Op", std::optional<Query>(Query{{"b", "1"}, {"a", "2"}}))); },
         R"({"a":"2","b":"1"})"},
        {"a text", HTTPMethod::Post,
         [&] { return run(client.post(target, "op", "Op", std::optional<std::string>("abc"))); }, R"("abc")"},
        {"present but null", HTTPMethod::Post,
         [&] { return run(client.post(target, "op", "Op", std::optional<std::optional<Query>>(std::in_place, std::nullopt))); },
         "null"},
        {"JSON values", HTTPMethod::Post,
         [&] {
             JsonMap body{{"qty", boost::json::value(2)}, {"px", boost::json::value("1.5")},
                          {"reduce", boost::json::value(true)}};
             return run(client.post(target, "op", "Op", std::optional<JsonMap>(body)));
         },
         R"({"px":"1.5","qty":2,"reduce":true})"},
        {"escaped text", HTTPMethod::Put,
         [&] { return run(client.put(target, "op", "Op", std::optional<Query>(Query{{"t", "a\"b\\c\n"}}))); },
         R"({"t":"a\"b\\c\n"})"},
        {"DELETE carries its body", HTTPMethod::Delete,
         [&] { return run(client.delete_(target, "op", "Op", std::optional<Query>(Query{{"id", "7"}}))); },
         R"({"id":"7"})"},
        {"PATCH without body", HTTPMethod::Patch, [&] { return run(client.patch(target, "op", "Op")); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = server.request_count();
        ScopedCapture capture;
        const auto result = c.send();
        ASSERT_TRUE(result.has_value()) << result.error();
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& sent = requests.back();
        EXPECT_EQ(sent.method, as_str(c.method));
        EXPECT_EQ(sent.target, "/orders?currency_pair=BTC_USDT");
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.header("x-sign"),
                  fingerprint(signed_text(*sent.header("x-stamp"), as_str(c.method), sent.target, sent.body)));
        const auto request_lines = lines(capture, kRestTarget, Level::Info, "REQUEST: ");
        ASSERT_EQ(request_lines.size(), 1u);
        EXPECT_NE(request_lines[0].find("with body: " + c.body + ", uri: /orders, "), std::string::npos)
            << request_lines[0];
    }
}

// Signing options reach the signer as given, on every attempt.
struct OptionsSigner {
    std::shared_ptr<std::vector<std::optional<HeaderParams>>> seen =
        std::make_shared<std::vector<std::optional<HeaderParams>>>();

    template <typename P>
    std::expected<RequestBuilder<P>, vx_core::utils::Error> add_headers(RequestBuilder<P> request) const {
        seen->push_back(request.header_params());
        return request;
    }
};

TEST_F(ResponseTest, SigningOptionsReachTheSignerOnEveryAttempt) {
    answer(Reply::json(200, "{}"));
    OptionsSigner signer;
    vx_core::client::rest::exchange_client::ExchangeClient<PrefixDecoder, OptionsSigner> client(
        vx_core::domain::exchanges::common::ExchangeErrorHandler<PrefixDecoder>(
            "acct", vx_core::domain::exchanges::entities::Exchange::OkxSpot, false),
        signer, short_limits());
    server.reset_on_accept(1);
    HeaderParams options{{"environment", boost::json::value("Demo")}};

    ASSERT_TRUE(run(client.get(uri("/a"), "op", "Op", std::optional<Query>(), std::optional<HeaderParams>(options)))
                    .has_value());
    ASSERT_TRUE(run(client.get(uri("/a"), "op", "Op")).has_value());

    ASSERT_EQ(signer.seen->size(), 3u);
    EXPECT_EQ((*signer.seen)[0], options);
    EXPECT_EQ((*signer.seen)[1], options);
    EXPECT_EQ((*signer.seen)[2], std::nullopt);
}

} // namespace
