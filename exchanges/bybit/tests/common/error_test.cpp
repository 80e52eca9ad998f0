#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bybit/common/error.hpp"

namespace {

using namespace std::chrono_literals;
using vx_core::client::rest::common::RestResponse;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
using vx_exchanges::bybit::error::ErrorHandlerBybit;

RestResponse rest_response(std::string body, std::uint16_t status = 200) {
    RestResponse response;
    response.status = status;
    response.content = std::move(body);
    return response;
}

TEST(ErrorHandlerBybit, CodeTable) {
    struct Case {
        std::string body;
        std::uint16_t status;
        std::optional<ExchangeErrorKind> kind; // none: the reply passes
        std::string message;
        std::optional<std::int64_t> code;
    };
    const std::vector<Case> cases{
        {R"({"retCode":0,"retMsg":"OK","result":{},"retExtInfo":{},"time":1})", 200, std::nullopt, "", std::nullopt},
        {R"({"retCode":0,"retMsg":"anything"})", 500, std::nullopt, "", std::nullopt},
        {R"({"retCode":10001,"retMsg":"params error"})", 200, ExchangeErrorKind::Unknown, "params error", 10001},
        {R"({"retCode":10003,"retMsg":"API key is invalid."})", 200, ExchangeErrorKind::Authentication,
         "API key is invalid.", 10003},
        {R"({"retCode":10005,"retMsg":"Permission denied"})", 403, ExchangeErrorKind::Authentication,
         "Permission denied", 10005},
        {R"({"retCode":10007,"retMsg":"x"})", 200, ExchangeErrorKind::Authentication, "x", 10007},
        {R"({"retCode":100028,"retMsg":"x"})", 200, ExchangeErrorKind::Authentication, "x", 100028},
        {R"({"retCode":10004,"retMsg":"error sign!"})", 200, ExchangeErrorKind::Unknown, "error sign!", 10004},
        {R"({"retCode":110001,"retMsg":"Order does not exist"})", 200, ExchangeErrorKind::InvalidOrder,
         "Order does not exist", 110001},
        {R"({"retCode":110003,"retMsg":"x"})", 200, ExchangeErrorKind::InvalidOrder, "x", 110003},
        {R"({"retCode":110008,"retMsg":"x"})", 200, ExchangeErrorKind::InvalidOrder, "x", 110008},
        {R"({"retCode":110019,"retMsg":"x"})", 200, ExchangeErrorKind::InvalidOrder, "x", 110019},
        {R"({"retCode":110032,"retMsg":"x"})", 200, ExchangeErrorKind::InvalidOrder, "x", 110032},
        {R"({"retCode":111010,"retMsg":"x"})", 200, ExchangeErrorKind::InvalidOrder, "x", 111010},
        {R"({"retCode":110007,"retMsg":"ab not enough"})", 200, ExchangeErrorKind::InsufficientFunds,
         "ab not enough", 110007},
        {R"({"retCode":110002,"retMsg":"x"})", 200, ExchangeErrorKind::Unknown, "x", 110002},
        {R"({"retCode":110009,"retMsg":"x"})", 200, ExchangeErrorKind::Unknown, "x", 110009},
        {R"({"retCode":-1,"retMsg":"negative"})", 200, ExchangeErrorKind::Unknown, "negative", -1},
        // Legacy and version-3 spellings, and keys around them.
        {R"({"ret_code":110007,"ret_msg":"legacy","ext_code":""})", 200, ExchangeErrorKind::InsufficientFunds,
         "legacy", 110007},
        {R"({"code":10003,"msg":"v3","result":[1,{"a":[]}]})", 200, ExchangeErrorKind::Authentication, "v3", 10003},
        // Rate limits without the reset header keep Bybit's words and code.
        {R"({"retCode":10006,"retMsg":"Too many visits!"})", 200, ExchangeErrorKind::Unknown, "Too many visits!",
         10006},
        {R"({"retCode":10018,"retMsg":"Exceeded the IP Rate Limit"})", 200, ExchangeErrorKind::Unknown,
         "Exceeded the IP Rate Limit", 10018},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto error = ErrorHandlerBybit{}.check_error(rest_response(c.body, c.status));
        if (!c.kind) {
            EXPECT_FALSE(error.has_value()) << *error;
            continue;
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), *c.kind);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->code(), c.code);
    }
}

TEST(ErrorHandlerBybit, RateLimitWaitsUntilTheResetHeader) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'000)) + 250us;
    RestResponse limited = rest_response(R"({"retCode":10006,"retMsg":"Too many visits!"})");
    limited.headers.append("x-bapi-limit-reset-timestamp", "1700000002000");
    const auto error = ErrorHandlerBybit::check_error_at(limited, now);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ExchangeErrorKind::RateLimit);
    EXPECT_EQ(error->error_type().retry_after, std::chrono::nanoseconds(2s - 250us));
    EXPECT_EQ(error->message(), "Too many visits!");
    EXPECT_EQ(error->code(), 10006);

    // A reset already past waits for nothing rather than a negative time.
    RestResponse stale = rest_response(R"({"retCode":10018,"retMsg":"x"})");
    stale.headers.append("X-Bapi-Limit-Reset-Timestamp", "-5");
    const auto past = ErrorHandlerBybit::check_error_at(stale, now);
    ASSERT_TRUE(past.has_value());
    EXPECT_EQ(past->error_type().retry_after, std::chrono::nanoseconds(0));

    // A reset far ahead (a year, or beyond what a nanosecond count holds):
    // the capped wait, no overflow.
    for (const char* reset : {"1731536000000", "9223372036854775807"}) {
        SCOPED_TRACE(reset);
        RestResponse far = rest_response(R"({"retCode":10006,"retMsg":"x"})");
        far.headers.append("X-Bapi-Limit-Reset-Timestamp", reset);
        EXPECT_EQ(ErrorHandlerBybit::check_error_at(far, now)->error_type().retry_after,
                  vx_core::domain::exchanges::common::kMaxRateLimitWait);
    }
}

