#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "vx_core/json/json.hpp"
#include "vx_core/testing/scoped_env.hpp"
#include "zoomex/common/api.hpp"
#include "zoomex/common/error.hpp"
#include "zoomex/common/headers_builder.hpp"
#include "zoomex/common/rest.hpp"
#include "zoomex/inverse/rest/models.hpp"
#include "zoomex/linear/rest/models.hpp"

// The Zoomex common layer without a peer: addresses, the signed query at a
// fixed clock, the error decoder at a fixed clock, and the records' reading
// rules where they differ between the markets.

namespace {

namespace zx = vx_exchanges::zoomex;
namespace lin = vx_exchanges::zoomex::linear::rest::models;
namespace inv = vx_exchanges::zoomex::inverse::rest::models;
namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::common::ExchangeErrorKind;

TEST(ZoomexApi, AddressesNamesAndKeys) {
    EXPECT_EQ(zx::to_string(zx::API::LinearContract), "zoomex-linear_contract");
    EXPECT_EQ(zx::debug_string(zx::API::InverseContract), "InverseContract");
    EXPECT_EQ(*zx::base_url(zx::API::LinearContract, ent::Environment::Testnet, zx::Mode::Rest),
              *zx::base_url(zx::API::InverseContract, ent::Environment::Testnet, zx::Mode::Rest));
    EXPECT_EQ(*zx::base_url(zx::API::InverseContract, ent::Environment::Mainnet, zx::Mode::WebsocketPublic),
              *zx::base_url(zx::API::InverseContract, ent::Environment::Mainnet, zx::Mode::WebsocketPrivate));
    EXPECT_TRUE(zx::base_url(zx::API::LinearContract, ent::Environment::Mainnet, zx::Mode::WebsocketPublic)
                    ->ends_with("/usdt_public"));
    EXPECT_TRUE(zx::base_url(zx::API::LinearContract, ent::Environment::Mainnet, zx::Mode::WebsocketPrivate)
                    ->ends_with("/usdt_private"));
    EXPECT_EQ(*zx::get_cache_key(zx::API::LinearContract, ent::Environment::Testnet, zx::Mode::Rest, "symbol_info"),
              "openapi-testnet.zoomex.com_symbol_info");
    EXPECT_FALSE(zx::get_cache_key(zx::API::LinearContract, ent::Environment::Demo, zx::Mode::Rest, "x").has_value());
    EXPECT_EQ(zx::build_uri("h.example", "/p", std::nullopt)->as_string(), "https://h.example/p");
    EXPECT_EQ(zx::build_uri("h.example", "/p", std::map<std::string, std::string>{})->as_string(),
              "https://h.example/p");
    EXPECT_EQ(zx::build_uri("h.example", "/p", std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}})->as_string(),
              "https://h.example/p?a=1&b=2");
}

std::uint64_t fixed_clock() noexcept { return 1700000000000; }

// The pairs sorted with the signing ones among them, then "sign" last: the
// HMAC-SHA256 of exactly the text before it (computed independently).
TEST(ZoomexSigning, SignedQueryKnownAnswer) {
    const vx_core::testing::ScopedEnv no_overrides("ZORVANE_HOST_OVERRIDES", nullptr);
    auto core = zx::rest::RestCore::make(zx::API::LinearContract, ent::Exchange::ZoomexLinear, "t",
                                         zx::rest::Credentials{ent::Environment::Mainnet, "test-key", "test-secret"},
                                         {}, &fixed_clock);
    ASSERT_TRUE(core.has_value());
    vx_exchanges::kit::Query params{{"symbol", "BTCUSDT"}, {"order_id", "42"}, {"timestamp", "stale"}};
    auto uri = core->signed_uri("/private/v1/order/cancel/usdt", params);
    ASSERT_TRUE(uri.has_value());
    EXPECT_EQ(uri->as_string(),
              "https://openapi.zoomex.com/private/v1/order/cancel/usdt?api_key=test-key&order_id=42&recv_window=1500"
              "&symbol=BTCUSDT&timestamp=1700000000000"
              "&sign=870680b94f896f3c3c76a53aa3bf823a8e94d3540de124b5434c875042621389");
    vx_exchanges::kit::Query none;
    EXPECT_EQ(core->signed_uri("/x", none)->query().substr(0, 58),
              "api_key=test-key&recv_window=1500&timestamp=1700000000000&");
    EXPECT_EQ(core->debug_string("").find("test-key"), std::string::npos);
}

