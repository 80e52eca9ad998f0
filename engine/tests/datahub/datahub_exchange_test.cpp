#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "bybit/tests/common/documented_examples.hpp"
#include "datahub_test_support.hpp"
#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/log/capture.hpp"
#include "zorvane/datahub/exchange/datahub_exchange.hpp"
#include "zorvane/datahub/exchange/history.hpp"

namespace zorvane::datahub::testing {
namespace {

namespace entities = vx_core::domain::exchanges::entities;
using ::datahub::datahub::exchange::DateRange;
using ::datahub::datahub::exchange::generate_date_ranges;
using ::datahub::datahub::exchange::join_ranges;
using entities::CurrencyPair;
using entities::Exchange;
using entities::market::Interval;
using entities::market::UnifiedCandle;
using exchange::DatahubExchange;
using vx_exchanges::kit::testing::FakeExchange;
using namespace std::chrono_literals;

constexpr std::int64_t kMinute = 60'000;

UtcDateTime at_nanos(std::int64_t millis, std::int64_t extra_nanos) {
    return at(millis) + std::chrono::nanoseconds(extra_nanos);
}

// ---- generate_date_ranges ------------------------------------------------

struct RangeCase {
    const char* name;
    UtcDateTime start;
    UtcDateTime end;
    std::int64_t step_ms;
    std::vector<DateRange> expected;
};

TEST(GenerateDateRanges, CutsTheRangeIntoContiguousPieces) {
    const std::vector<RangeCase> cases = {
        {"a partial last piece", at(kT), at(kT + 2500 * kMinute), 1000 * kMinute,
         {{at(kT), at(kT + 1000 * kMinute)},
          {at(kT + 1000 * kMinute), at(kT + 2000 * kMinute)},
          {at(kT + 2000 * kMinute), at(kT + 2500 * kMinute)}}},
        {"whole pieces only", at(kT), at(kT + 2000 * kMinute), 1000 * kMinute,
         {{at(kT), at(kT + 1000 * kMinute)}, {at(kT + 1000 * kMinute), at(kT + 2000 * kMinute)}}},
        {"shorter than one step", at(kT), at(kT + 10 * kMinute), 1000 * kMinute,
         {{at(kT), at(kT + 10 * kMinute)}}},
        {"ticks step 500,000 ms", at(kT), at(kT + 1'200'000), 1000 * 500,
         {{at(kT), at(kT + 500'000)},
          {at(kT + 500'000), at(kT + 1'000'000)},
          {at(kT + 1'000'000), at(kT + 1'200'000)}}},
        {"start equal to end", at(kT), at(kT), 1000 * kMinute, {}},
        {"start after end", at(kT + kMinute), at(kT), 1000 * kMinute, {}},
        {"less than a millisecond apart", at(kT), at_nanos(kT, 400'000), 1, {}},
        {"within one millisecond, both with fractions", at_nanos(kT, 100'000), at_nanos(kT, 900'000), 1000, {}},
        {"end with a fraction ends on its whole millisecond", at(kT), at_nanos(kT + 1000, 500'000), 600,
         {{at(kT), at(kT + 600)}, {at(kT + 600), at(kT + 1000)}}},
        {"start with a fraction keeps it in the first piece", at_nanos(kT, 300'000), at(kT + 2), 1,
         {{at_nanos(kT, 300'000), at(kT + 1)}, {at(kT + 1), at(kT + 2)}}},
        {"step of zero", at(kT), at(kT + kMinute), 0, {}},
        {"negative step", at(kT), at(kT + kMinute), -5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(generate_date_ranges(c.start, c.end, c.step_ms), c.expected);
    }
}

// ---- joining the answers of the ranges --------------------------------------

UnifiedCandle candle_at(std::int64_t open, double close) {
    UnifiedCandle candle;
    candle.start_time = at(open);
    candle.end_time = at(open + kMinute);
    candle.close = close;
    candle.exchange = Exchange::BybitLinear;
    return candle;
}

TEST(JoinRanges, SortsOldestFirstDropsBoundaryRepeatsAndRelabels) {
    // Newest first within each range, as Bybit answers; the boundary candle
    // at T+2m comes in both ranges, with different closes to tell them apart.
    std::vector<std::vector<UnifiedCandle>> ranges = {
        {candle_at(kT + 2 * kMinute, 1.0), candle_at(kT + kMinute, 1.0), candle_at(kT, 1.0)},
        {candle_at(kT + 4 * kMinute, 2.0), candle_at(kT + 3 * kMinute, 2.0), candle_at(kT + 2 * kMinute, 2.0)},
    };
    const auto joined = join_ranges(std::move(ranges), Exchange::OkxSpot);
    ASSERT_EQ(joined.size(), 5u);
    for (std::size_t i = 0; i < joined.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(joined[i].start_time, at(kT + static_cast<std::int64_t>(i) * kMinute));
        EXPECT_EQ(joined[i].exchange, Exchange::OkxSpot);
    }
    EXPECT_EQ(joined[2].close, 1.0) << "the earlier range's copy of the boundary candle stays";
    EXPECT_EQ(joined[3].close, 2.0);
}

TEST(JoinRanges, NoRangesGiveNoCandles) { EXPECT_TRUE(join_ranges({}, Exchange::BybitLinear).empty()); }

// ---- against the fake Bybit exchange over loopback --------------------------

FakeExchange& fake_bybit() {
    static FakeExchange fake("bybit");
    return fake;
}

class DatahubExchangeAgainstBybit : public ::testing::Test {
protected:
    void SetUp() override {
        fake_bybit().reset();
        fake_bybit().route_hosts({"api.bybit.com", "api-testnet.bybit.com"});
    }

    static std::vector<boost::json::object> requests_to(std::string_view path) {
        std::vector<boost::json::object> out;
        for (const auto& request : fake_bybit().requests())
            if (request.as_object().at("path").as_string() == path)
                out.push_back(request.as_object());
        return out;
    }

    static std::string param(const boost::json::object& request, std::string_view key) {
        const auto& params = request.at("params").as_object();
        const auto* value = params.if_contains(key);
        return value ? std::string(value->as_string()) : std::string("<absent>");
    }

    static void script_kline(boost::json::object fault, int times) {
        fake_bybit().command(
            {{"cmd", "script"}, {"path", "/v5/market/kline"}, {"fault", std::move(fault)}, {"times", times}});
    }

    Result<std::vector<UnifiedCandle>> candles(const Datahub& from, const CurrencyPair& pair, Interval interval,
                                               Exchange exchange, UtcDateTime start, UtcDateTime end) {
        return vx_exchanges::kit::testing::run(from.candle(pair, interval, exchange, start, end));
    }

    // No pause: the requests of a call follow each other at once.
    DatahubExchange source{0ms};
};

TEST_F(DatahubExchangeAgainstBybit, FetchesEveryRangeInTurnAndReturnsEachCandleOnceOldestFirst) {
    vx_core::log::ScopedCapture capture;
    // A Binance pair: still Bybit linear futures, labelled as asked.
    const auto result = candles(source, CurrencyPair("BTC", "USDT"), Interval::OneMinute, Exchange::BinanceSpot, at(kT),
                                at(kT + 2500 * kMinute));
    ASSERT_TRUE(result.has_value()) << result.error().message();

    const auto klines = requests_to("/v5/market/kline");
    ASSERT_EQ(klines.size(), 3u);
    const std::int64_t bounds[][2] = {{kT, kT + 1000 * kMinute},
                                      {kT + 1000 * kMinute, kT + 2000 * kMinute},
                                      {kT + 2000 * kMinute, kT + 2500 * kMinute}};
    for (std::size_t i = 0; i < klines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(param(klines[i], "category"), "linear");
        EXPECT_EQ(param(klines[i], "symbol"), "BTCUSDT");
        EXPECT_EQ(param(klines[i], "interval"), "1");
        EXPECT_EQ(param(klines[i], "limit"), "1000");
        EXPECT_EQ(param(klines[i], "start"), std::to_string(bounds[i][0]));
        EXPECT_EQ(param(klines[i], "end"), std::to_string(bounds[i][1]));
        // The query goes out in key order.
        EXPECT_EQ(std::string(klines[i].at("query").as_string()),
                  fmt::format("category=linear&end={}&interval=1&limit=1000&start={}&symbol=BTCUSDT", bounds[i][1],
                              bounds[i][0]));
    }
    EXPECT_EQ(requests_to("/v5/market/instruments-info").size(), 1u);

    // Bybit answers newest first and keeps the newest 1,000 of a full range,
    // so the ranges give (T, T+1000m], (T+1000m, T+2000m] and
    // [T+2000m, T+2500m]: the candle at T+2000m comes twice and is kept once.
    ASSERT_EQ(result->size(), 2500u);
    for (std::size_t i = 0; i < result->size(); ++i) {
        const auto& candle = (*result)[i];
        const std::int64_t open = kT + static_cast<std::int64_t>(i + 1) * kMinute;
        if (candle.start_time != at(open) || candle.exchange != Exchange::BinanceSpot) {
            ADD_FAILURE() << "candle " << i << ": " << debug_string(candle);
            break;
        }
    }
    const auto& boundary = (*result)[1999];
    EXPECT_EQ(boundary.start_time, at(kT + 2000 * kMinute));
    EXPECT_EQ(boundary.end_time, at(kT + 2001 * kMinute));
    // The fake's prices: 30000 plus the minute number modulo 500.
    EXPECT_EQ(boundary.open, 30000.0 + static_cast<double>(((kT + 2000 * kMinute) / kMinute) % 500));
    EXPECT_EQ(boundary.symbol, CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(boundary.interval, Interval::OneMinute);
    EXPECT_TRUE(boundary.is_closed);

    // One warning per range under the library's own target.
    std::vector<std::string> warnings;
    for (const auto& record : capture->records())
        if (record.target == "datahub::datahub::exchange") {
            EXPECT_EQ(record.level, vx_core::log::Level::Warn);
            warnings.push_back(record.text);
        }
    EXPECT_EQ(warnings, (std::vector<std::string>{"start: 2024-01-01T00:00:00Z, end: 2024-01-01T16:40:00Z",
                                                  "start: 2024-01-01T16:40:00Z, end: 2024-01-02T09:20:00Z",
                                                  "start: 2024-01-02T09:20:00Z, end: 2024-01-02T17:40:00Z"}));
}

TEST_F(DatahubExchangeAgainstBybit, OneRangeSendsOneRequestAndSortsTheNewestFirstAnswer) {
    const auto result = candles(source, CurrencyPair("ETH", "USDT"), Interval::OneHour, Exchange::BybitLinear, at(kT),
                                at(kT + 5 * kHour));
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const auto klines = requests_to("/v5/market/kline");
    ASSERT_EQ(klines.size(), 1u);
    EXPECT_EQ(param(klines[0], "interval"), "60");
    EXPECT_EQ(param(klines[0], "symbol"), "ETHUSDT");
    ASSERT_EQ(result->size(), 6u); // Bybit includes the candle opening at the end instant
    for (std::size_t i = 0; i < result->size(); ++i)
        EXPECT_EQ((*result)[i].start_time, at(kT + static_cast<std::int64_t>(i) * kHour)) << i;
}

// Bybit's linear category lists no USD-quoted pair: a coin-margined
// market's BTC/USD (Binance's BTCUSD_PERP, OKX's BTC-USD-SWAP) is Bybit's
// inverse BTCUSD. Every other pair stays on the linear category.
TEST_F(DatahubExchangeAgainstBybit, UsdPairsOfInverseMarketsComeFromTheInverseCategory) {
    struct Case {
        const char* name;
        CurrencyPair pair;
        Exchange exchange;
        const char* category;
        const char* symbol;
        bool listed;
    };
    const Case cases[] = {
        {"Binance COIN-M", CurrencyPair("BTC", "USD"), Exchange::BinanceInverse, "inverse", "BTCUSD", true},
        {"OKX inverse swaps", CurrencyPair("BTC", "USD"), Exchange::OkxInverse, "inverse", "BTCUSD", true},
        {"Bybit inverse", CurrencyPair("ETH", "USD"), Exchange::BybitInverse, "inverse", "ETHUSD", true},
        {"a linear market's pair", CurrencyPair("BTC", "USDT"), Exchange::BinanceLinear, "linear", "BTCUSDT", true},
        {"a USDT pair of an inverse market", CurrencyPair("BTC", "USDT"), Exchange::BybitInverse, "linear", "BTCUSDT",
         true},
        {"a USD pair of a spot market stays linear", CurrencyPair("BTC", "USD"), Exchange::BinanceSpot, "linear",
         "BTCUSD", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_bybit().reset();
        fake_bybit().route_hosts({"api.bybit.com", "api-testnet.bybit.com"});
        EXPECT_EQ(::datahub::datahub::exchange::from_inverse_category(c.pair, c.exchange),
                  std::string_view(c.category) == "inverse");
        DatahubExchange fresh{0ms};
        const auto result = candles(fresh, c.pair, Interval::FiveMinute, c.exchange, at(kT), at(kT + 20 * kMinute));
        const auto instruments = requests_to("/v5/market/instruments-info");
        ASSERT_EQ(instruments.size(), 1u);
        EXPECT_EQ(param(instruments[0], "category"), c.category);
        const auto klines = requests_to("/v5/market/kline");
        ASSERT_EQ(klines.size(), 1u);
        EXPECT_EQ(param(klines[0], "category"), c.category);
        EXPECT_EQ(param(klines[0], "symbol"), c.symbol);
        ASSERT_EQ(result.has_value(), c.listed) << (result ? "" : result.error().message());
        if (!result)
            continue;
        ASSERT_EQ(result->size(), 5u);
        EXPECT_EQ(result->front().symbol, c.pair);
        EXPECT_EQ(result->front().exchange, c.exchange);
    }
}

// Bybit's own example: the inverse BTCUSD hours of its kline page, asked as
// the page asks them, volume in contracts (USD) as Bybit counts it.
TEST_F(DatahubExchangeAgainstBybit, ReadsBybitsDocumentedInverseKlinePage) {
    script_kline({{"raw", std::string(bybit_test::documented::kKlineReply)}}, 1);
    constexpr std::int64_t kStart = 1670601600000;
    constexpr std::int64_t kEnd = 1670608800000;
    const auto result =
        candles(source, CurrencyPair("BTC", "USD"), Interval::OneHour, Exchange::BinanceInverse, at(kStart), at(kEnd));
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const auto klines = requests_to("/v5/market/kline");
    ASSERT_EQ(klines.size(), 1u);
    EXPECT_EQ(std::string(klines[0].at("query").as_string()),
              fmt::format("category=inverse&end={}&interval=60&limit=1000&start={}&symbol=BTCUSD", kEnd, kStart));
    ASSERT_EQ(result->size(), 3u);
    const auto& first = (*result)[0];
    EXPECT_EQ(first.start_time, at(kStart));
    EXPECT_EQ(first.end_time, at(kStart + kHour));
    EXPECT_EQ(first.open, 17086.5);
    EXPECT_EQ(first.high, 17088.0);
    EXPECT_EQ(first.low, 16978.0);
    EXPECT_EQ(first.close, 17071.5);
    EXPECT_EQ(first.volume, 6356.0);
    EXPECT_EQ(first.symbol, CurrencyPair("BTC", "USD"));
    EXPECT_EQ(first.exchange, Exchange::BinanceInverse);
    EXPECT_EQ((*result)[2].start_time, at(kEnd));
    EXPECT_EQ((*result)[2].volume, 268611.0);
}

TEST_F(DatahubExchangeAgainstBybit, TickRangesSpan500000Milliseconds) {
    const auto result = candles(source, CurrencyPair("BTC", "USDT"), Interval::Tick, Exchange::BybitLinear, at(kT),
                                at(kT + 600'000));
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const auto klines = requests_to("/v5/market/kline");
    ASSERT_EQ(klines.size(), 2u);
    EXPECT_EQ(param(klines[0], "interval"), "1");
    EXPECT_EQ(param(klines[0], "end"), std::to_string(kT + 500'000));
    EXPECT_EQ(param(klines[1], "start"), std::to_string(kT + 500'000));
    EXPECT_EQ(param(klines[1], "end"), std::to_string(kT + 600'000));
}

TEST_F(DatahubExchangeAgainstBybit, FailureOnTheThirdRangeReturnsTheErrorAndNoCandles) {
    script_kline({{"delay", 0}}, 2);
    script_kline({{"retCode", 10001}, {"retMsg", "params error: scripted"}}, 1);
    const auto result = candles(source, CurrencyPair("BTC", "USDT"), Interval::OneMinute, Exchange::BybitLinear, at(kT),
                                at(kT + 3500 * kMinute));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message().find("params error: scripted"), std::string::npos) << result.error().message();
    // No fourth range is asked for.
    const auto klines = requests_to("/v5/market/kline");
    ASSERT_EQ(klines.size(), 3u);
    EXPECT_EQ(param(klines[2], "start"), std::to_string(kT + 2000 * kMinute));
}

// A page as Bybit sends it: rows [open time, open, high, low, close, volume, turnover], newest first.
std::string kline_page(const std::vector<std::vector<std::string>>& rows) {
    boost::json::array list;
    for (const auto& row : rows) {
        boost::json::array cells;
        for (const auto& cell : row)
            cells.emplace_back(cell);
        list.push_back(std::move(cells));
    }
    return boost::json::serialize(boost::json::object{
        {"retCode", 0},
        {"retMsg", "OK"},
        {"result", {{"symbol", "BTCUSDT"}, {"category", "linear"}, {"list", std::move(list)}}},
        {"retExtInfo", boost::json::object{}},
        {"time", 0}});
}

TEST_F(DatahubExchangeAgainstBybit, PagesWithUnusableCandlesEndTheDownloadNamingTheCandle) {
    const auto t = [](std::int64_t minutes) { return std::to_string(kT + minutes * kMinute); };
    struct Case {
        const char* name;
        std::vector<std::string> row;
        std::string error;
    };
    const Case cases[] = {
        {"negative close", {t(1), "100", "110", "90", "-5", "1", "1"},
         "Kline of 1m opening at 2024-01-01T00:01:00Z cannot be used: its close price -5 is not a positive number"},
        {"zero open", {t(1), "0", "110", "90", "100", "1", "1"},
         "Kline of 1m opening at 2024-01-01T00:01:00Z cannot be used: its open price 0 is not a positive number"},
        {"infinite high", {t(1), "100", "1e999", "90", "100", "1", "1"},
         "Kline of 1m opening at 2024-01-01T00:01:00Z cannot be used: its high price inf is not a positive number"},
        {"high below low", {t(2), "100", "90", "110", "100", "1", "1"},
         "Kline of 1m opening at 2024-01-01T00:02:00Z cannot be used: its high 90 is below its low 110"},
        {"before the range", {t(-1), "100", "110", "90", "100", "1", "1"},
         "Kline of 1m opening at 2023-12-31T23:59:00Z lies outside the requested range 2024-01-01T00:00:00Z to "
         "2024-01-01T00:10:00Z"},
        {"after the range", {t(11), "100", "110", "90", "100", "1", "1"},
         "Kline of 1m opening at 2024-01-01T00:11:00Z lies outside the requested range 2024-01-01T00:00:00Z to "
         "2024-01-01T00:10:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_bybit().reset();
        fake_bybit().route_hosts({"api.bybit.com", "api-testnet.bybit.com"});
        script_kline({{"raw", kline_page({{t(3), "100", "110", "90", "100", "1", "1"}, c.row})}}, 1);
        const auto result = candles(source, CurrencyPair("BTC", "USDT"), Interval::OneMinute, Exchange::BybitLinear,
                                    at(kT), at(kT + 10 * kMinute));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), c.error);
    }
}

TEST_F(DatahubExchangeAgainstBybit, PagingThatReturnsTheSamePageAgainEndsWithAnError) {
    // A server that ignores start and end: the first range's page every time.
    const auto page = kline_page({{std::to_string(kT + 1000 * kMinute), "100", "110", "90", "100", "1", "1"}});
    script_kline({{"raw", page}}, 2);
    const auto result = candles(source, CurrencyPair("BTC", "USDT"), Interval::OneMinute, Exchange::BybitLinear, at(kT),
                                at(kT + 2000 * kMinute));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "Kline paging returned the same page again for 2024-01-01T16:40:00Z to 2024-01-02T09:20:00Z");
    EXPECT_EQ(requests_to("/v5/market/kline").size(), 2u);

    // Pages beyond the range are refused too (a page of another period).
    fake_bybit().reset();
    fake_bybit().route_hosts({"api.bybit.com", "api-testnet.bybit.com"});
    script_kline({{"raw", page}}, 1);
    const auto shifted = candles(source, CurrencyPair("BTC", "USDT"), Interval::OneMinute, Exchange::BybitLinear,
                                 at(kT), at(kT + 10 * kMinute));
    ASSERT_FALSE(shifted.has_value());
    EXPECT_TRUE(shifted.error().message().starts_with("Kline of 1m opening at 2024-01-01T16:40:00Z lies outside"))
        << shifted.error().message();
}

TEST_F(DatahubExchangeAgainstBybit, ClientBuildFailureEndsTheCallBeforeAnyKlineRequest) {
    fake_bybit().command({{"cmd", "script"},
                          {"path", "/v5/market/instruments-info"},
                          {"fault", {{"retCode", 10016}, {"retMsg", "service unavailable: scripted"}}},
                          {"times", 1}});
    const auto result = candles(source, CurrencyPair("BTC", "USDT"), Interval::OneMinute, Exchange::BybitLinear, at(kT),
                                at(kT + 10 * kMinute));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message().find("scripted"), std::string::npos) << result.error().message();
    EXPECT_TRUE(requests_to("/v5/market/kline").empty());

    // The source stays usable.
    const auto again = candles(source, CurrencyPair("BTC", "USDT"), Interval::OneMinute, Exchange::BybitLinear, at(kT),
                               at(kT + 10 * kMinute));
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(again->size(), 11u);
}

TEST_F(DatahubExchangeAgainstBybit, EmptyRangeBuildsTheClientAndAsksForNoCandle) {
    const auto result = candles(source, CurrencyPair("BTC", "USDT"), Interval::OneMinute, Exchange::BybitLinear, at(kT),
                                at(kT));
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_TRUE(result->empty());
    EXPECT_EQ(requests_to("/v5/market/instruments-info").size(), 1u);
    EXPECT_TRUE(requests_to("/v5/market/kline").empty());
}

TEST_F(DatahubExchangeAgainstBybit, InstrumentListIsFetchedOncePerSource) {
    for (int i = 0; i < 2; ++i) {
        const auto result = candles(source, CurrencyPair("BTC", "USDT"), Interval::FiveMinute, Exchange::BybitLinear,
                                    at(kT), at(kT + 20 * kMinute));
        ASSERT_TRUE(result.has_value()) << result.error().message();
    }
    EXPECT_EQ(requests_to("/v5/market/kline").size(), 2u);
    EXPECT_EQ(requests_to("/v5/market/instruments-info").size(), 1u);

    // Another source has a cache of its own.
    DatahubExchange other{0ms};
    ASSERT_TRUE(candles(other, CurrencyPair("BTC", "USDT"), Interval::FiveMinute, Exchange::BybitLinear, at(kT),
                        at(kT + 20 * kMinute))
                    .has_value());
    EXPECT_EQ(requests_to("/v5/market/instruments-info").size(), 2u);
}

TEST_F(DatahubExchangeAgainstBybit, PausesAfterEveryKlineRequest) {
    const DatahubExchange paced{40ms};
    const auto started = std::chrono::steady_clock::now();
    const auto result = candles(paced, CurrencyPair("BTC", "USDT"), Interval::OneMinute, Exchange::BybitLinear, at(kT),
                                at(kT + 1500 * kMinute));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const auto klines = requests_to("/v5/market/kline");
    ASSERT_EQ(klines.size(), 2u);
    // The fake stamps requests in whole milliseconds.
    EXPECT_GE(klines[1].at("time_ms").as_int64() - klines[0].at("time_ms").as_int64(), 39);
    // The pause follows the last request too.
    EXPECT_GE(elapsed, 80ms);
}

// ---- the interface's other members -------------------------------------------

TEST(DatahubExchangeSource, TradeIsNotSupported) {
    const std::shared_ptr<const Datahub> source = std::make_shared<DatahubExchange>();
    const auto result = run(source->trade(CurrencyPair("BTC", "USDT"), entities::order::OrderSide::Buy,
                                          Exchange::BybitLinear));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), DatahubExchange::kTradeNotSupported);
    EXPECT_NE(result.error().message().find("not supported"), std::string::npos);
}

TEST(DatahubExchangeSource, DebugTextHidesTheInnerSource) {
    EXPECT_EQ(debug_string(DatahubExchange{}), "DatahubExchange { inner: \"::datahub::Datahub\" }");
    EXPECT_EQ(DatahubExchange{}.inner().request_pause(), 300ms);
    EXPECT_EQ(DatahubExchange{5ms}.inner().request_pause(), 5ms);
}

} // namespace
} // namespace zorvane::datahub::testing
