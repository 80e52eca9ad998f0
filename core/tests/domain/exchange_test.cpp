/*
 * Pins the outward contract of the Exchange and Environment enums: the spellings they are read
 * from and written to, two numeric values, the market kind of an exchange and its order book
 * depths. Tables cover the irregular cases, while loops over all_exchanges() check rules that must
 * hold for each listed exchange. An exchange added to that list is therefore tested for round
 * trips, unique text and sorted depths without a new row here, but the fixed totals of the market
 * kinds may need updating.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/json/json.hpp"

namespace {

using namespace vx_core::domain::exchanges::entities;
namespace json = vx_core::json;

// Both the display and the debug spelling must lead back to the same exchange through the name
// reader, and JSON must use the display spelling.
TEST(Exchange, EveryTextAndDebugFormReadsBack) {
    std::unordered_set<std::string> texts;
    for (const Exchange e : all_exchanges()) {
        SCOPED_TRACE(std::string(debug_string(e)));
        EXPECT_EQ(exchange_from_name(to_string(e)), e);
        EXPECT_EQ(exchange_from_name(debug_string(e)), e);
        // insert reports false in .second when the text is already in the set, so two exchanges
        // sharing one display form fail here.
        EXPECT_TRUE(texts.insert(std::string(to_string(e))).second) << "text form used twice";
        const std::string written = json::to_string(e);
        EXPECT_EQ(written, "\"" + std::string(to_string(e)) + "\"");
        EXPECT_EQ(json::from_str<Exchange>(written), e);
        EXPECT_EQ(fmt::format("{} {:?}", e, e), fmt::format("{} {}", to_string(e), debug_string(e)));
    }
    // The values equal the zero-based positions in the name list of the unknown-variant message
    // further down. An enumerator inserted earlier without explicit values would shift them and
    // break whatever relies on the numbers.
    EXPECT_EQ(static_cast<int>(Exchange::KucoinSpotMargin), 27);
    EXPECT_EQ(static_cast<int>(Exchange::ParadigmFutureSpreadDashboard), 22);
}

// Matching is against fixed spellings, not case-insensitive: all lower and all upper case work,
// "Binance_Spot" does not. GateIo is accepted with or without the underscore inside its name, so
// GATEIO_SPOT and GATE_IO_OPTION both read. Spaces are not trimmed, and dashes do not replace
// underscores.
TEST(Exchange, ReaderSpellings) {
    struct Case {
        std::string_view name;
        std::optional<Exchange> expected;
    };
    const Case cases[] = {
        {"KUCOIN_LINEAR", Exchange::KucoinLinear},
        {"ZOOMEX_LINEAR", Exchange::ZoomexLinear},
        {"ZOOMEX_INVERSE", Exchange::ZoomexInverse},
        {"gateio_spot", Exchange::GateIoSpot},
        {"GATEIO_SPOT", Exchange::GateIoSpot},
        {"gateio_option", Exchange::GateIoOption},
        {"GATE_IO_OPTION", Exchange::GateIoOption},
        {"GATEIO_SPOT_MARGIN", Exchange::GateIoSpotMargin},
        {"paradigmFutureSpreadDashboard", Exchange::ParadigmFutureSpreadDashboard},
        {"bybit_copytrade", Exchange::BybitCopyTrade},
        {"BYBIT_COPYTRADE", Exchange::BybitCopyTrade},
        {"BYBIT_COPY_TRADE", Exchange::BybitCopyTrade},
        {"Gateio_Spot", std::nullopt},
        {"gate-io-spot", std::nullopt},
        {" gate_io_spot", std::nullopt},
        {"binanceSpot", std::nullopt},
        {"Binance_Spot", std::nullopt},
        {"binancespot", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange_from_name(c.name), c.expected);
    }
}

TEST(Exchange, JsonReaderForms) {
    // An object with the name as its single key and null as the value reads the same as the bare
    // string.
    EXPECT_EQ(json::from_str<Exchange>(R"({"OKX_SPOT":null})"), Exchange::OkxSpot);
    const auto unknown = json::from_str<Exchange>(R"("binanceSpot")");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(),
              "unknown variant `binanceSpot`, expected one of `BinanceSpot`, `BinanceLinear`, `BinanceInverse`, "
              "`BinanceOption`, `BybitSpot`, `BybitLinear`, `BybitOption`, `BybitCopyTrade`, `BybitInverse`, "
              "`ZoomexLinear`, `ZoomexInverse`, `OkxSpot`, `OkxLinear`, `OkxInverse`, `OkxOption`, `KucoinSpot`, "
              "`KucoinLinear`, `KucoinInverse`, `GateIoSpot`, `GateIoLinear`, `GateIoInverse`, `GateIoOption`, "
              "`ParadigmFutureSpreadDashboard`, `BinanceSpotMargin`, `BybitSpotMargin`, `OkxSpotMargin`, "
              "`GateIoSpotMargin`, `KucoinSpotMargin`");
    // to_string adds the position to the message. Column 13 is the closing quote: eleven letters
    // plus two quotes.
    EXPECT_EQ(unknown.error().to_string(), unknown.error().message() + " at line 1 column 13");
    // A number is refused even though the enumerators have numeric values; JSON accepts names
    // only.
    EXPECT_FALSE(json::from_str<Exchange>("5"));
}

// Three false flags are a valid answer: spot margin, options, copy trading and the Paradigm
// dashboard belong to none of the three kinds, so callers cannot infer one kind by ruling out the
// other two.
TEST(Exchange, MarketKinds) {
    struct Case {
        Exchange exchange;
        bool spot, linear, inverse;
    };
    const Case cases[] = {
        {Exchange::BinanceSpot, true, false, false},      {Exchange::GateIoSpot, true, false, false},
        {Exchange::BinanceSpotMargin, false, false, false}, {Exchange::KucoinSpotMargin, false, false, false},
        {Exchange::BybitOption, false, false, false},     {Exchange::BybitCopyTrade, false, false, false},
        {Exchange::ParadigmFutureSpreadDashboard, false, false, false},
        {Exchange::ZoomexLinear, false, true, false},     {Exchange::GateIoLinear, false, true, false},
        {Exchange::ZoomexInverse, false, false, true},    {Exchange::KucoinInverse, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(debug_string(c.exchange)));
        EXPECT_EQ(is_spot(c.exchange), c.spot);
        EXPECT_EQ(is_linear(c.exchange), c.linear);
        EXPECT_EQ(is_inverse(c.exchange), c.inverse);
    }
    // The bool results add up as 0 or 1. Linear and inverse reach six against five for spot
    // because Zoomex has both of those but no spot entry.
    int spot = 0, linear = 0, inverse = 0;
    for (const Exchange e : all_exchanges()) {
        spot += is_spot(e);
        linear += is_linear(e);
        inverse += is_inverse(e);
        EXPECT_LE(is_spot(e) + is_linear(e) + is_inverse(e), 1);
    }
    EXPECT_EQ(spot, 5);
    EXPECT_EQ(linear, 6);
    EXPECT_EQ(inverse, 6);
}

TEST(Exchange, OrderBookDepths) {
    using Depths = std::vector<std::uint32_t>;
    // The extra parentheses keep the macro from splitting the braced list at its commas. The
    // comparison also fails if the call returned an error instead of a list.
    EXPECT_EQ(order_book_depth(Exchange::GateIoOption), (Depths{1, 5, 10, 20, 50}));
    EXPECT_EQ(order_book_depth(Exchange::GateIoLinear), (Depths{5, 10, 20, 50, 100}));
    EXPECT_EQ(order_book_depth(Exchange::BybitLinear), (Depths{1, 50, 200, 500}));
    EXPECT_EQ(order_book_depth(Exchange::BinanceOption), (Depths{10, 20, 50, 100}));
    // An empty list is a successful answer here, unlike the error that copy trading returns below.
    EXPECT_EQ(order_book_depth(Exchange::ParadigmFutureSpreadDashboard), Depths{});

    // Bybit copy trading has no order book: an error value, never a crash.
    const auto copy_trade = order_book_depth(Exchange::BybitCopyTrade);
    ASSERT_FALSE(copy_trade);
    EXPECT_EQ(copy_trade.error(), "not implemented: Bybit copy trade does not have order book");

    for (const Exchange e : all_exchanges()) {
        const auto depths = order_book_depth(e);
        // Exchanges that answer with an error have no list to check. An empty list passes as
        // sorted.
        if (!depths)
            continue;
        EXPECT_TRUE(std::is_sorted(depths->begin(), depths->end())) << debug_string(e);
    }
}

// Three spellings per name are read: lower case, capitalised and upper case. "MainNet" matches
// none of them, and the trailing space in "demo " is not trimmed.
TEST(Environment, ReaderAndTexts) {
    struct Case {
        std::string_view name;
        std::optional<Environment> expected;
    };
    const Case cases[] = {
        {"mainnet", Environment::Mainnet}, {"Testnet", Environment::Testnet}, {"DEMO", Environment::Demo},
        {"MainNet", std::nullopt},         {"main", std::nullopt},            {"demo ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(environment_from_name(c.name), c.expected);
    }
    // The written form is lower case, while the debug form and the names in the error text are
    // capitalised.
    EXPECT_EQ(json::to_string(Environment::Testnet), "\"testnet\"");
    EXPECT_EQ(fmt::format("{:?}", Environment::Demo), "Demo");
    const auto bad = json::from_str<Environment>("\"MainNet\"");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "unknown variant `MainNet`, expected one of `Mainnet`, `Testnet`, `Demo`");
}

} // namespace