// A POST body: every member, the request's own among them, sorted and
// joined as name=value& under the HMAC, numbers and flags as their JSON
// text, strings unescaped; a stale timestamp or sign is replaced (computed
// independently).
TEST(ZoomexSigning, SignedBodyKnownAnswer) {
    auto core = zx::rest::RestCore::make(zx::API::LinearContract, ent::Exchange::ZoomexLinear, "t",
                                         zx::rest::Credentials{ent::Environment::Mainnet, "test-key", "test-secret"},
                                         {}, &fixed_clock);
    ASSERT_TRUE(core.has_value());
    vx_exchanges::kit::Body params{{"symbol", "BTCUSDT"},     {"qty", zx::rest::json_number(0.5)},
                                   {"price", zx::rest::json_number(30000.0)}, {"reduce_only", false},
                                   {"position_idx", 0},        {"order_link_id", "a b"},
                                   {"timestamp", "stale"},     {"sign", "stale"}};
    const auto body = core->signed_body(params);
    EXPECT_EQ(vx_core::json::to_string(body),
              R"({"api_key":"test-key","order_link_id":"a b","position_idx":0,"price":30000,"qty":0.5,)"
              R"("recv_window":1500,"reduce_only":false,)"
              R"("sign":"3d6761e8f9da3f19450c4d6458cfb93aedd62d1a2643bccc3fe22d915d4e3c82",)"
              R"("symbol":"BTCUSDT","timestamp":1700000000000})");
}

// Numbers as Zoomex's numeric parameters take them; a caller's text that is
// not one is refused with the parameter's name.
TEST(ZoomexSigning, JsonNumbersAndFlags) {
    struct Row {
        double value;
        std::string text;
    };
    for (const Row& row : {Row{10, "10"}, Row{0.5, "0.5"}, Row{30000, "30000"}, Row{0.001, "0.001"},
                           Row{-2, "-2"}, Row{123.45, "123.45"}}) {
        EXPECT_EQ(vx_core::json::to_string(zx::rest::json_number(row.value)), row.text);
    }
    EXPECT_EQ(vx_core::json::to_string(*zx::rest::json_number("take_profit", "35000")), "35000");
    EXPECT_EQ(vx_core::json::to_string(*zx::rest::json_number("stop_loss", "0.25")), "0.25");
    for (const char* bad : {"", "abc", "1,5", "1e3", "nan", "12x"}) {
        const auto refused = zx::rest::json_number("take_profit", bad);
        ASSERT_FALSE(refused.has_value()) << bad;
        EXPECT_EQ(refused.error().message(), std::string("take_profit must be a number, got \"") + bad + "\"");
    }
    EXPECT_EQ(*zx::rest::json_flag("reduce_only", "true"), boost::json::value(true));
    EXPECT_EQ(*zx::rest::json_flag("reduce_only", "false"), boost::json::value(false));
    const auto flag = zx::rest::json_flag("reduce_only", "True");
    ASSERT_FALSE(flag.has_value());
    EXPECT_EQ(flag.error().message(), "reduce_only must be true or false, got \"True\"");
}

