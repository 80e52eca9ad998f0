#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid_io.hpp>

#include "rest/rest_test_support.hpp"
#include "vx_core/domain/exchanges/common/exchange_error_handler.hpp"
#include "vx_core/log/capture.hpp"

// The error mapping over every reply: fixed answers by status and venue
// set, the venue decoder for everything else, and the one record per error.

namespace {

using namespace rest_test;
using vx_core::client::rest::detail::new_request_id;
using vx_core::domain::exchanges::common::ExchangeErrorHandler;
using vx_core::domain::exchanges::common::ExchangeErrorType;
using vx_core::domain::exchanges::entities::Exchange;
using vx_core::log::Level;
using vx_core::log::ScopedCapture;

struct MappingCase {
    std::string name;
    std::uint16_t status;
    std::vector<Exchange> exchanges; // each gets the same answer
    std::string content;
    std::optional<ExchangeError> error; // nullopt: no error
    bool decoder_asked;
    std::optional<Level> level; // of the error record
};

ExchangeError fixed(ExchangeErrorType type, std::string message) {
    return ExchangeError(type, std::move(message), std::nullopt);
}

// The same, for a reply after which the venue may have carried the request out.
ExchangeError unknown(ExchangeError error) {
    error.mark_outcome_unknown();
    return error;
}

const auto kNoWait = ExchangeErrorType::rate_limit(std::nullopt);

std::vector<MappingCase> mapping_cases() {
    const std::vector<Exchange> any = {Exchange::BybitLinear, Exchange::BinanceSpot, Exchange::KucoinSpot,
                                       Exchange::ZoomexInverse, Exchange::ParadigmFutureSpreadDashboard};
    const ExchangeError decoded(ExchangeErrorKind::InvalidOrder, "bad qty", 7);
    return {
        {"success the decoder accepts", 200, any, R"({"ok":1})", std::nullopt, true, std::nullopt},
        {"success carrying a venue error", 200, any, "ERR:bad qty", decoded, true, Level::Error},
        {"401 is authentication", 401, any, "ERR:who are you", ExchangeError::authentication("ERR:who are you"),
         false, Level::Error},
        {"403 on Zoomex waits 600 s", 403, {Exchange::ZoomexLinear, Exchange::ZoomexInverse}, "ERR:x",
         fixed(ExchangeErrorType::rate_limit(std::chrono::seconds(600)),
               "Your IP has been either temporarily banned by Zoomex. (ERR:x)"),
         false, Level::Error},
        {"403 elsewhere goes to the decoder", 403,
         {Exchange::KucoinSpot, Exchange::KucoinLinear, Exchange::KucoinInverse, Exchange::KucoinSpotMargin,
          Exchange::BybitLinear, Exchange::BinanceSpot},
         "ERR:bad qty", decoded, true,
         Level::Error},
        {"418 on Binance spot and futures", 418,
         {Exchange::BinanceSpot, Exchange::BinanceLinear, Exchange::BinanceInverse}, "ERR:x",
         fixed(kNoWait, "IP banned by Binance (ERR:x)"), false, Level::Error},
        {"418 on other Binance markets goes to the decoder", 418,
         {Exchange::BinanceOption, Exchange::BinanceSpotMargin, Exchange::BybitLinear}, "teapot", std::nullopt,
         true, std::nullopt},
        {"429 whatever the body, which it keeps", 429, any, "ERR:code in body", fixed(kNoWait, "ERR:code in body"),
         false, Level::Error},
        {"429 without a body", 429, any, "", fixed(kNoWait, ""), false, Level::Error},
        {"503 unavailable", 503, any, "maintenance",
         unknown(fixed(ExchangeErrorKind::ServiceUnavailable, "maintenance")), false, Level::Warn},
        {"504 unavailable", 504, any, "gateway",
         unknown(fixed(ExchangeErrorKind::ServiceUnavailable, "gateway")), false, Level::Warn},
        {"500 goes to the decoder", 500, any, "oops", std::nullopt, true, std::nullopt},
        {"500 with an HTML page is a server error", 500, any, "\n<html><body>Internal Server Error</body></html>",
         unknown(fixed(ExchangeErrorKind::ServiceUnavailable,
                       "Server error, HTTP status 500: \n<html><body>Internal Server Error</body></html>")),
         false, Level::Warn},
        {"502 with an HTML page is a server error", 502, any, "<html>Bad Gateway</html>",
         unknown(fixed(ExchangeErrorKind::ServiceUnavailable, "Server error, HTTP status 502: <html>Bad Gateway</html>")),
         false, Level::Warn},
        {"502 goes to the decoder, the outcome unknown", 502, any, "ERR:bad qty", unknown(decoded), true,
         Level::Error},
        {"408 goes to the decoder, the outcome unknown", 408, any, "ERR:bad qty", unknown(decoded), true,
         Level::Error},
        {"400, 402, 404 go to the decoder", 404, any, "ERR:bad qty", decoded, true, Level::Error},
        {"400 goes to the decoder", 400, any, "", std::nullopt, true, std::nullopt},
    };
}

TEST(ErrorMappingTest, StatusTablePerExchangeSet) {
    for (const auto& c : mapping_cases()) {
        for (const Exchange exchange : c.exchanges) {
            SCOPED_TRACE(c.name + " on " + std::string(debug_string(exchange)));
            PrefixDecoder decoder;
            const ExchangeErrorHandler<PrefixDecoder> handler("acct-1", exchange, false, decoder);
            const RestResponse response{c.status, c.content, {}};
            const auto id = new_request_id();
            ScopedCapture capture;

            const auto error = handler.get_rest_error(response, "Get Balance", id);

            EXPECT_EQ(error, c.error);
            EXPECT_EQ(*decoder.calls, c.decoder_asked ? 1 : 0);
            const auto mapped = lines(capture, kRestTarget, c.level.value_or(Level::Error), "log_msg=");
            if (!c.level) {
                EXPECT_TRUE(capture->records().empty());
                continue;
            }
            ASSERT_EQ(mapped.size(), 1u);
            EXPECT_EQ(lines(capture, kRestTarget, c.level == Level::Error ? Level::Warn : Level::Error, "log_msg=")
                          .size(),
                      0u);
        }
    }
}

TEST(ErrorMappingTest, ErrorRecordCarriesTheRequestContext) {
    const ExchangeErrorHandler<PrefixDecoder> handler("acct-1", Exchange::BybitLinear, false);
    RestResponse response{429, "slow down", {}};
    response.headers.append("Retry-After", "1");
    const auto id = new_request_id();
    const std::string id_text = boost::uuids::to_string(id);
    ScopedCapture capture;

    const auto error = handler.get_rest_error(response, "Get Balance", id);

    ASSERT_TRUE(error.has_value());
    const auto records = capture->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Error);
    EXPECT_EQ(records[0].target, kRestTarget);
    const std::string log_text =
        "Request_id: " + id_text + ". Message: Response has an error RateLimit(Some(1s)), on exchange_account_id acct-1, "
        "request_id: " + id_text + ": ExchangeError { error_type: RateLimit(Some(1s)), message: \"slow down\", "
        "code: None }, "
        "params: Get Balance. Response: status: 429, content: slow down, header: {\"retry-after\": \"1\"}";
    EXPECT_EQ(records[0].text, "log_msg=\"" + vx_core::log::escape_debug(log_text) + "\"");
}

