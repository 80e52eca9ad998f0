#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "kit/testing/run.hpp"
#include "vx_core/cache/in_memory_cache.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/testing/loopback_https_server.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"
#include "zoomex/linear/rest/client.hpp"

// The Zoomex linear connector's construction against a loopback HTTPS peer
// that answers the symbol list: the list cached as a bare array, defaults,
// refusals.

namespace {

using vx_exchanges::kit::testing::run;
using vx_exchanges::zoomex::linear::rest::client::Client;
using vx_core::testing::RecordedRequest;
using vx_core::testing::Reply;
namespace ent = vx_core::domain::exchanges::entities;
namespace models = vx_exchanges::zoomex::linear::rest::models;

constexpr std::string_view kSymbols =
    R"({"ret_code":0,"ret_msg":"OK","ext_code":"","ext_info":"","time_now":"1700000000.123456","result":[)"
    R"({"name":"BTCUSDT","alias":"BTCUSDT","status":"Trading","base_currency":"BTC","quote_currency":"USDT",)"
    R"("price_scale":2,"taker_fee":"0.0006","maker_fee":"0.0001","funding_interval":480,)"
    R"("leverage_filter":{"min_leverage":1,"max_leverage":100,"leverage_step":"0.01"},)"
    R"("price_filter":{"min_price":"0.5","max_price":"999999","tick_size":"0.5"},)"
    R"("lot_size_filter":{"max_trading_quantity":100,"min_trading_quantity":0.001,"quantity_step":0.001,)"
    R"("post_only_max_trading_qty":"1000"}},)"
    R"({"name":"ETHUSDT","base_currency":"ETH","quote_currency":"USDT","price_scale":2,"taker_fee":"0.0006",)"
    R"("maker_fee":"0.0001","funding_interval":480,)"
    R"("leverage_filter":{"min_leverage":1,"max_leverage":100,"leverage_step":"0.01"},)"
    R"("price_filter":{"min_price":"0.05","max_price":"99999","tick_size":"0.05"},)"
    R"("lot_size_filter":{"max_trading_quantity":1000,"min_trading_quantity":0.01,"quantity_step":0.01,)"
    R"("post_only_max_trading_qty":"10000"}}]})";

class ZoomexLinearConstructionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ZORVANE_HOST_OVERRIDES",
                 ("openapi-testnet.zoomex.com=127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
        server.set_handler([](const RecordedRequest&) { return Reply::json(200, std::string(kSymbols)); });
    }

    vx_exchanges::zoomex::linear::rest::client::Result<std::unique_ptr<Client>> build(ent::Environment environment = ent::Environment::Testnet) {
        vx_exchanges::zoomex::linear::rest::client::RestConfig config;
        config.cache = cache;
        config.api_key = "zoomex-key";
        config.api_secret = "zoomex-secret";
        config.environment = environment;
        return run(Client::create(std::move(config)));
    }

    vx_core::testing::TestCertificateAuthority ca;
    vx_core::testing::CaFile ca_file = ca.export_as_ssl_cert_file();
    vx_core::testing::LoopbackHttpsServer server{ca};
    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(16);
};

TEST_F(ZoomexLinearConstructionTest, CachesTheBareListAndReadsItBack) {
    auto first = build();
    ASSERT_TRUE(first.has_value()) << first.error();
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, "/public/v1/symbols");
    EXPECT_EQ(sent[0].header("X-BAPI-SIGN"), std::nullopt);

    const auto stored = cache->get("openapi-testnet.zoomex.com_symbol_info").value();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->starts_with(R"([{"name":"BTCUSDT","status":"Trading")")) << *stored;

    const Client& client = **first;
    EXPECT_EQ(client.client_id(), "zoomex-linear_contract");
    EXPECT_EQ(client.exchange(), ent::Exchange::ZoomexLinear);
    EXPECT_EQ(client.recv_window(), 1500u);
    EXPECT_EQ(run(client.base_url()), "openapi-testnet.zoomex.com");
    const auto& btc = client.unified_symbols().at("BTCUSDT");
    EXPECT_EQ(btc.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(btc.price_precision, 1);
    EXPECT_EQ(btc.quantity_precision, 3);
    EXPECT_EQ(btc.min_qty, 0.0);
    EXPECT_EQ(btc.max_qty, std::numeric_limits<double>::max());
    EXPECT_EQ(btc.exchange, ent::Exchange::ZoomexLinear);
    EXPECT_EQ(client.symbol_records().at("ETHUSDT").status, std::nullopt);
    EXPECT_EQ(client.debug_string().find("zoomex-secret"), std::string::npos);

    auto second = build();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ((*second)->unified_symbols(), client.unified_symbols());
    EXPECT_EQ((*second)->symbol_records(), client.symbol_records());
}

TEST_F(ZoomexLinearConstructionTest, RefusalsSendNothingAndStoreNothing) {
    auto demo = build(ent::Environment::Demo);
    ASSERT_FALSE(demo.has_value());
    EXPECT_EQ(demo.error().message(), "not implemented: Demo environment is not supported on Zoomex");
    EXPECT_EQ(server.request_count(), 0u);

    server.set_handler([](const RecordedRequest&) { return Reply::json(200, R"({"ret_code":0,"ret_msg":"OK"})"); });
    auto unreadable = build();
    ASSERT_FALSE(unreadable.has_value());
    const auto* error = unreadable.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->message().starts_with("Unable to parse order: Error(\"missing field `result`\""))
        << error->message();
    EXPECT_FALSE(cache->get("openapi-testnet.zoomex.com_symbol_info").value().has_value());

    server.set_handler([](const RecordedRequest&) { return Reply::json(200, R"({"ret_code":10001,"ret_msg":"no"})"); });
    auto refused = build();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().downcast<vx_core::domain::exchanges::common::ExchangeError>()->code(), 10001);
}

} // namespace