TEST(ZoomexSigning, HeadersCarryNoCredential) {
    const zx::headers_builder::HeadersBuilderZoomex linear(zx::API::LinearContract, "k", "s", 1500);
    const auto headers = linear.headers();
    ASSERT_EQ(headers.size(), 6u);
    EXPECT_EQ(headers[0].name, "Content-Type");
    EXPECT_EQ(headers[0].value, "application/json");
    EXPECT_EQ(headers[1].name, "X-BAPI-SIGN-TYPE");
    EXPECT_EQ(headers[1].value, "2");
    for (std::size_t i = 2; i < headers.size(); ++i)
        EXPECT_EQ(headers[i].value, "") << headers[i].name;
    const zx::headers_builder::HeadersBuilderZoomex inverse(zx::API::InverseContract, "k", "s", 1500);
    ASSERT_EQ(inverse.headers().size(), 1u);
    EXPECT_EQ(inverse.headers()[0].value, "application/json");
    EXPECT_EQ(zx::headers_builder::debug_string(linear),
              "HeadersBuilderZoomex { api_type: LinearContract, api_key: <hidden>, recv_window: 1500, rkey: <hidden> }");
}

std::int64_t error_clock() noexcept { return 1'700'000'000'000'000'000; }

struct ErrorRow {
    std::string name;
    zx::API api;
    std::string body;
    std::optional<ExchangeErrorKind> kind; // none: not an error
    std::optional<std::int64_t> code;
    std::optional<std::chrono::nanoseconds> wait;
};