// A 429 or a Binance 418 waits for what its Retry-After announces, in
// seconds; a decoder's own header comes first on a 429.
TEST(ErrorMappingTest, RateLimitsWaitForTheAnnouncedTime) {
    using std::chrono::seconds;
    struct Case {
        const char* name;
        std::uint16_t status;
        Exchange exchange;
        std::optional<std::string> retry_after;
        std::optional<std::chrono::nanoseconds> wait;
    };
    for (const Case& c : {Case{"429 seconds", 429, Exchange::BybitLinear, "7", seconds(7)},
                          Case{"418 seconds", 418, Exchange::BinanceSpot, "120", seconds(120)},
                          Case{"past the cap", 429, Exchange::OkxSpot, "999999", std::chrono::minutes(30)},
                          Case{"an HTTP date is no wait", 429, Exchange::OkxSpot,
                               std::string("Wed, 21 Oct 2026 07:28:00 GMT"), std::nullopt},
                          Case{"a negative is no wait", 429, Exchange::OkxSpot, std::string("-3"), std::nullopt},
                          Case{"none", 429, Exchange::OkxSpot, std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        const ExchangeErrorHandler<PrefixDecoder> handler("acct-1", c.exchange, false);
        RestResponse response{c.status, "{\"msg\":\"slow down\"}", {}};
        if (c.retry_after)
            response.headers.append("Retry-After", *c.retry_after);
        ScopedCapture capture;
        const auto error = handler.get_rest_error(response, "p", new_request_id());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), ExchangeErrorKind::RateLimit);
        EXPECT_EQ(error->error_type().retry_after, c.wait);
        EXPECT_NE(error->message().find("slow down"), std::string::npos) << error->message();
    }
    struct WaitDecoder {
        std::optional<ExchangeError> check_error(const RestResponse&) const { return std::nullopt; }
        std::optional<std::chrono::nanoseconds> rate_limit_wait(const RestResponse& r) const {
            return r.headers.get("X-Own-Reset") ? std::optional(std::chrono::nanoseconds(seconds(3))) : std::nullopt;
        }
    };
    const ExchangeErrorHandler<WaitDecoder> own("acct-1", Exchange::GateIoLinear, false);
    RestResponse response{429, "busy", {}};
    response.headers.append("Retry-After", "9");
    ScopedCapture capture;
    EXPECT_EQ(own.get_rest_error(response, "p", new_request_id())->error_type().retry_after,
              std::optional<std::chrono::nanoseconds>(seconds(9)));
    response.headers.append("X-Own-Reset", "1");
    EXPECT_EQ(own.get_rest_error(response, "p", new_request_id())->error_type().retry_after,
              std::optional<std::chrono::nanoseconds>(seconds(3)));
}

