#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "bybit/inverse/rest/client.hpp"
#include "bybit/linear/rest/client.hpp"
#include "bybit/tests/rest/fake_bybit_support.hpp"
#include "vx_core/log/capture.hpp"

// What reaches the caller when Bybit (or the road to it) fails, end to end
// through the fake, and that no secret or signature appears in any log line,
// error text or debug text along the way.

namespace {

using namespace std::chrono_literals;
using namespace bybit_test;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
namespace linear = vx_exchanges::bybit::linear::rest::client;
namespace inverse = vx_exchanges::bybit::inverse::rest::client;
namespace order = ent::order;

using BybitErrorsTest = FakeBybitTest;

order::OrderRequest limit_order() {
    order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USDT");
    request.order_type = order::OrderType::limit();
    request.quantity = 0.001;
    request.price = 20000;
    return request;
}

struct FaultRow {
    const char* name;
    boost::json::object fault;
    ExchangeErrorKind kind;
    std::optional<std::int64_t> code;
    std::string message_start;
};

TEST_F(BybitErrorsTest, ErrorCodesAndFaultsReachTheUnifiedCaller) {
    auto client = run(linear::Client::create(config(), short_limits(150ms)));
    ASSERT_TRUE(client.has_value()) << client.error();
    const vx_core::domain::exchanges::rest_caller::UnifiedRestClient& unified = **client;
    const std::vector<FaultRow> rows{
        {"insufficient funds", {{"retCode", 110007}, {"retMsg", "ab not enough for new order"}},
         ExchangeErrorKind::InsufficientFunds, 110007, "ab not enough for new order"},
        {"invalid order", {{"retCode", 110003}, {"retMsg", "Order price is out of permissible range"}},
         ExchangeErrorKind::InvalidOrder, 110003, "Order price"},
        {"authentication", {{"retCode", 10005}, {"retMsg", "Permission denied"}}, ExchangeErrorKind::Authentication,
         10005, "Permission denied"},
        {"other codes", {{"retCode", 10016}, {"retMsg", "Server error"}}, ExchangeErrorKind::Unknown, 10016,
         "Server error"},
        {"rate limit without a reset time", {{"retCode", 10006}, {"retMsg", "Too many visits!"}},
         ExchangeErrorKind::Unknown, 10006, "Too many visits!"},
        {"status 503", {{"status", 503}, {"raw", "Service Unavailable"}}, ExchangeErrorKind::ServiceUnavailable,
         std::nullopt, ""},
        {"status 401", {{"status", 401}, {"raw", ""}}, ExchangeErrorKind::Authentication, std::nullopt, ""},
        {"malformed body", {{"raw", "{\"retCode\":0,"}}, ExchangeErrorKind::ParsingError, std::nullopt,
         "Unable to parse response.content: EOF while parsing"},
        {"a success without the record",
         {{"raw", R"({"retCode":0,"retMsg":"OK","result":{},"retExtInfo":{},"time":1})"}},
         ExchangeErrorKind::ParsingError, std::nullopt, "Unable to parse order: Error(\"missing field `orderId`\""},
        {"a reply later than the deadline", {{"delay", 1.0}}, ExchangeErrorKind::Timeout, std::nullopt, ""},
        {"a reset connection", {{"reset", true}}, ExchangeErrorKind::Send, std::nullopt, ""},
    };
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        script("/v5/order/create", row.fault);
        auto placed = run(unified.unified_create_order(limit_order()));
        ASSERT_FALSE(placed.has_value());
        const auto* error = placed.error().exchange_error();
        ASSERT_NE(error, nullptr) << placed.error();
        EXPECT_EQ(error->kind(), row.kind) << *error;
        EXPECT_EQ(error->code(), row.code);
        EXPECT_TRUE(error->message().starts_with(row.message_start)) << error->message();
    }
}

TEST_F(BybitErrorsTest, RateLimitCarriesTheWaitUntilTheReset) {
    auto client = run(inverse::Client::create(config()));
    ASSERT_TRUE(client.has_value()) << client.error();
    script("/v5/order/realtime", {{"retCode", 10018}, {"retMsg", "Exceeded the IP Rate Limit"},
                                  {"limit_reset_in_ms", 2000}});
    auto listed = run((*client)->get_open_orders(ent::CurrencyPair("BTC", "USD"), std::nullopt));
    ASSERT_FALSE(listed.has_value());
    const auto* error = listed.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), ExchangeErrorKind::RateLimit);
    ASSERT_TRUE(error->error_type().retry_after.has_value());
    EXPECT_GT(*error->error_type().retry_after, 1s);
    EXPECT_LE(*error->error_type().retry_after, 2s);
}