TEST(ZoomexErrors, Table) {
    const std::string limits = R"("rate_limit_status":99,"rate_limit":100,)";
    const std::vector<ErrorRow> rows{
        {"code 0", zx::API::LinearContract, R"({"ret_code":0,"ret_msg":"OK",)" + limits + R"("rate_limit_reset_ms":1})",
         std::nullopt, std::nullopt, std::nullopt},
        {"code 0 with the limit text", zx::API::LinearContract,
         R"({"ret_code":0,"ret_msg":"Too many visits!",)" + limits + R"("rate_limit_reset_ms":1})", std::nullopt,
         std::nullopt, std::nullopt},
        {"too many visits, two seconds ahead", zx::API::LinearContract,
         R"({"ret_code":10006,"ret_msg":"Too many visits!",)" + limits + R"("rate_limit_reset_ms":1700000002000})",
         ExchangeErrorKind::RateLimit, 10006, std::chrono::seconds(2)},
        {"a reset already passed waits nothing", zx::API::InverseContract,
         R"({"ret_code":10006,"ret_msg":"Too many visits!","rate_limit_reset_ms":1})", ExchangeErrorKind::RateLimit,
         10006, std::chrono::nanoseconds(0)},
        {"lower case is another message", zx::API::InverseContract,
         R"({"ret_code":10006,"ret_msg":"too many visits!","rate_limit_reset_ms":1})", ExchangeErrorKind::Unknown,
         10006, std::nullopt},
        {"the linear record needs the limits", zx::API::LinearContract,
         R"({"ret_code":1,"ret_msg":"Too many visits!","rate_limit_reset_ms":1})", ExchangeErrorKind::ParsingError,
         std::nullopt, std::nullopt},
        {"a limit status out of range", zx::API::LinearContract,
         R"({"ret_code":1,"ret_msg":"x","rate_limit_status":70000,"rate_limit":1,"rate_limit_reset_ms":1})",
         ExchangeErrorKind::ParsingError, std::nullopt, std::nullopt},
        {"a code as text", zx::API::InverseContract, R"({"ret_code":"0","ret_msg":"x","rate_limit_reset_ms":1})",
         ExchangeErrorKind::ParsingError, std::nullopt, std::nullopt},
        {"not JSON", zx::API::InverseContract, "<html>down</html>", ExchangeErrorKind::ParsingError, std::nullopt,
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const zx::error::ErrorHandlerZoomex handler(row.api, &error_clock);
        const auto error = handler.check_error({200, row.body, {}});
        ASSERT_EQ(error.has_value(), row.kind.has_value());
        if (!error)
            continue;
        EXPECT_EQ(error->kind(), *row.kind);
        EXPECT_EQ(error->code(), row.code);
        if (row.wait) {
            EXPECT_EQ(error->error_type().retry_after, row.wait);
            EXPECT_EQ(error->message(), "Too many visits!"); // Zoomex's words stay
        }
        if (*row.kind == ExchangeErrorKind::ParsingError) {
            EXPECT_TRUE(error->message().starts_with("Unable to parse response.content: ")) << error->message();
        }
    }
    EXPECT_EQ(zx::error::wait_until(std::numeric_limits<std::int64_t>::max(), 0).count(),
              std::numeric_limits<std::int64_t>::max());
}

template <typename T>
bool reads(std::string_view text) {
    return vx_core::json::from_str<T>(text).has_value();
}

// Where the markets' records differ, and the aliases and strict fields.
TEST(ZoomexRecords, ReadingRules) {
    EXPECT_EQ(vx_core::json::from_str<lin::PriceFilter>(R"({"min_price":"1","max_price":2,"tick_size":"0.5"})")
                  ->tick_size,
              0.5);
    EXPECT_FALSE(reads<inv::PriceFilter>(R"({"min_price":"1","max_price":"2","tick_size":0.5})"));
    EXPECT_EQ(vx_core::json::from_str<inv::PriceFilter>(R"({"min_price":"1","max_price":"2","tick_size":"0.5"})")
                  ->tick_size,
              "0.5");
    const auto lot = vx_core::json::from_str<lin::LotSizeFilter>(
        R"({"max_trading_qty":100,"min_trading_qty":0.001,"qty_step":0.001,"post_only_max_trading_qty":"5000000"})");
    ASSERT_TRUE(lot.has_value());
    EXPECT_EQ(lot->min_trading_quantity, 0.001);
    EXPECT_EQ(lot->post_only_max_trading_qty, 5000000);
    EXPECT_FALSE(reads<lin::LotSizeFilter>(R"({"max_trading_qty":1,"min_trading_qty":1,"qty_step":1,)"
                                           R"("quantity_step":1,"post_only_max_trading_qty":"1"})"));
    EXPECT_FALSE(reads<inv::LotSizeFilter>(R"({"max_trading_qty":1,"min_trading_qty":1,"qty_step":"0.5",)"
                                           R"("post_only_max_trading_qty":"1"})"));
    EXPECT_FALSE(reads<zx::models::LeverageFilter>(R"({"min_leverage":1.5,"max_leverage":2,"leverage_step":"1"})"));

    using Envelope = zx::models::Response<zx::models::CancelOrderResult>;
    EXPECT_TRUE(reads<Envelope>(R"({"ret_code":0,"result":{"order_id":"a","order_link_id":"b"}})"));
    EXPECT_TRUE(reads<Envelope>(R"({"ret_code":0,"ret_msg":null,"result":["a"]})"));
    EXPECT_FALSE(reads<Envelope>(R"({"ret_code":"0","result":{"order_id":"a"}})"));
    EXPECT_FALSE(reads<Envelope>(R"({"ret_code":0,"result":null})"));
    EXPECT_FALSE(reads<Envelope>(R"({"ret_code":0,"result":{"Order_id":"a"}})"));
    EXPECT_FALSE(reads<Envelope>(R"({"ret_code":0,"rate_limit_reset_ms":-1,"result":{"order_id":"a"}})"));

    const std::string order_tail =
        R"("reduce_only":true,"close_on_trigger":false,"order_link_id":"","created_time":"t","updated_time":"t",)"
        R"("take_profit":0,"stop_loss":0})";
    const std::string open_order = R"({"user_id":"INF","order_id":"1","symbol":"BTCUSDT","side":"Buy",)"
                                   R"("order_type":"Limit","price":"1,234.5","qty":2,"time_in_force":"GoodTillCancel",)"
                                   R"("order_status":"New","last_exec_price":0,"cum_exec_qty":0,"cum_exec_value":0,)"
                                   R"("cum_exec_fee":0,)" +
                                   order_tail;
    const auto order = vx_core::json::from_str<lin::GetOrderResultData>(open_order);
    ASSERT_TRUE(order.has_value()) << order.error().to_string();
    EXPECT_EQ(order->user_id, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(order->price, 1234.5);
    EXPECT_EQ(order->tp_trigger_by, std::nullopt);
    // The linear open order takes its executed amounts as numbers under the short keys only.
    std::string long_key = open_order;
    long_key.replace(long_key.find("\"cum_exec_qty\""), 14, "\"cumulative_executed_quantity\"");
    const auto missing = vx_core::json::from_str<lin::GetOrderResultData>(long_key);
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().to_string().find("missing field `cum_exec_qty`"), std::string::npos);
    std::string text_price = open_order;
    text_price.replace(text_price.find("\"last_exec_price\":0"), 19, "\"last_exec_price\":\"0.5\"");
    EXPECT_FALSE(reads<lin::GetOrderResultData>(text_price));

    EXPECT_FALSE(reads<inv::GetOrderResultData>(
        R"({"user_id":1,"order_id":"1","symbol":"BTCUSD","side":"Buy","order_type":"Limit","price":1,"qty":1,)"
        R"("time_in_force":"GoodTillCancel","order_status":"New","leaves_qty":1,"leaves_quantity":1,)"
        R"("leaves_value":"1","cum_exec_qty":0,"cum_exec_value":0,"cum_exec_fee":0,"reject_reason":"",)"
        R"("order_link_id":"","created_at":"t","take_profit":0,"stop_loss":0,"tp_trigger_by":"LastPrice",)"
        R"("sl_trigger_by":"LastPrice"})"));

    using Wallet = zx::models::Response<zx::models::BalanceMap>;
    EXPECT_TRUE(vx_core::json::from_str<Wallet>(R"({"ret_code":0,"result":{}})")->result.empty());
    EXPECT_FALSE(reads<Wallet>(R"({"ret_code":0,"result":[]})"));
    EXPECT_FALSE(reads<zx::models::GetBalanceResult>("[1,2,3,4,5,6,7,8,9,10,11,12]"));
    EXPECT_TRUE(reads<zx::models::GetBalanceResult>("[1,2,3,4,5,6,7,8,9,10,11,12,13]"));
}

// A linear catalogue written as the cache text reads back equal and
// converts into the same map; precision comes from the minimum quantity.
TEST(ZoomexRecords, CatalogueCacheTextAndConversion) {
    lin::SymbolInfoResult record;
    record.name = "BTCUSDT";
    record.status = "Trading";
    record.base_currency = "BTC";
    record.quote_currency = "USDT";
    record.price_filter = {0.5, 999999, 0.5};
    record.lot_size_filter = {100, 0.5, 0.001, 0.0000001};
    auto twin = record;
    twin.base_currency = "XBT";
    const std::vector<lin::SymbolInfoResult> list{record, twin};
    const std::string text = vx_core::json::to_string(list);
    EXPECT_NE(text.find(R"("tick_size":"0.5")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("quantity_step":0.001)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("post_only_max_trading_qty":"0.0000001")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("max_trading_quantity":100.0)"), std::string::npos) << text;
    const auto back = vx_core::json::from_str<std::vector<lin::SymbolInfoResult>>(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, list);
    const auto map = lin::into_unified(*back);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("BTCUSDT").symbol, ent::CurrencyPair("XBT", "USDT")); // the later record wins
    EXPECT_EQ(map.at("BTCUSDT").quantity_precision, 1);
    EXPECT_EQ(map.at("BTCUSDT").price_precision, 1);
    EXPECT_EQ(vx_core::json::to_string(std::vector<lin::SymbolInfoResult>{}), "[]");
}

} // namespace
