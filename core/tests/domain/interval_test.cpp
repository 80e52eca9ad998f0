/*
 * Checks how an Interval is read from text and from JSON, how it is displayed, how long it lasts
 * and how it is spelled for an exchange. There are two readers with different vocabularies, so a
 * spelling that works in one may fail in the other. The exchange spelling is a further vocabulary
 * that can also fail, because not every exchange supports every interval.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/json/json.hpp"

namespace {

using namespace vx_core::domain::exchanges::entities;
using namespace vx_core::domain::exchanges::entities::market;
namespace json = vx_core::json;

// Letter case carries meaning: "1m" is a minute and "1M" a month, while "1H" is refused by both
// readers. "1D" and "tick" work only in the text reader, "1440" and "OneMinute" only in the JSON
// reader, and "60" and "720" in both.
TEST(Interval, TextAndJsonReadersDiffer) {
    struct Case {
        std::string_view text;
        std::optional<Interval> parsed; // interval_from_str
        std::optional<Interval> json;   // JSON reader
    };
    const Case cases[] = {
        {"1m", Interval::OneMinute, Interval::OneMinute},
        {"1M", Interval::OneMonth, Interval::OneMonth},
        {"1H", std::nullopt, std::nullopt},
        {"60", Interval::OneHour, Interval::OneHour},
        {"1440", std::nullopt, Interval::OneDay},
        {"1D", Interval::OneDay, std::nullopt},
        {"3D", Interval::ThreeDay, std::nullopt},
        {"1W", Interval::OneWeek, std::nullopt},
        {"tick", Interval::Tick, std::nullopt},
        {"Tick", std::nullopt, Interval::Tick},
        {"OneMinute", std::nullopt, Interval::OneMinute},
        {"720", Interval::TwelveHour, Interval::TwelveHour},
        {"7d", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = interval_from_str(c.text);
        // Turning the result into an optional lets one comparison cover value and failure alike;
        // the error text is checked separately below.
        EXPECT_EQ(parsed ? std::optional(*parsed) : std::nullopt, c.parsed);
        if (!parsed) {
            EXPECT_EQ(parsed.error().message(), "Invalid interval: " + std::string(c.text));
        }
        // The quotes are added by hand, which works because no text in the table contains a
        // character that JSON needs escaped.
        const auto read = json::from_str<Interval>("\"" + std::string(c.text) + "\"");
        EXPECT_EQ(read ? std::optional(*read) : std::nullopt, c.json);
    }
    const auto bad = json::from_str<Interval>("\"1H\"");
    ASSERT_FALSE(bad);
    // The message lists only the enumerator names, although aliases such as "1m" and "60" are read
    // as well.
    EXPECT_EQ(bad.error().message(),
              "unknown variant `1H`, expected one of `Tick`, `OneMinute`, `ThreeMinute`, `FiveMinute`, "
              "`FifteenMinute`, `ThirtyMinute`, `OneHour`, `TwoHour`, `FourHour`, `SixHour`, `TwelveHour`, "
              "`OneDay`, `ThreeDay`, `OneWeek`, `OneMonth`");
    EXPECT_EQ(json::from_str<Interval>(R"({"FiveMinute":null})"), Interval::FiveMinute);
}

TEST(Interval, DisplayAndDuration) {
    // Casting each index requires the enumerators to run from 0 to kIntervalCount - 1 without
    // gaps. The display form has to be readable by interval_from_str, as with "5m" for FiveMinute.
    for (std::size_t i = 0; i < kIntervalCount; ++i) {
        const auto interval = static_cast<Interval>(i);
        EXPECT_EQ(interval_from_str(to_string(interval)), interval) << debug_string(interval);
    }
    // Two durations are conventions: Tick counts as half a second, and a month as 28 days, or 672
    // hours, whatever the calendar says.
    EXPECT_EQ(duration(Interval::Tick), std::chrono::milliseconds(500));
    EXPECT_EQ(duration(Interval::OneMonth), std::chrono::hours(24 * 28));
    EXPECT_EQ(duration(Interval::OneWeek), std::chrono::hours(24 * 7));
    EXPECT_EQ(fmt::format("{} {:?}", Interval::FiveMinute, Interval::FiveMinute), "5m FiveMinute");
}

// The same interval changes its spelling with the exchange: an hour is "1H" on OKX and "1h" on
// Binance, a week "7d" on Gate and "W" on Bybit. Tick is sent to Bybit as "1" but refused for
// Kucoin spot. These texts are for output only, as "7d" is not accepted by either reader above.
TEST(Interval, ToExchangeFormat) {
    struct Case {
        Interval interval;
        Exchange exchange;
        // Empty marks a combination that must return an error rather than fall back to a nearby
        // interval.
        std::optional<std::string_view> expected;
    };
    const Case cases[] = {
        {Interval::OneWeek, Exchange::GateIoLinear, "7d"},
        {Interval::ThreeMinute, Exchange::GateIoSpot, std::nullopt},
        {Interval::Tick, Exchange::BybitLinear, "1"},
        {Interval::OneDay, Exchange::BybitSpotMargin, "D"},
        {Interval::OneWeek, Exchange::BybitLinear, "W"},
        {Interval::OneMonth, Exchange::BybitInverse, "M"},
        {Interval::ThreeDay, Exchange::BybitLinear, std::nullopt},
        {Interval::ThreeDay, Exchange::OkxSpot, "3D"},
        {Interval::OneHour, Exchange::OkxInverse, "1H"},
        {Interval::OneHour, Exchange::BinanceInverse, "1h"},
        {Interval::OneMinute, Exchange::KucoinSpot, "1min"},
        {Interval::FiveMinute, Exchange::KucoinSpot, std::nullopt},
        {Interval::FifteenMinute, Exchange::KucoinSpotMargin, std::nullopt},
        {Interval::Tick, Exchange::KucoinSpot, std::nullopt},
        {Interval::OneMinute, Exchange::ZoomexLinear, std::nullopt},
        {Interval::OneMinute, Exchange::BinanceOption, std::nullopt},
        {Interval::OneMinute, Exchange::KucoinLinear, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{:?} on {}", c.interval, c.exchange));
        const auto text = to_exchange_format(c.interval, c.exchange);
        if (c.expected) {
            ASSERT_TRUE(text) << text.error();
            EXPECT_EQ(*text, *c.expected);
        } else {
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error().message(), fmt::format("Interval {:?} for exchange {} not supported", c.interval,
                                                          c.exchange));
        }
    }
    // Spelled out as a literal because the expectation in the loop is built with the same
    // formatters and would follow a change in them. It fixes the enumerator name for the interval
    // and the display name for the exchange.
    EXPECT_EQ(to_exchange_format(Interval::ThreeMinute, Exchange::GateIoSpot).error().message(),
              "Interval ThreeMinute for exchange gate_io_spot not supported");
}

} // namespace
