#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/json_text.hpp"
#include "kucoin/common/api.hpp"
#include "kucoin/common/envelope.hpp"
#include "kucoin/common/error.hpp"
#include "kucoin/common/headers_builder.hpp"
#include "kucoin/spot/rest/models.hpp"
#include "vx_core/client/uri.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/testing/scoped_env.hpp"

// The KuCoin common layer: hosts, names and keys, request URIs, the signer
// (known answers under a fixed clock), the error check's code table, the
// envelope and the spot records.

namespace {

namespace kucoin = vx_exchanges::kucoin;
namespace ent = vx_core::domain::exchanges::entities;
namespace spot = kucoin::spot::rest::models;
using kucoin::API;
using kucoin::Mode;
using kucoin::headers_builder::HeadersBuilderKucoin;
using vx_core::client::rest::common::HTTPMethod;
using vx_core::domain::exchanges::common::ExchangeErrorKind;

constexpr std::uint64_t kStamp = 1700000000000;

std::uint64_t fixed_clock() noexcept { return kStamp; }

TEST(KucoinApi, TestnetAndDemoBothGoToTheSandbox) {
    struct Row {
        API api;
        ent::Environment environment;
        std::string_view host;
    };
    const std::vector<Row> rows{
        {API::Spot, ent::Environment::Mainnet, "api.kucoin.com"},
        {API::Spot, ent::Environment::Testnet, "openapi-sandbox.kucoin.com"},
        {API::Spot, ent::Environment::Demo, "openapi-sandbox.kucoin.com"},
        {API::LinearContract, ent::Environment::Mainnet, "api-futures.kucoin.com"},
        {API::InverseContract, ent::Environment::Mainnet, "api-futures.kucoin.com"},
        {API::LinearContract, ent::Environment::Testnet, "api-sandbox-futures.kucoin.com"},
        {API::InverseContract, ent::Environment::Demo, "api-sandbox-futures.kucoin.com"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(kucoin::debug_string(row.api)) + " " +
                     std::string(ent::to_string(row.environment)));
        EXPECT_EQ(kucoin::base_url(row.api, row.environment, Mode::Rest), row.host);
    }
}

TEST(KucoinApi, NamesAndCacheKeys) {
    EXPECT_EQ(kucoin::to_string(API::Spot), "kucoin-spot");
    EXPECT_EQ(kucoin::get_api_name(API::LinearContract, Mode::WebsocketPrivate),
              "kucoin-linear_contract-websocket-private");
    EXPECT_EQ(kucoin::get_cache_key(API::Spot, ent::Environment::Mainnet, Mode::Rest, "symbol_info"),
              "api.kucoin.com_spot_symbol_info");
    // The futures families share a host, not their contracts.
    EXPECT_NE(kucoin::get_cache_key(API::LinearContract, ent::Environment::Mainnet, Mode::Rest, "symbol_info"),
              kucoin::get_cache_key(API::InverseContract, ent::Environment::Mainnet, Mode::Rest, "symbol_info"));
    EXPECT_EQ(kucoin::get_cache_key(API::Spot, ent::Environment::Testnet, Mode::Rest, "symbol_info"),
              kucoin::get_cache_key(API::Spot, ent::Environment::Demo, Mode::Rest, "symbol_info"));
}

TEST(KucoinApi, QueryOnlyWhenAskedAndPresent) {
    // The fake-exchange tests of this binary point the hosts at loopback.
    const vx_core::testing::ScopedEnv no_overrides("ZORVANE_HOST_OVERRIDES", nullptr);
    EXPECT_EQ(kucoin::build_uri("api.kucoin.com", "/api/v2/symbols")->as_string(),
              "https://api.kucoin.com/api/v2/symbols");
    EXPECT_EQ(kucoin::build_uri("api.kucoin.com", "/api/v1/orders", {}, true)->as_string(),
              "https://api.kucoin.com/api/v1/orders");
    EXPECT_EQ(kucoin::build_uri("api.kucoin.com", "/api/v1/orders", {{"symbol", "BTC-USDT"}}, true)->as_string(),
              "https://api.kucoin.com/api/v1/orders?symbol=BTC-USDT");
    EXPECT_EQ(kucoin::build_uri("api.kucoin.com", "/api/v1/orders", {{"symbol", "BTC-USDT"}}, false)->as_string(),
              "https://api.kucoin.com/api/v1/orders");
}

// Known answers computed independently (Python's hmac and base64) for the
// secret "test-secret" at 1700000000000.
TEST(KucoinSigner, SignsTimestampMethodPathAndPayload) {
    const HeadersBuilderKucoin signer(API::Spot, "test-key", "test-secret", "test-passphrase", "2", &fixed_clock);
    struct Case {
        const char* name;
        HTTPMethod method;
        std::string path;
        std::string query;
        std::string body;
        const char* signature;
    };
    const std::vector<Case> cases{
        {"a GET signs ? and its query", HTTPMethod::Get, "/api/v1/accounts", "type=trade", "",
         "YnvHeuAjq1hbyB36wzxrdRShgNT2V4cE42wl8GrTT6Q="},
        {"a POST signs its body, not a query", HTTPMethod::Post, "/api/v1/orders", "ignored=1", R"({"a":"1"})",
         "HUydQVupz/gwM25prS7dDwC5tD6WoiMzZKMLKOk+t/M="},
        {"a PUT is signed like a POST", HTTPMethod::Put, "/api/v1/orders", "x=1", R"({"a":"1"})",
         "FqztmoLNIkK1gNBfAT2kk33QjjH416nSFz1ML2yGMfw="},
        {"a DELETE without query signs the path alone, never a body", HTTPMethod::Delete, "/api/v1/orders/abc", "",
         "ignored", "JJUdkJtgHEAmti20lTb+wt1mwsKLyS7hwC+zvTsCyLY="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto headers = signer.headers_for(c.method, c.path, c.query, c.body, kStamp);
        ASSERT_EQ(headers.size(), 6u);
        std::vector<std::string> names;
        for (const auto& header : headers)
            names.push_back(header.name);
        EXPECT_EQ(names, (std::vector<std::string>{"KC-API-KEY", "KC-API-SIGN", "KC-API-TIMESTAMP", "KC-API-PASSPHRASE",
                                                   "KC-API-KEY-VERSION", "Content-Type"}));
        EXPECT_EQ(headers[0].value, "test-key");
        EXPECT_EQ(headers[2].value, "1700000000000");
        EXPECT_EQ(headers[3].value, "UbgWiL7WdjQOVBl1OLuMgUbTl9VlKFsjFbLedtCDPrY=");
        EXPECT_EQ(headers[4].value, "2");
        EXPECT_EQ(headers[5].value, "application/json");
        EXPECT_EQ(headers[1].value, c.signature);
    }
}

// KuCoin: "KC-API-KEY-VERSION You can check the API key version on the page
// of API Management": the version is the key's, as its owner gives it.
TEST(KucoinSigner, SendsTheKeysVersion) {
    using kucoin::headers_builder::key_version;
    EXPECT_EQ(key_version("").value(), "2");
    EXPECT_EQ(key_version("2").value(), "2");
    EXPECT_EQ(key_version("3").value(), "3");
    for (const char* refused : {"1", "v3", " 3", "4"}) {
        SCOPED_TRACE(refused);
        const auto version = key_version(refused);
        ASSERT_FALSE(version.has_value());
        EXPECT_NE(version.error().message().find("api_key_version must be \"2\" or \"3\""), std::string::npos)
            << version.error().message();
    }
    const HeadersBuilderKucoin signer(API::Spot, "k", "s", "p", "3");
    EXPECT_EQ(signer.headers_for(HTTPMethod::Get, "/x", "", "", 1)[4].value, "3");
}

TEST(KucoinSigner, EachAttemptReadsTheClockAnew) {
    const HeadersBuilderKucoin signer(API::Spot, "k", "s", "p");
    const auto a = signer.headers_for(HTTPMethod::Get, "/x", "", "", 1);
    const auto b = signer.headers_for(HTTPMethod::Get, "/x", "", "", 2);
    EXPECT_NE(a[1].value, b[1].value);
    EXPECT_EQ(a[3].value, b[3].value) << "the passphrase signature does not depend on the request";
    EXPECT_EQ(a[1].value.size(), 44u);
    EXPECT_EQ(a[1].value.back(), '=');
}

TEST(KucoinSigner, ItsTextShowsNoKeyNorSecret) {
    const HeadersBuilderKucoin signer(API::LinearContract, "the-key", "the-secret", "the-passphrase");
    const std::string text = kucoin::headers_builder::debug_string(signer);
    EXPECT_EQ(text.find("the-key"), std::string::npos);
    EXPECT_EQ(text.find("the-secret"), std::string::npos);
    EXPECT_EQ(text.find("the-passphrase"), std::string::npos);
    EXPECT_EQ(text.find(signer.sign("the-passphrase")), std::string::npos);
    EXPECT_NE(text.find("LinearContract"), std::string::npos);
}

TEST(KucoinErrors, CodeTable) {
    struct Case {
        std::string body;
        std::optional<ExchangeErrorKind> kind; // absent: no error
        std::int64_t code = 0;
    };
    const std::vector<Case> cases{
        {R"({"code":"200000","msg":"ok"})", std::nullopt},
        {R"({"code":"200000","data":{"orderId":"1"}})", std::nullopt},
        {R"({"code":"+200000","msg":""})", std::nullopt},
        {R"({"code":"200001","msg":"m"})", ExchangeErrorKind::InvalidOrder, 200001},
        {R"({"code":"200003","msg":"m"})", ExchangeErrorKind::InvalidOrder, 200003},
        {R"({"code":"200004","msg":"Balance insufficient!"})", ExchangeErrorKind::Unknown, 200004},
        {R"({"code":"400000","msg":"m"})", ExchangeErrorKind::Unknown, 400000},
        {R"({"code":"400001","msg":"m"})", ExchangeErrorKind::Authentication, 400001},
        {R"({"code":"400007","msg":"m"})", ExchangeErrorKind::Authentication, 400007},
        {R"({"code":"400008","msg":"m"})", ExchangeErrorKind::Authentication, 400008},
        {R"({"code":"400012","msg":"m"})", ExchangeErrorKind::Authentication, 400012},
        {R"({"code":"400013","msg":"m"})", ExchangeErrorKind::Unknown, 400013},
        {R"({"code":"429000","msg":"m"})", ExchangeErrorKind::RateLimit, 429000},
        {R"({"code":"400100","msg":"Parameter Error","data":null})", ExchangeErrorKind::Unknown, 400100},
        // Not KuCoin's error body: left to the operation's reader.
        {R"({"code":400001,"msg":"a number"})", std::nullopt},
        {"<html>Bad Gateway</html>", std::nullopt},
        {"", std::nullopt},
    };
    const kucoin::error::ErrorHandlerKucoin handler;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        vx_core::client::rest::common::RestResponse reply;
        reply.status = 200;
        reply.content = c.body;
        const auto error = handler.check_error(reply);
        ASSERT_EQ(error.has_value(), c.kind.has_value());
        if (!error)
            continue;
        EXPECT_EQ(error->kind(), *c.kind);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->message(), c.code == 200004 ? "Balance insufficient!"
                                    : c.code == 400100 ? "Parameter Error"
                                                       : "m");
    }
}

