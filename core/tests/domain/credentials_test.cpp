#include <gtest/gtest.h>

#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/log/capture.hpp"

namespace {

using namespace vx_core::domain::exchanges::entities;
namespace json = vx_core::json;

constexpr std::string_view kSecret = "S3CR3T-value";
constexpr std::string_view kPassphrase = "PA55-phrase";

std::string okx(std::string_view exchange, std::string_view extra = "") {
    return fmt::format(R"({{"exchange":"{}","api_key":"key-1","api_secret":"{}","api_passphrase":"{}","environment":"DEMO"{}}})",
                       exchange, kSecret, kPassphrase, extra);
}

TEST(ExchangeCredentials, ReadsTheVariantNamedByTheTag) {
    const auto spot = json::from_str<ExchangeCredentials>(okx("okx_spot"));
    ASSERT_TRUE(spot) << spot.error();
    EXPECT_EQ(spot->exchange(), Exchange::OkxSpot);
    EXPECT_EQ(spot->environment(), Environment::Demo);
    EXPECT_EQ(spot->api_key(), "key-1");
    ASSERT_NE(spot->api_credentials_with_passphrase(), nullptr);
    EXPECT_EQ(spot->api_credentials_with_passphrase()->api_passphrase, kPassphrase);

    // The passphrase is passed over where the exchange takes none.
    const auto bybit = json::from_str<ExchangeCredentials>(okx("bybit_linear"));
    ASSERT_TRUE(bybit) << bybit.error();
    EXPECT_EQ(bybit->exchange(), Exchange::BybitLinear);
    ASSERT_NE(bybit->api_credentials(), nullptr);
    EXPECT_EQ(bybit->api_credentials()->api_secret, kSecret);

    const auto tag_last = json::from_str<ExchangeCredentials>(
        R"({"api_key":"k","api_secret":"s","environment":"testnet","unknown":[1],"exchange":"GATEIO_OPTION"})");
    ASSERT_TRUE(tag_last) << tag_last.error();
    EXPECT_EQ(tag_last->exchange(), Exchange::GateIoOption);
    EXPECT_EQ(tag_last->environment(), Environment::Testnet);
}

TEST(ExchangeCredentials, TagSpellings) {
    struct Case {
        std::string_view tag;
        std::optional<Exchange> expected;
    };
    const Case cases[] = {
        {"OkxSpot", Exchange::OkxSpot},           {"OKX_SPOT", Exchange::OkxSpot},
        {"okx_spot", Exchange::OkxSpot},          {"ZOOMEX_LINEAR", Exchange::ZoomexLinear},
        {"KUCOIN_LINEAR", Exchange::KucoinLinear}, {"gateio_option", Exchange::GateIoOption},
        {"Okx_Spot", std::nullopt},               {"okxspot", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const auto read = json::from_str<ExchangeCredentials>(okx(c.tag));
        EXPECT_EQ(read ? std::optional(read->exchange()) : std::nullopt, c.expected);
    }
}

TEST(ExchangeCredentials, ReaderErrorsNameKeysNeverSecrets) {
    struct Case {
        std::string text;
        std::string_view error;
    };
    const Case cases[] = {
        {fmt::format(R"({{"exchange":"okx_spot","api_key":"k","api_secret":"{}","environment":"mainnet"}})", kSecret),
         "missing field `api_passphrase`"},
        {fmt::format(R"({{"exchange":"bybit_spot","api_key":5,"api_secret":"{}","environment":"mainnet"}})", kSecret),
         "invalid type for `api_key`: expected a string"},
        {R"({"exchange":"bybit_spot","api_key":"k","api_secret":12345,"environment":"mainnet"})",
         "invalid type for `api_secret`: expected a string"},
        {okx("okx_spot", fmt::format(R"(,"api_secret":"{}")", kSecret)), "duplicate field `api_secret`"},
        {R"({"api_key":"k","api_secret":"s","environment":"mainnet"})", "missing field `exchange`"},
        {R"(["okx_spot","k"])", "invalid type: sequence, expected internally tagged enum ExchangeCredentials"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = json::from_str<ExchangeCredentials>(c.text);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message(), c.error);
        EXPECT_EQ(read.error().to_string().find(kSecret), std::string::npos);
        EXPECT_EQ(read.error().to_string().find("12345"), std::string::npos);
    }
    const auto unknown = json::from_str<ExchangeCredentials>(okx("OKXSPOT"));
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().message().starts_with("unknown variant `OKXSPOT`, expected one of `BinanceSpot`"));
    EXPECT_FALSE(json::from_str<ExchangeCredentials>(okx("okx_spot") + " x"));
}

TEST(ExchangeCredentials, FromExchangePublic) {
    for (const Exchange e : all_exchanges()) {
        const auto c = ExchangeCredentials::from_exchange_public(e, Environment::Mainnet, std::nullopt,
                                                                 std::nullopt, std::nullopt);
        EXPECT_EQ(c.exchange(), e);
        EXPECT_EQ(c.api_credentials_with_passphrase() != nullptr, needs_passphrase(e)) << debug_string(e);
    }
    const auto kucoin = ExchangeCredentials::from_exchange_public(Exchange::KucoinSpot, Environment::Testnet,
                                                                  std::nullopt, std::nullopt, std::nullopt);
    ASSERT_NE(kucoin.api_credentials_with_passphrase(), nullptr);
    EXPECT_EQ(kucoin.api_key(), "");
    EXPECT_EQ(kucoin.api_credentials_with_passphrase()->api_secret, "");
    EXPECT_EQ(kucoin.api_credentials_with_passphrase()->api_passphrase, "");
    EXPECT_EQ(kucoin.environment(), Environment::Testnet);

    const auto gate = ExchangeCredentials::from_exchange_public(Exchange::GateIoLinear, Environment::Mainnet, "k",
                                                                std::string(kSecret), std::string(kPassphrase));
    ASSERT_NE(gate.api_credentials(), nullptr);
    EXPECT_EQ(gate.api_credentials()->api_secret, kSecret);
}

TEST(ExchangeCredentials, TextFormsNeverShowKeySecretOrPassphrase) {
    const auto okx_spot = *json::from_str<ExchangeCredentials>(okx("okx_spot"));
    EXPECT_EQ(to_string(okx_spot), "OkxSpot({ api_key: <hidden>, environment: demo })");
    const auto keyless = ExchangeCredentials::from_exchange_public(Exchange::BybitLinear, Environment::Mainnet,
                                                                   std::nullopt, std::string(kSecret), std::nullopt);
    EXPECT_EQ(to_string(keyless), "BybitLinear({ api_key: , environment: mainnet })");

    vx_core::log::ScopedCapture capture;
    VX_INFO("vx_core::test", "credentials {} {:?} {} {}", okx_spot, okx_spot,
            *okx_spot.api_credentials_with_passphrase(), keyless);
    std::ostringstream stream;
    stream << okx_spot << *okx_spot.api_credentials_with_passphrase();
    const auto records = capture->records();
    ASSERT_EQ(records.size(), 1u);
    for (const std::string& text : {records[0].text, stream.str(), testing::PrintToString(okx_spot)}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find("key-1"), std::string::npos);
        EXPECT_EQ(text.find(kSecret), std::string::npos);
        EXPECT_EQ(text.find(kPassphrase), std::string::npos);
    }
}

} // namespace
