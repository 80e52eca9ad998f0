#include <gtest/gtest.h>

#include "support/secrets.hpp"
#include "vxapi_management_exchange/deserialize_stored_secret.hpp"

namespace {

using vx_core::domain::exchanges::entities::Environment;
using vx_core::domain::exchanges::entities::Exchange;
using vxapi_management_exchange::deserialize_stored_secret;
using vxapi_test::stored_secret;
using Secrets = std::vector<vx::management::models::SecretWithValue>;

TEST(DeserializeStoredSecret, EmptyListGivesNothing) {
    const auto result = deserialize_stored_secret({});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->empty());
}

TEST(DeserializeStoredSecret, KeepsExchangeSecretsInOrderAndSkipsTheRest) {
    Secrets secrets = {
        stored_secret("s1", "webhook", {{"url", "x"}}),
        stored_secret("s2", "exchange",
                      {{"exchange", "bybit_linear"}, {"api_key", "k2"}, {"api_secret", "x2"}, {"environment", "testnet"}}),
        stored_secret("s3", "exchange", {}),                       // no data
        stored_secret("s4", "exchange",
                      {{"exchange", "BinanceSpot"}, {"api_key", "k4"}, {"api_secret", "x4"}, {"environment", "DEMO"}}),
        stored_secret("s5", "Exchange",                            // another case
                      {{"exchange", "bybit_linear"}, {"api_key", "k"}, {"api_secret", "x"}, {"environment", "mainnet"}}),
        stored_secret("s6", "", {{"exchange", "bybit_linear"}}),   // no type
    };
    auto numeric_type = stored_secret("s7", "", {{"exchange", "bybit_linear"}});
    (*numeric_type.mutable_values())["type"].set_number_value(1);
    secrets.push_back(numeric_type);

    const auto result = deserialize_stored_secret(secrets);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ((*result)[0].exchange(), Exchange::BybitLinear);
    EXPECT_EQ((*result)[0].environment(), Environment::Testnet);
    EXPECT_EQ((*result)[0].api_credentials()->api_secret, "x2");
    EXPECT_EQ((*result)[1].exchange(), Exchange::BinanceSpot);
    EXPECT_EQ((*result)[1].environment(), Environment::Demo);
}

TEST(DeserializeStoredSecret, ReadsEveryRecordShapeAndSpelling) {
    struct Case {
        const char* exchange_text;
        Exchange exchange;
    };
    const std::vector<Case> cases = {
        {"okx_spot", Exchange::OkxSpot},
        {"GATEIO_SPOT", Exchange::GateIoSpot},
        {"gate_io_spot", Exchange::GateIoSpot},
        {"BYBIT_COPYTRADE", Exchange::BybitCopyTrade},
        {"bybit_copytrade", Exchange::BybitCopyTrade},
        {"KucoinInverse", Exchange::KucoinInverse},
        {"paradigmFutureSpreadDashboard", Exchange::ParadigmFutureSpreadDashboard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exchange_text);
        const Secrets secrets = {stored_secret("s", "exchange",
                                               {{"exchange", c.exchange_text},
                                                {"api_key", "key"},
                                                {"api_secret", "secret"},
                                                {"api_passphrase", "phrase"},
                                                {"environment", "mainnet"},
                                                {"label", "ignored"}})};
        const auto result = deserialize_stored_secret(secrets);
        ASSERT_TRUE(result.has_value()) << result.error().message();
        ASSERT_EQ(result->size(), 1u);
        EXPECT_EQ(result->front().exchange(), c.exchange);
        EXPECT_EQ(result->front().environment(), Environment::Mainnet);
        EXPECT_EQ(result->front().api_key(), "key");
    }
    const Secrets okx = {stored_secret("s", "exchange",
                                       {{"exchange", "okx_spot"},
                                        {"api_key", "key"},
                                        {"api_secret", "secret"},
                                        {"api_passphrase", "phrase"},
                                        {"environment", "mainnet"}})};
    const auto okx_result = deserialize_stored_secret(okx);
    ASSERT_TRUE(okx_result.has_value());
    const auto* with_passphrase = okx_result->front().api_credentials_with_passphrase();
    ASSERT_NE(with_passphrase, nullptr);
    EXPECT_EQ(with_passphrase->api_passphrase, "phrase");
    EXPECT_EQ(with_passphrase->api_key_version, "");
    // KuCoin's key version, where the secret names it.
    const Secrets kucoin = {stored_secret("s", "exchange",
                                          {{"exchange", "kucoin_linear"},
                                           {"api_key", "key"},
                                           {"api_secret", "secret"},
                                           {"api_passphrase", "phrase"},
                                           {"api_key_version", "3"},
                                           {"environment", "mainnet"}})};
    const auto kucoin_result = deserialize_stored_secret(kucoin);
    ASSERT_TRUE(kucoin_result.has_value()) << kucoin_result.error().message();
    ASSERT_NE(kucoin_result->front().api_credentials_with_passphrase(), nullptr);
    EXPECT_EQ(kucoin_result->front().api_credentials_with_passphrase()->api_key_version, "3");
}

TEST(DeserializeStoredSecret, UnreadableDataFailsNamingTheSecretOnly) {
    struct Case {
        const char* name;
        vx::management::models::SecretWithValue secret;
    };
    auto numeric_key = stored_secret("bad-3", "exchange",
                                     {{"exchange", "bybit_linear"}, {"api_secret", "leak-me-3"}, {"environment", "mainnet"}});
    (*(*numeric_key.mutable_values())["data"].mutable_struct_value()->mutable_fields())["api_key"].set_number_value(42);
    const std::vector<Case> cases = {
        {"unknown exchange text", stored_secret("bad-1", "exchange",
                                                {{"exchange", "binance_futures"},
                                                 {"api_key", "k"},
                                                 {"api_secret", "leak-me-1"},
                                                 {"environment", "mainnet"}})},
        {"missing member", stored_secret("bad-2", "exchange",
                                         {{"exchange", "okx_spot"}, {"api_key", "k"}, {"api_secret", "leak-me-2"},
                                          {"environment", "mainnet"}})},
        {"value of the wrong type", numeric_key},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = deserialize_stored_secret(std::span(&c.secret, 1));
        ASSERT_FALSE(result.has_value());
        const std::string text = result.error().message();
        EXPECT_NE(text.find("stored secret `" + c.secret.secret().id() + "`"), std::string::npos) << text;
        EXPECT_EQ(text.find("leak-me"), std::string::npos) << text;
    }
}

} // namespace