TEST(KucoinEnvelope, ReadsEitherKeyAndNamesWhatIsMissing) {
    using Placed = kucoin::models::Response<spot::CreateOrderResult>;
    const auto a = vx_core::json::from_str<Placed>(R"({"code":"200000","data":{"orderId":"o1"}})");
    const auto b = vx_core::json::from_str<Placed>(R"({"result":{"order_id":"o1"},"ret_code":200000,"msg":[1]})");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->ret_code, 200000);
    EXPECT_EQ(a->result.order_id, "o1");
    EXPECT_EQ(b->result.order_id, "o1");
    const auto error_body = vx_core::json::from_str<Placed>(R"({"code":"400100","msg":"Parameter Error"})");
    ASSERT_FALSE(error_body);
    EXPECT_NE(error_body.error().to_string().find("missing field `result`"), std::string::npos);
    const auto twice = vx_core::json::from_str<Placed>(R"({"code":"1","ret_code":"1","data":{"orderId":"o"}})");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().to_string().find("duplicate field `ret_code`"), std::string::npos);
    const auto resp = vx_core::json::from_str<kucoin::models::Resp<spot::OrderBookSnapshot>>("\"text\"");
    ASSERT_FALSE(resp);
    EXPECT_NE(resp.error().to_string().find("struct Resp"), std::string::npos);
}

