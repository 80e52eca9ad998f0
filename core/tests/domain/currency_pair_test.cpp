/*
 * Checks how a CurrencyPair is cut out of an exchange symbol, how it is turned back into the
 * spelling an exchange uses, and how it appears as text, as a set key and in JSON. The first two
 * tests are tables walked by one loop, with SCOPED_TRACE naming the failing row. Splitting needs
 * separators from the caller, while the JSON reader brings its own, so the last test also guards
 * the order in which that reader tries them.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/json/json.hpp"

namespace {

using namespace vx_core::domain::exchanges::entities;
namespace json = vx_core::json;

// Only the first two pieces are kept: "BTC-USDT-SWAP" splits at '-' into BTC, USDT and SWAP, and
// SWAP is dropped. An empty side is accepted, and letter case passes through unchanged.
TEST(CurrencyPair, Construct) {
    struct Case {
        std::string_view symbol;
        // Separators are whole code points, not bytes, because U+00B7 takes two bytes in UTF-8 and
        // both must be left out of the quote.
        std::vector<char32_t> separators;
        // Empty means that construct must return an error, either because no listed separator
        // occurs in the symbol or because the list is empty.
        std::optional<CurrencyPair> expected;
    };
    const Case cases[] = {
        {"BTC_USDT", {U'_'}, CurrencyPair("BTC", "USDT")},
        {"BTC/USDT/X", {U'/'}, CurrencyPair("BTC", "USDT")},
        {"BTC-USDT-SWAP", {U'-'}, CurrencyPair("BTC", "USDT")},
        {"/USDT", {U'/'}, CurrencyPair("", "USDT")},
        {"BTC-", {U'-'}, CurrencyPair("BTC", "")},
        // The list order wins over the position in the text.
        {"BTC-X/USD", {U'/', U'-', U'_'}, CurrencyPair("BTC-X", "USD")},
        {"BTC\u00b7USDT", {U'\u00b7'}, CurrencyPair("BTC", "USDT")},
        {"btc_usdt", {U'/', U'_'}, CurrencyPair("btc", "usdt")},
        {"BTCUSDT", {U'/', U'-', U'_'}, std::nullopt},
        {"BTC-USDT", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbol));
        const auto pair = CurrencyPair::construct(c.symbol, c.separators);
        if (c.expected) {
            ASSERT_TRUE(pair) << pair.error();
            EXPECT_EQ(*pair, *c.expected);
        } else {
            ASSERT_FALSE(pair);
            EXPECT_EQ(pair.error().message(), "Invalid symbol: " + std::string(c.symbol));
        }
    }
}

// Suffixes depend on the exact quote. Binance inverse adds _PERP for "USD" but not for "usd" or
// "USDT". The Kucoin futures rows add M after USD and USDT but not after USDC, and rename the base
// BTC to XBT but leave "btc" alone. An empty quote also drops its dash, so OKX linear gives
// "BTC-SWAP", not "BTC--SWAP".
TEST(CurrencyPair, SymbolByExchange) {
    struct Case {
        CurrencyPair pair;
        Exchange exchange;
        std::string_view expected;
    };
    const CurrencyPair btc_usdt("BTC", "USDT");
    const CurrencyPair btc_usd("BTC", "USD");
    const Case cases[] = {
        {btc_usdt, Exchange::BinanceSpot, "BTCUSDT"},
        {btc_usdt, Exchange::BybitCopyTrade, "BTCUSDT"},
        {btc_usdt, Exchange::ParadigmFutureSpreadDashboard, "BTCUSDT"},
        {btc_usd, Exchange::BinanceInverse, "BTCUSD_PERP"},
        {btc_usdt, Exchange::BinanceInverse, "BTCUSDT"},
        {CurrencyPair("BTC", "usd"), Exchange::BinanceInverse, "BTCusd"},
        {btc_usdt, Exchange::BinanceOption, "BTC-USDT"},
        {btc_usdt, Exchange::KucoinSpotMargin, "BTC-USDT"},
        {btc_usdt, Exchange::OkxLinear, "BTC-USDT-SWAP"},
        {btc_usd, Exchange::OkxInverse, "BTC-USD-SWAP"},
        {CurrencyPair("BTC", ""), Exchange::OkxLinear, "BTC-SWAP"},
        {btc_usdt, Exchange::KucoinLinear, "XBTUSDTM"},
        {btc_usd, Exchange::KucoinInverse, "XBTUSDM"},
        {CurrencyPair("ETH", "USDT"), Exchange::KucoinLinear, "ETHUSDTM"},
        {CurrencyPair("BTC", "USDC"), Exchange::KucoinLinear, "XBTUSDC"},
        {CurrencyPair("btc", "USDT"), Exchange::KucoinLinear, "btcUSDTM"},
        {CurrencyPair("BTC", ""), Exchange::KucoinLinear, "XBT"},
        {btc_usdt, Exchange::GateIoOption, "BTC_USDT"},
        {CurrencyPair("BTC", ""), Exchange::GateIoSpot, "BTC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} on {}", c.pair, c.exchange));
        EXPECT_EQ(c.pair.symbol_by_exchange(c.exchange), c.expected);
    }
}

TEST(CurrencyPair, TextForms) {
    const CurrencyPair pair("BTC", "USDT");
    EXPECT_EQ(to_string(pair), "BTC/USDT");
    EXPECT_EQ(to_string(CurrencyPair("BTC", "")), "BTC/");
    EXPECT_EQ(fmt::format("{:?}", CurrencyPair("B\"C", "X")), R"(CurrencyPair { base: "B\"C", quote: "X" })");
    EXPECT_EQ(pair.symbol(), "BTCUSDT");
    EXPECT_EQ(pair.symbol(U'-'), "BTC-USDT");
    // symbol() leaves the separator out when the quote is empty, whereas to_string above keeps its
    // slash and gives "BTC/".
    EXPECT_EQ(CurrencyPair("BTC", "").symbol(U'-'), "BTC");

    // Equality and hash must agree for this to hold: three pairs go in, the two equal BTC/USDT
    // ones collapse, and two remain.
    std::unordered_set<CurrencyPair> set{pair, CurrencyPair("BTC", "USDT"), CurrencyPair("ETH", "USDT")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(CurrencyPair, Json) {
    EXPECT_EQ(json::to_string(CurrencyPair("BTC", "USDT")), "\"BTC/USDT\"");
    EXPECT_EQ(json::from_str<CurrencyPair>("\"BTC-USD\""), CurrencyPair("BTC", "USD"));
    EXPECT_EQ(json::from_str<CurrencyPair>("\"ETH_USDC\""), CurrencyPair("ETH", "USDC"));

    // "A-B" shows why the reader must try the slash before the dash. The pair is written as
    // "A-B/C"; splitting at the dash first would give base "A" and quote "B/C".
    for (const CurrencyPair& pair : {CurrencyPair("BTC", "USDT"), CurrencyPair("", "X"), CurrencyPair("A-B", "C")}) {
        EXPECT_EQ(json::from_str<CurrencyPair>(json::to_string(pair)), pair) << pair;
    }

    // A wrong JSON type and a string that cannot be split are reported differently: "invalid type"
    // here, "invalid value" with the accepted shapes below.
    const auto number = json::from_str<CurrencyPair>("5");
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().message(), "invalid type: integer `5`, expected string for CurrencyPair");

    const auto unsplit = json::from_str<CurrencyPair>("\"BTCUSD\"");
    ASSERT_FALSE(unsplit);
    EXPECT_EQ(unsplit.error().message(),
              "invalid value: string \"BTCUSD\", expected symbol such as BTC/USD or BTC-USD or BTC_USD");
}

} // namespace