TEST(ErrorHandlerBybit, MalformedResetHeaders) {
    struct Case {
        std::string value;
        std::string message;
    };
    const std::vector<Case> cases{
        {"", "x: failed to parse the reset timestamp to u64"},
        {" 1700000000000", "x: failed to parse the reset timestamp to u64"},
        {"1700000000000.5", "x: failed to parse the reset timestamp to u64"},
        {"soon", "x: failed to parse the reset timestamp to u64"},
        {"99999999999999999999", "x: failed to parse the reset timestamp to u64"},
        {"17\x01", "x: failed to get bybit reset timestamp"},
        {"\xc3\xa9", "x: failed to get bybit reset timestamp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RestResponse limited = rest_response(R"({"retCode":10006,"retMsg":"x"})");
        limited.headers.append("X-Bapi-Limit-Reset-Timestamp", c.value);
        const auto error = ErrorHandlerBybit{}.check_error(limited);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message(), c.message);
    }
}

TEST(ErrorHandlerBybit, UnreadableBodiesAreParsingErrors) {
    struct Case {
        std::string body;
        std::string reason; // the reader's complaint, at the start of the description
    };
    const std::vector<Case> cases{
        {R"({"retCode":10001})", "missing field `msg`"},
        {R"({"retMsg":"x"})", "missing field `code`"},
        {R"({"retCode":1,"code":2,"retMsg":"x"})", "duplicate field `code`"},
        {R"({"retCode":"0","retMsg":"x"})", "invalid type: string \"0\", expected i64"},
        {R"({"retCode":0.5,"retMsg":"x"})", "invalid type: floating point `0.5`, expected i64"},
        {R"({"retCode":0,"retMsg":"x"} trailing)", "trailing characters"},
        {"", "EOF while parsing a value"},
        {"<html>Bad Gateway</html>", "expected value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto error = ErrorHandlerBybit{}.check_error(rest_response(c.body, 502));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), ExchangeErrorKind::ParsingError);
        EXPECT_TRUE(error->message().starts_with("Unable to parse response.content: " + c.reason))
            << error->message();
        EXPECT_TRUE(error->message().ends_with("\n" + c.body)) << error->message();
        EXPECT_NE(error->message().find(" at line "), std::string::npos) << error->message();
    }
}

// The spot markets' hook: every non-zero code but a rate limit's is Unknown
// with the venue's code and text; a rate limit carries the wait of its reset
// header as on the other markets (and is Unknown without one, as there); what
// does not read is a parsing error as for the other markets.
TEST(ErrorHandlerBybit, SpotTellsOnlyRateLimitsApart) {
    ErrorHandlerBybit spot;
    spot.every_code_unknown = true;
    EXPECT_FALSE(spot.check_error(rest_response(R"({"retCode":0,"retMsg":"OK","result":{}})")).has_value());
    EXPECT_FALSE(spot.check_error(rest_response(R"({"code":0,"msg":""})")).has_value());
    const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'000));
    struct Case {
        std::int64_t code;
        bool header;
        ExchangeErrorKind kind;
        std::optional<std::chrono::nanoseconds> wait;
    };
    const std::vector<Case> cases{
        {110007, true, ExchangeErrorKind::Unknown, std::nullopt},
        {10003, true, ExchangeErrorKind::Unknown, std::nullopt},
        {-1, true, ExchangeErrorKind::Unknown, std::nullopt},
        {10006, true, ExchangeErrorKind::RateLimit, std::chrono::nanoseconds(1s)},
        {10018, true, ExchangeErrorKind::RateLimit, std::chrono::nanoseconds(1s)},
        {10006, false, ExchangeErrorKind::Unknown, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.code, c.header));
        RestResponse limited = rest_response(fmt::format(R"({{"ret_code":{},"ret_msg":"refused"}})", c.code));
        if (c.header)
            limited.headers.append("X-Bapi-Limit-Reset-Timestamp", "1700000001000");
        const auto error = ErrorHandlerBybit::check_error_at(limited, now, true);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->error_type().retry_after, c.wait);
        EXPECT_EQ(error->message(), "refused");
        EXPECT_EQ(error->code(), c.code);
    }
    for (const char* body : {R"({"retCode":0})", R"({"retCode":"0","retMsg":"OK"})",
                             R"({"code":1,"retCode":1,"msg":"x"})", "<html></html>", ""}) {
        SCOPED_TRACE(body);
        const auto error = spot.check_error(rest_response(body));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), ExchangeErrorKind::ParsingError);
        EXPECT_TRUE(error->message().ends_with(std::string("\n") + body)) << error->message();
    }
}

} // namespace

namespace {

// A body the decoder cannot read is quoted in its error only as an excerpt.
TEST(ErrorHandlerBybit, AnUnreadableHugeBodyIsQuotedAsAnExcerpt) {
    const auto error = ErrorHandlerBybit().check_error(rest_response(std::string(1'000'000, 'x'), 500));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ExchangeErrorKind::ParsingError);
    EXPECT_TRUE(error->message().starts_with("Unable to parse response.content: ")) << error->message().substr(0, 80);
    EXPECT_TRUE(error->message().ends_with("\n" + std::string(1500, 'x') + " ... (1000000 bytes in all)"));
}

} // namespace