constexpr std::string_view kSymbol =
    R"({"symbol":"BTC-USDT","name":"BTC-USDT","baseCurrency":"BTC","quoteCurrency":"USDT","feeCurrency":"USDT",)"
    R"("market":"USDS","baseMinSize":"0.00001","quoteMinSize":0.1,"baseMaxSize":"10000000000",)"
    R"("quoteMaxSize":"99999999","baseIncrement":"0.0001","quoteIncrement":"0.000001","priceIncrement":"0.01",)"
    R"("priceLimitRate":"0.1","minFunds":null,"isMarginEnabled":true,"enableTrading":false,"extra":{"a":[1]}})";

TEST(KucoinSpotModels, SymbolReadsAndConverts) {
    const auto symbol = vx_core::json::from_str<spot::SymbolInfoResult>(kSymbol);
    ASSERT_TRUE(symbol) << symbol.error().to_string();
    EXPECT_FALSE(symbol->min_funds);
    const auto info = spot::into_unified(*symbol, ent::Exchange::KucoinSpotMargin);
    EXPECT_EQ(info.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(info.quantity_precision, 4);
    EXPECT_EQ(info.price_precision, 2);
    EXPECT_DOUBLE_EQ(info.tick_size, 0.01);
    EXPECT_DOUBLE_EQ(info.min_qty, 0.00001);
    EXPECT_DOUBLE_EQ(info.min_amount, 0.1);
    EXPECT_EQ(info.exchange, ent::Exchange::KucoinSpotMargin);
    // Written with the snake_case names, read back the same (the symbol cache).
    const auto again = vx_core::json::from_str<spot::SymbolInfoResult>(vx_core::json::to_string(*symbol));
    ASSERT_TRUE(again) << again.error().to_string();
    EXPECT_EQ(again->base_increment, symbol->base_increment);

    std::string both(kSymbol);
    both.insert(1, R"("base_currency":"X",)");
    const auto twice = vx_core::json::from_str<spot::SymbolInfoResult>(both);
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().to_string().find("duplicate field `base_currency`"), std::string::npos);
    std::string without(kSymbol);
    without.replace(without.find(R"("priceLimitRate":"0.1",)"), 23, "");
    const auto missing = vx_core::json::from_str<spot::SymbolInfoResult>(without);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().to_string().find("missing field `price_limit_rate`"), std::string::npos);
}

