#include <gtest/gtest.h>

#include <string>

#include "bybit/copy_trade/rest/client.hpp"
#include "bybit/tests/rest/fake_bybit_support.hpp"
#include "vx_core/json/json.hpp"

// The copy-trading connector's construction against the fake exchange: its
// symbol list, the cache, and the refusal of what it cannot do yet.

namespace {

using namespace bybit_test;
using vx_exchanges::bybit::copy_trade::rest::client::Client;
using vx_exchanges::kit::testing::matches;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
namespace models = vx_exchanges::bybit::copy_trade::rest::models;

using CopyTradeConstructionTest = FakeBybitTest;

constexpr std::string_view kKeyName = "bybit-v3-rest_api-testnet.bybit.com_symbol_info";

TEST_F(CopyTradeConstructionTest, FetchesTheListOnceAndStoresIt) {
    auto first = run(Client::create(config()));
    ASSERT_TRUE(first.has_value()) << first.error();
    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(matches(sent[0], {"GET", "/contract/v3/public/copytrading/symbol/list", {}, std::nullopt}));
    EXPECT_EQ(header_of(sent[0], "X-BAPI-RECV-WINDOW"), "15000");
    EXPECT_EQ(sent[0].as_object().at("signature_ok"), true);

    const auto stored = cache->get(std::string(kKeyName)).value();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->starts_with(R"({"list":[{"symbol":"BTCUSDT","baseCurrency":"BTC")")) << *stored;
    EXPECT_EQ(vx_core::json::from_str<models::GetFuturesSymbolResult>(*stored)->list.size(), 2u);

    const Client& client = **first;
    EXPECT_EQ(client.client_id(), "bybit-v3");
    EXPECT_EQ(client.exchange(), ent::Exchange::BybitCopyTrade);
    EXPECT_EQ(client.symbol_records().size(), 2u);
    const auto& btc = client.unified_symbols().at("BTCUSDT");
    EXPECT_EQ(btc.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(btc.exchange, ent::Exchange::BybitLinear);
    EXPECT_EQ(btc.price_precision, 1);
    EXPECT_EQ(btc.quantity_precision, 3);
    EXPECT_EQ(btc.tick_size, 0.5);

    auto second = run(Client::create(config()));
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ((*second)->unified_symbols(), client.unified_symbols());
    EXPECT_EQ((*second)->symbol_records(), client.symbol_records());
}

TEST_F(CopyTradeConstructionTest, FailuresLeaveTheCacheAlone) {
    auto demo = run(Client::create(config(ent::Environment::Demo)));
    ASSERT_FALSE(demo.has_value());
    EXPECT_EQ(demo.error().message(), "not implemented: Demo environment is not supported on Bybit");
    EXPECT_TRUE(requests().empty());

    script("/contract/v3/public/copytrading/symbol/list", {{"raw", R"({"retCode":0,"retMsg":"OK","result":[]})"}});
    auto unreadable = run(Client::create(config()));
    ASSERT_FALSE(unreadable.has_value());
    const auto* error = unreadable.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), ExchangeErrorKind::ParsingError);
    EXPECT_TRUE(error->message().starts_with("Unable to parse symbol info: Error(\"invalid length 0"))
        << error->message();
    EXPECT_FALSE(cache->get(std::string(kKeyName)).value().has_value());

    ASSERT_TRUE(cache->insert(std::string(kKeyName), R"({"list":[{"symbol":1}]})").has_value());
    fake().command({{"cmd", "clear_requests"}});
    auto cached_bad = run(Client::create(config()));
    ASSERT_FALSE(cached_bad.has_value());
    EXPECT_TRUE(requests().empty());
}

TEST_F(CopyTradeConstructionTest, OperationsNotWrittenYetRefuseWithoutSending) {
    auto client = run(Client::create(config()));
    ASSERT_TRUE(client.has_value()) << client.error();
    fake().command({{"cmd", "clear_requests"}});
    const vx_core::domain::exchanges::rest_caller::UnifiedRestClient& unified = **client;
    auto placed = run(unified.unified_create_order(ent::order::OrderRequest{}));
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error().exchange()->message(), "BybitCopyTrade has no place_order yet");
    auto balance = run(unified.unified_get_wallet_balance(std::nullopt, std::nullopt));
    EXPECT_EQ(balance.error().exchange()->message(), "BybitCopyTrade has no get_account_balance yet");
    EXPECT_TRUE(requests().empty());
    // Symbol information comes from the construction.
    EXPECT_EQ(run(unified.unified_symbol_info(ent::CurrencyPair("ETH", "USDT"), std::nullopt))->size(), 1u);
}

} // namespace