TEST_F(BybitErrorsTest, TheFakeRefusesBadCredentials) {
    // A wrong secret: Bybit's "error sign!", a code our table leaves Unknown.
    // (The fake checks the signature of the instrument request too, so the
    // list comes from the cache a good client filled.)
    ASSERT_TRUE(run(linear::Client::create(config())).has_value());
    auto wrong = run(linear::Client::create(config(ent::Environment::Testnet, "test-key", "not-the-secret")));
    ASSERT_TRUE(wrong.has_value()) << wrong.error();
    auto refused = run((*wrong)->place_order(limit_order()));
    ASSERT_FALSE(refused.has_value());
    const auto* sign_error = refused.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(sign_error, nullptr);
    EXPECT_EQ(sign_error->code(), 10004);
    EXPECT_EQ(sign_error->kind(), ExchangeErrorKind::Unknown);
    EXPECT_EQ(requests().back().as_object().at("signature_ok"), false);

    // A key Bybit does not know.
    auto stranger = run(linear::Client::create(config(ent::Environment::Testnet, "nobody", "x")));
    ASSERT_TRUE(stranger.has_value()) << stranger.error();
    auto unknown = run((*stranger)->get_account_balance(order::ExtraParams{{"account_type", "UNIFIED"}}, std::nullopt));
    ASSERT_FALSE(unknown.has_value());
    const auto* key_error = unknown.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(key_error, nullptr);
    EXPECT_EQ(key_error->kind(), ExchangeErrorKind::Authentication);
    EXPECT_EQ(key_error->code(), 10003);
}

// Every log record, error text and debug text of a full session, failures
// included, is free of the API secret and of every signature sent.
TEST_F(BybitErrorsTest, NoSecretOrSignatureInLogsErrorsOrDebugTexts) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    std::vector<std::string> texts;
    const auto keep = [&](const auto& result) {
        if (!result)
            texts.push_back(result.error().debug_string());
    };

    auto client = run(linear::Client::create(config()));
    ASSERT_TRUE(client.has_value()) << client.error();
    texts.push_back((*client)->debug_string());
    auto placed = run((*client)->place_order(limit_order()));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    keep(run((*client)->get_open_orders(ent::CurrencyPair("BTC", "USDT"), std::nullopt)));
    order::CancelOrderRequest cancel;
    cancel.order_id = placed->exchange_order_id;
    cancel.currency_pair = ent::CurrencyPair("BTC", "USDT");
    keep(run((*client)->cancel_order(cancel)));
    keep(run((*client)->cancel_order(cancel))); // a venue error this time
    script("/v5/order/create", {{"raw", "not json"}});
    keep(run((*client)->place_order(limit_order())));
    auto wrong = run(linear::Client::create(config(ent::Environment::Testnet, "test-key", "wrong-secret")));
    ASSERT_TRUE(wrong.has_value());
    texts.push_back((*wrong)->debug_string());
    keep(run((*wrong)->place_order(limit_order())));
    // A construction refused for its signature.
    keep(run(inverse::Client::create(config(ent::Environment::Testnet, "test-key", "wrong-secret"))));

    std::set<std::string> signatures;
    for (const auto& r : requests()) {
        const std::string sign = header_of(r, "X-BAPI-SIGN");
        if (sign != "<absent>")
            signatures.insert(sign);
    }
    ASSERT_GE(signatures.size(), 6u);
    for (const auto& record : capture.sink().records())
        texts.push_back(record.text);
    ASSERT_GT(texts.size(), 10u);
    // The session did log the raw replies and the request lines.
    EXPECT_TRUE(capture.sink().contains("Raw response from [place_order]"));
    EXPECT_TRUE(capture.sink().contains("REQUEST: [place_order]"));
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
        EXPECT_EQ(text.find("wrong-secret"), std::string::npos) << text;
        for (const std::string& sign : signatures)
            EXPECT_EQ(text.find(sign), std::string::npos) << text;
    }
}

} // namespace