TEST(KucoinSpotModels, PlacementIsWrittenWithItsOwnNames) {
    const auto bare = vx_core::json::from_str<spot::CreateOrderResult>(R"({"orderId":"o1"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(vx_core::json::to_string(*bare), R"({"order_id":"o1","client_oid":null,"borrow_size":null,"loan_apply_id":null})");
    for (const char* text : {R"({"orderId":"o1","borrowSize":"10"})", R"({"orderId":"o1","borrowSize":10})"}) {
        const auto borrowed = vx_core::json::from_str<spot::CreateOrderResult>(text);
        ASSERT_TRUE(borrowed) << text;
        EXPECT_EQ(vx_core::json::to_string(*borrowed), R"({"order_id":"o1","client_oid":null,"borrow_size":"10","loan_apply_id":null})");
    }
    EXPECT_FALSE(vx_core::json::from_str<spot::CreateOrderResult>(R"({"orderId":1})"));
}

TEST(KucoinSpotModels, SnapshotLevelsAreTwoTexts) {
    const auto book = vx_core::json::from_str<spot::OrderBookSnapshot>(
        R"({"time":900,"sequence":"42","bids":[["0.00001","1"]],"asks":[],"symbol":"x"})");
    ASSERT_TRUE(book) << book.error().to_string();
    EXPECT_EQ(book->sequence, 42u);
    ASSERT_EQ(book->bids.size(), 1u);
    EXPECT_DOUBLE_EQ(book->bids[0].price, 0.00001);
    struct Bad {
        const char* text;
        const char* says;
    };
    for (const Bad& bad : {Bad{R"({"time":1,"sequence":1,"bids":[[1,2]],"asks":[]})", "invalid type"},
                           Bad{R"({"time":1,"sequence":1,"bids":[["1"]],"asks":[]})", "tuple struct Level with 2"},
                           Bad{R"({"time":1,"sequence":1,"bids":[["1","2","3"]],"asks":[]})", "trailing"},
                           Bad{R"({"time":"900","sequence":1,"bids":[],"asks":[]})", "invalid type"},
                           Bad{R"({"sequence":1,"bids":[],"asks":[]})", "missing field `time`"}}) {
        SCOPED_TRACE(bad.text);
        const auto read = vx_core::json::from_str<spot::OrderBookSnapshot>(bad.text);
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().to_string().find(bad.says), std::string::npos) << read.error().to_string();
    }
}

} // namespace