TEST(ErrorMappingTest, BinanceBanIsLoggedTwice) {
    const ExchangeErrorHandler<PrefixDecoder> handler("acct-1", Exchange::BinanceSpot, false);
    const RestResponse response{418, "banned", {}};
    ScopedCapture capture;

    (void)handler.get_rest_error(response, "Place order", new_request_id());

    const auto records = capture->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, Level::Error);
    EXPECT_EQ(records[0].text, "Binance ip banned response status: 418, content: banned, header: {}");
    EXPECT_EQ(records[1].level, Level::Error);
    EXPECT_TRUE(records[1].text.starts_with("log_msg=\"Request_id: ")) << records[1].text;
}

// Decodes a body naming a kind into an error of that kind.
struct KindDecoder {
    std::optional<ExchangeError> check_error(const RestResponse& response) const {
        for (const auto kind : {ExchangeErrorKind::InsufficientFunds, ExchangeErrorKind::InvalidOrder,
                                ExchangeErrorKind::OrderNotFound, ExchangeErrorKind::ParsingError,
                                ExchangeErrorKind::OrderCompleted, ExchangeErrorKind::Unknown}) {
            if (response.content == to_string(kind))
                return ExchangeError(kind, "decoded", std::nullopt);
        }
        return std::nullopt;
    }
};

TEST(ErrorMappingTest, DecodedErrorsAreLoggedAtTheLevelOfTheirKind) {
    const ExchangeErrorHandler<KindDecoder> handler("acct-1", Exchange::OkxSpot, false);
    const struct {
        ExchangeErrorKind kind;
        Level level;
    } cases[] = {{ExchangeErrorKind::InsufficientFunds, Level::Error}, {ExchangeErrorKind::InvalidOrder, Level::Error},
                 {ExchangeErrorKind::OrderNotFound, Level::Warn},      {ExchangeErrorKind::ParsingError, Level::Warn},
                 {ExchangeErrorKind::OrderCompleted, Level::Warn},     {ExchangeErrorKind::Unknown, Level::Warn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(to_string(c.kind)));
        ScopedCapture capture;
        const auto error = handler.get_rest_error({200, std::string(to_string(c.kind)), {}}, "p", new_request_id());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        const auto records = capture->records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, c.level);
    }
}

TEST(ErrorMappingTest, EmptyContentSkipsTheDecoderOnlyWhenAccepted) {
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        PrefixDecoder decoder;
        const ExchangeErrorHandler<PrefixDecoder> handler("acct-1", Exchange::GateIoSpot, accept, decoder);
        EXPECT_FALSE(handler.get_rest_error({200, "", {}}, "p", new_request_id()).has_value());
        EXPECT_EQ(*decoder.calls, accept ? 0 : 1);
        // Fixed answers come first either way.
        EXPECT_TRUE(handler.get_rest_error({503, "", {}}, "p", new_request_id()).has_value());
    }
}

TEST(ErrorMappingTest, NothingIsWrittenWhenTheLevelIsOff) {
    const ExchangeErrorHandler<PrefixDecoder> handler("acct-1", Exchange::BybitLinear, false);
    ScopedCapture capture(vx_core::log::LevelFilter::Off);
    const auto error = handler.get_rest_error({429, "", {}}, "p", new_request_id());
    EXPECT_TRUE(error.has_value());
    EXPECT_TRUE(capture->records().empty());
}

TEST(ErrorMappingTest, HandlerDebugTextIsFixed) {
    const ExchangeErrorHandler<PrefixDecoder> one("secret-account", Exchange::BybitLinear, false);
    const ExchangeErrorHandler<KindDecoder> other("x", Exchange::OkxSpot, true);
    EXPECT_EQ(debug_string(one), "ExchangeErrorHandler");
    EXPECT_EQ(debug_string(other), "ExchangeErrorHandler");
}

} // namespace
