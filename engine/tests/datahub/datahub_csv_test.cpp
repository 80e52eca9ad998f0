#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "datahub_test_support.hpp"
#include "vx_core/log/capture.hpp"
#include "zorvane/datahub/csv/datahub_csv.hpp"

namespace zorvane::datahub::testing {
namespace {

namespace entities = vx_core::domain::exchanges::entities;
using csv::DatahubCSV;
using entities::CurrencyPair;
using entities::Exchange;
using entities::market::Interval;
using entities::market::UnifiedCandle;
using entities::order::OrderSide;

const CurrencyPair kPair("BTC", "USDT");

// A candle row opening at the given time; its close time is open + p - 1 ms.
std::string row(std::int64_t open, std::int64_t period, std::string open_price = "100.5") {
    return fmt::format("{},{},101,99.5,100.25,7.5,{},750.0,42\n", open, open_price, open + period - 1);
}

std::string rows(std::initializer_list<std::int64_t> opens, std::int64_t period) {
    std::string out;
    for (const auto open : opens)
        out += row(open, period);
    return out;
}

// An expected error text with the file's path in place of "{path}".
std::string with_path(std::string expected, const std::string& path) {
    if (const auto at = expected.find("{path}"); at != std::string::npos)
        expected.replace(at, 6, path);
    return expected;
}

std::string single(std::int64_t millis) {
    return fmt::format("Single({})", vx_core::utils::time::to_rfc3339(at(millis)));
}

std::string period_mismatch(std::int64_t first, std::int64_t last, std::int64_t start, std::int64_t end) {
    return fmt::format("The first and last candle period do not match the start and end time period\n"
                       "file_start_time: {}, file_end_time: {}, parsed_start_time: {}, parsed_end_time: {}",
                       single(first), single(last), single(start), single(end));
}

class DatahubCsvCandles : public TempFiles {
protected:
    Result<std::vector<UnifiedCandle>> candles(const std::string& path, Interval interval, std::int64_t start,
                                               std::int64_t end) {
        const std::shared_ptr<const Datahub> source = std::make_shared<DatahubCSV>(path, std::nullopt);
        return run(source->candle(kPair, interval, Exchange::BinanceSpot, at(start), at(end)));
    }
};

TEST_F(DatahubCsvCandles, ReadsTheFixtureFileIntoCandles) {
    const auto result = candles(data_file("btcusdt_1h.csv").string(), Interval::OneHour, kT, kT + 3 * kHour);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    ASSERT_EQ(result->size(), 3u);

    UnifiedCandle first;
    first.start_time = at(kT);
    first.end_time = at(1704070799999);
    first.open = 42000.5;
    first.high = 42100;
    first.low = 41900.25;
    first.close = 42050;
    first.volume = 12.5;
    first.trade_count = 120;
    first.is_closed = true;
    first.symbol = kPair;
    first.exchange = Exchange::BinanceSpot;
    first.interval = Interval::OneHour;
    EXPECT_EQ((*result)[0], first);
    EXPECT_EQ((*result)[2].start_time, at(kT + 2 * kHour));
    EXPECT_EQ((*result)[2].volume, 30.0);
    EXPECT_EQ((*result)[2].trade_count, 301u);
}

// Candles one at a time: the same candles in the same order, the count told
// first; a file that fails gives none.
TEST_F(DatahubCsvCandles, EachCandleHandsOverWhatCandleReturns) {
    const std::shared_ptr<const Datahub> source =
        std::make_shared<DatahubCSV>(data_file("btcusdt_1h.csv").string(), std::nullopt);
    std::vector<std::size_t> expected_counts;
    std::vector<UnifiedCandle> taken;
    auto sink = [&] {
        return CandleSink{[&](std::size_t count) { expected_counts.push_back(count); },
                          [&](UnifiedCandle&& candle) { taken.push_back(std::move(candle)); }};
    };
    const auto whole = candles(data_file("btcusdt_1h.csv").string(), Interval::OneHour, kT, kT + 3 * kHour);
    ASSERT_TRUE(whole.has_value()) << whole.error().message();
    const auto each =
        run(source->each_candle(kPair, Interval::OneHour, Exchange::BinanceSpot, at(kT), at(kT + 3 * kHour), sink()));
    ASSERT_TRUE(each.has_value()) << each.error().message();
    EXPECT_EQ(taken, *whole);
    EXPECT_EQ(expected_counts, std::vector<std::size_t>{3});

    taken.clear();
    const auto wrong_range =
        run(source->each_candle(kPair, Interval::OneHour, Exchange::BinanceSpot, at(kT), at(kT + 9 * kHour), sink()));
    EXPECT_FALSE(wrong_range.has_value());
    EXPECT_TRUE(taken.empty());
}

struct CandleCase {
    const char* name;
    std::string content;
    Interval interval;
    std::int64_t start;
    std::int64_t end;
    // Open times of the candles in the order returned, or the error text.
    std::variant<std::vector<std::int64_t>, std::string> expected;
};

TEST_F(DatahubCsvCandles, ChecksTheFileAgainstTheRequestedRange) {
    const std::int64_t h = kHour;
    const std::int64_t d = kDay;
    const std::int64_t month = 28 * d;
    const CandleCase cases[] = {
        {"hourly file asked up to the close of its last candle", rows({kT, kT + h, kT + 2 * h}, h), Interval::OneHour,
         kT, kT + 3 * h, std::vector<std::int64_t>{kT, kT + h, kT + 2 * h}},
        {"hourly file asked up to the open of its last candle", rows({kT, kT + h, kT + 2 * h}, h), Interval::OneHour,
         kT, kT + 2 * h, period_mismatch(kT, kT + 2 * h, kT, kT + 2 * h)},
        {"daily file asked up to the open of its last candle", rows({kT, kT + d, kT + 2 * d}, d), Interval::OneDay, kT,
         kT + 2 * d, std::vector<std::int64_t>{kT, kT + d, kT + 2 * d}},
        {"daily file asked up to the close of its last candle", rows({kT, kT + d, kT + 2 * d}, d), Interval::OneDay,
         kT, kT + 3 * d, period_mismatch(kT, kT + 2 * d, kT, kT + 3 * d)},
        {"weekly file ends at its last open", rows({kT, kT + 7 * d}, 7 * d), Interval::OneWeek, kT, kT + 7 * d,
         std::vector<std::int64_t>{kT, kT + 7 * d}},
        {"range of the right length but shifted", rows({kT, kT + h, kT + 2 * h}, h), Interval::OneHour, kT + h,
         kT + 4 * h,
         fmt::format("The end time is not same with the last candle time\nfile_end_time: {}, parsed_end_time: {}",
                     single(kT + 2 * h), single(kT + 4 * h))},
        {"first two rows two periods apart", rows({kT, kT + 2 * h, kT + 2 * h}, h), Interval::OneHour, kT, kT + 3 * h,
         std::string("The candle period is not same with the interval")},
        {"middle rows out of order and with a gap come back in file order",
         rows({kT, kT + h, kT + 4 * h, kT + 2 * h, kT + 4 * h}, h), Interval::OneHour, kT, kT + 5 * h,
         std::vector<std::int64_t>{kT, kT + h, kT + 4 * h, kT + 2 * h, kT + 4 * h}},
        {"tick candles are half a second", rows({kT, kT + 500, kT + 1000}, 500), Interval::Tick, kT, kT + 1500,
         std::vector<std::int64_t>{kT, kT + 500, kT + 1000}},
        {"tick mismatch shows milliseconds", rows({kT, kT + 500}, 500), Interval::Tick, kT, kT + 500,
         period_mismatch(kT, kT + 500, kT, kT + 500)},
        {"a month is 28 days", rows({kT, kT + month}, month), Interval::OneMonth, kT, kT + 2 * month,
         std::vector<std::int64_t>{kT, kT + month}},
        {"a calendar month is not a month", rows({kT, kT + 31 * d}, 31 * d), Interval::OneMonth, kT, kT + 62 * d,
         period_mismatch(kT, kT + 31 * d, kT, kT + 62 * d)},
        {"a single candle covering the range", rows({kT}, h), Interval::OneHour, kT, kT + h,
         std::vector<std::int64_t>{kT}},
        {"empty file", "", Interval::OneHour, kT, kT + h, std::string("{path}: the candle file has no rows")},
        {"header line", "open_time,open,high,low,close,volume,close_time,quote_volume,trades\n" +
                            rows({kT, kT + h}, h),
         Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 1: column 0 (open time) \"open_time\": invalid digit found in string")},
        {"blank before the first open time", " " + rows({kT, kT + h}, h), Interval::OneHour, kT, kT + 2 * h,
         fmt::format("{{path}}, line 1: column 0 (open time) \" {}\": invalid digit found in string", kT)},
        {"blank after a price", row(kT, h) + row(kT + h, h, "100.5 "), Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 2: column 1 (open) \"100.5 \": invalid float literal")},
        {"price that is no number", row(kT, h) + row(kT + h, h, "abc"), Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 2: column 1 (open) \"abc\": invalid float literal")},
        {"empty price", row(kT, h, "") + row(kT + h, h), Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 1: column 1 (open) \"\": cannot parse float from empty string")},
        {"negative trade count", row(kT, h) + fmt::format("{},1,1,1,1,1,{},0,-3\n", kT + h, kT + 2 * h - 1),
         Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 2: column 8 (trade count) \"-3\": invalid digit found in string")},
        {"empty lines count as lines", row(kT, h) + "\n\n" + row(kT + h, h, "x"), Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 4: column 1 (open) \"x\": invalid float literal")},
        {"price of 0", row(kT, h) + row(kT + h, h, "0"), Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 2: the open price 0 is not a finite number greater than 0")},
        {"negative price", row(kT, h, "-100.5") + row(kT + h, h), Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 1: the open price -100.5 is not a finite number greater than 0")},
        {"price that is not finite", row(kT, h) + fmt::format("{},100,inf,99,100,1,{},0,1\n", kT + h, kT + 2 * h - 1),
         Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 2: the high price inf is not a finite number greater than 0")},
        {"high below low", row(kT, h) + fmt::format("{},100,99,101,100,1,{},0,1\n", kT + h, kT + 2 * h - 1),
         Interval::OneHour, kT, kT + 2 * h, std::string("{path}, line 2: the high 99 is below the low 101")},
        {"open above the high", row(kT, h, "102") + row(kT + h, h), Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 1: the open price 102 lies outside the low-high range [99.5, 101]")},
        {"close below the low", row(kT, h) + fmt::format("{},100,101,99,98,1,{},0,1\n", kT + h, kT + 2 * h - 1),
         Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 2: the close price 98 lies outside the low-high range [99, 101]")},
        {"negative volume", row(kT, h) + fmt::format("{},100,101,99,100,-1,{},0,1\n", kT + h, kT + 2 * h - 1),
         Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 2: the volume -1 is not a finite number of 0 or more")},
        {"volume that is not a number", row(kT, h) + fmt::format("{},100,101,99,100,nan,{},0,1\n", kT + h,
                                                                   kT + 2 * h - 1),
         Interval::OneHour, kT, kT + 2 * h,
         std::string("{path}, line 2: the volume NaN is not a finite number of 0 or more")},
        {"flat candle of no volume", row(kT, h) + fmt::format("{},100,100,100,100,0,{},0,0\n", kT + h, kT + 2 * h - 1),
         Interval::OneHour, kT, kT + 2 * h, std::vector<std::int64_t>{kT, kT + h}},
        {"row with a missing column",
         row(kT, h) + fmt::format("{},1,1,1,1,1,{},0\n", kT + h, kT + 2 * h - 1) + row(kT + 2 * h, h),
         Interval::OneHour, kT, kT + 3 * h,
         fmt::format("{{path}}: CSV error: record 1 (line: 2, byte: {}): found record with 8 fields, but the previous "
                     "record has 9 fields",
                     row(kT, h).size())},
        {"rows of eight fields", fmt::format("{},1,1,1,1,1,{},0\n{},1,1,1,1,1,{},0\n", kT, kT + h - 1, kT + h,
                                             kT + 2 * h - 1),
         Interval::OneHour, kT, kT + 2 * h, std::string("{path}, line 1: 8 fields, a candle row needs at least 9")},
        {"quoted fields and CRLF line ends",
         fmt::format("\"{}\",\"1\",\"2\",\"0.5\",\"1.5\",\"10\",\"{}\",\"0\",\"3\"\r\n"
                     "\"{}\",\"1\",\"2\",\"0.5\",\"1.5\",\"10\",\"{}\",\"0\",\"3\"\r\n",
                     kT, kT + h - 1, kT + h, kT + 2 * h - 1),
         Interval::OneHour, kT, kT + 2 * h, std::vector<std::int64_t>{kT, kT + h}},
        {"open time beyond the date-time range", rows({kT, kT + h}, h) + row(std::int64_t{1} << 62, h),
         Interval::OneHour, kT, kT + 2 * h,
         fmt::format("The first and last candle period do not match the start and end time period\n"
                     "file_start_time: {}, file_end_time: None, parsed_start_time: {}, parsed_end_time: {}",
                     single(kT), single(kT), single(kT + 2 * h))},
        {"open times at the ends of the integer range",
         fmt::format("{0},1,1,1,1,1,{0},0,1\n{1},1,1,1,1,1,{1},0,1\n", std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max()),
         Interval::OneHour, kT, kT + 2 * h,
         fmt::format("The first and last candle period do not match the start and end time period\n"
                     "file_start_time: None, file_end_time: None, parsed_start_time: {}, parsed_end_time: {}",
                     single(kT), single(kT + 2 * h))},
        {"second open time far before the first", row(kT, h) + row(std::numeric_limits<std::int64_t>::min(), h) +
                                                      row(kT + h, h),
         Interval::OneHour, kT, kT + 2 * h, std::string("The candle period is not same with the interval")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("candles.csv", c.content);
        const auto result = candles(path, c.interval, c.start, c.end);
        if (std::holds_alternative<std::string>(c.expected)) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message(), with_path(std::get<std::string>(c.expected), path));
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error().message();
        std::vector<std::int64_t> opens;
        for (const auto& candle : *result) {
            opens.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(candle.start_time.time_since_epoch())
                                .count());
            EXPECT_TRUE(candle.is_closed);
            EXPECT_EQ(candle.interval, c.interval);
            EXPECT_EQ(candle.symbol, kPair);
            EXPECT_EQ(candle.exchange, Exchange::BinanceSpot);
        }
        EXPECT_EQ(opens, std::get<std::vector<std::int64_t>>(c.expected));
    }
}

TEST_F(DatahubCsvCandles, CountsDuplicatesRowsOutOfOrderAndGapsInOneWarningPerFile) {
    const std::int64_t h = kHour;
    const std::string irregular = write("irregular.csv", rows({kT, kT + h, kT + 4 * h, kT + 2 * h, kT + 4 * h, kT + 8 * h,
                                                                kT + 9 * h},
                                                               h));
    const std::string regular = write("regular.csv", rows({kT, kT + h, kT + 2 * h}, h));
    vx_core::log::ScopedCapture capture;
    ASSERT_TRUE(candles(irregular, Interval::OneHour, kT, kT + 10 * h));
    ASSERT_TRUE(candles(regular, Interval::OneHour, kT, kT + 3 * h));
    std::vector<vx_core::log::CapturedRecord> warnings;
    for (auto& record : capture->records())
        if (record.level == vx_core::log::Level::Warn)
            warnings.push_back(std::move(record));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].target, csv::kLogTarget);
    EXPECT_EQ(warnings[0].text,
              irregular + ": 1 duplicate open times, 1 rows out of order, 2 gaps (4 missing 1h candles) among 7 rows; "
                          "the backtest plays every row in time order, a duplicate as often as it is written, and "
                          "nothing in a gap");
}

TEST_F(DatahubCsvCandles, TakesTheCloseTimeFromTheFile) {
    // Close times that do not follow from the interval stay as written.
    const std::string content = fmt::format("{},1,1,1,1,1,{},0,1\n{},1,1,1,1,1,{},0,1\n", kT, kT + 17, kT + kHour,
                                            kT - 5);
    const auto result = candles(write("candles.csv", content), Interval::OneHour, kT, kT + 2 * kHour);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ((*result)[0].end_time, at(kT + 17));
    EXPECT_EQ((*result)[1].end_time, at(kT - 5));
}

TEST_F(DatahubCsvCandles, RequestTimesAreTakenInWholeMilliseconds) {
    const auto path = write("candles.csv", rows({kT, kT + kHour}, kHour));
    const std::shared_ptr<const Datahub> source = std::make_shared<DatahubCSV>(path, std::nullopt);
    const auto result = run(source->candle(kPair, Interval::OneHour, Exchange::BybitLinear,
                                           at(kT) + std::chrono::microseconds(300),
                                           at(kT + 2 * kHour) + std::chrono::microseconds(999)));
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->size(), 2u);
}

TEST_F(DatahubCsvCandles, FailsWithoutAFile) {
    const auto path = (dir_ / "missing.csv").string();
    const auto missing = candles(path, Interval::OneHour, kT, kT + kHour);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), path + ": No such file or directory (os error 2)");

    const std::shared_ptr<const Datahub> no_path = std::make_shared<DatahubCSV>(std::nullopt, "trades.csv");
    const auto absent = run(no_path->candle(kPair, Interval::OneHour, Exchange::BinanceSpot, at(kT), at(kT + kHour)));
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error().message(), "`kline_path` was not provided when constructing DatahubCSV");
}

TEST_F(DatahubCsvCandles, EachCallReadsTheFileAfresh) {
    const auto path = write("candles.csv", rows({kT, kT + kHour}, kHour));
    const DatahubCSV source(path, std::nullopt);
    ASSERT_TRUE(source.read_candles(kPair, Interval::OneHour, Exchange::BinanceSpot, at(kT), at(kT + 2 * kHour)));

    write("candles.csv", rows({kT, kT + kHour, kT + 2 * kHour}, kHour));
    const auto again =
        source.read_candles(kPair, Interval::OneHour, Exchange::BinanceSpot, at(kT), at(kT + 3 * kHour));
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(again->size(), 3u);
}

class DatahubCsvTrades : public TempFiles {};

TEST_F(DatahubCsvTrades, ReadsTradeRows) {
    const auto path = write("trades.csv", "17,42000.5,0.25\n18,42001,1.5e-1\n");
    const std::shared_ptr<const Datahub> source = std::make_shared<DatahubCSV>(std::nullopt, path);
    const auto result = run(source->trade(kPair, OrderSide::Sell, Exchange::OkxSpot));
    ASSERT_TRUE(result.has_value()) << result.error().message();
    ASSERT_EQ(result->size(), 2u);
    const auto& first = (*result)[0];
    EXPECT_EQ(first.id, "17");
    EXPECT_EQ(first.price, 42000.5);
    EXPECT_EQ(first.quantity, 0.25);
    EXPECT_EQ(first.side, OrderSide::Sell);
    EXPECT_EQ(first.symbol, kPair);
    EXPECT_EQ(first.exchange, Exchange::OkxSpot);
    EXPECT_EQ((*result)[1].id, "18");
    EXPECT_EQ((*result)[1].quantity, 0.15);
    // A file without times: the trades keep the epoch.
    EXPECT_EQ(first.timestamp, at(0));
}

TEST_F(DatahubCsvTrades, ReadsTheTradeTimeWhenGiven) {
    const auto path = write("trades.csv", fmt::format("+5,1,2,{}\n", kT + 250));
    const DatahubCSV source(std::nullopt, path);
    const auto result = source.read_trades(kPair, OrderSide::Buy, Exchange::BybitLinear);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ((*result)[0].id, "5");
    EXPECT_EQ((*result)[0].timestamp, at(kT + 250));
}

TEST_F(DatahubCsvTrades, Failures) {
    struct Case {
        const char* name;
        std::optional<std::string> content; // absent: no trade path at all
        std::string expected;
    };
    const Case cases[] = {
        {"no trade path", std::nullopt, "`trade_path` was not provided when constructing DatahubCSV"},
        {"negative id", "-1,1,1\n", "{path}, line 1: column 0 (trade id) \"-1\": invalid digit found in string"},
        {"price with a blank", "1,1,1\n2, 1,1\n", "{path}, line 2: column 1 (price) \" 1\": invalid float literal"},
        {"too few columns", "1,1\n", "{path}, line 1: 2 fields, a trade row needs at least 3"},
        {"uneven rows", "1,1,1\n2,2\n",
         "{path}: CSV error: record 1 (line: 2, byte: 6): found record with 2 fields, but the previous record has 3 "
         "fields"},
        {"a time on some rows only", "1,1,1,1704067200000\n2,1,1\n",
         "{path}: CSV error: record 1 (line: 2, byte: 20): found record with 3 fields, but the previous record has 4 "
         "fields"},
        {"price of 0", "1,42000,1\n2,0,1\n", "{path}, line 2: the price 0 is not a finite number greater than 0"},
        {"negative price", "1,-1,1\n", "{path}, line 1: the price -1 is not a finite number greater than 0"},
        {"price that is not a number", "1,1,1\n\n3,nan,1\n",
         "{path}, line 3: the price NaN is not a finite number greater than 0"},
        {"infinite price", "1,inf,1\n", "{path}, line 1: the price inf is not a finite number greater than 0"},
        {"negative quantity", "1,1,-0.5\n", "{path}, line 1: the quantity -0.5 is not a finite number of 0 or more"},
        {"quantity that is not a number", "1,1,NaN\n",
         "{path}, line 1: the quantity NaN is not a finite number of 0 or more"},
        {"infinite quantity", "1,1,infinity\n",
         "{path}, line 1: the quantity inf is not a finite number of 0 or more"},
        {"empty quantity", "1,1,\n", "{path}, line 1: column 2 (quantity) \"\": cannot parse float from empty string"},
        {"empty time", "1,1,1,\n",
         "{path}, line 1: column 3 (time) \"\": cannot parse integer from empty string"},
        {"time that is no number", "1,1,1,1704067200000\n2,1,1,noon\n",
         "{path}, line 2: column 3 (time) \"noon\": invalid digit found in string"},
        {"time beyond the date-time range", "1,1,1,4611686018427387904\n",
         "{path}, line 1: column 3 (time) \"4611686018427387904\": Timestamp 4611686018427387904 is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> path =
            c.content ? std::optional<std::string>(write("trades.csv", *c.content)) : std::nullopt;
        const DatahubCSV source(std::nullopt, path);
        const auto result = source.read_trades(kPair, OrderSide::Buy, Exchange::BybitLinear);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), with_path(c.expected, path.value_or("")));
    }
}

TEST_F(DatahubCsvTrades, EmptyFileGivesNoTrades) {
    const DatahubCSV source(std::nullopt, write("trades.csv", ""));
    const auto result = source.read_trades(kPair, OrderSide::Buy, Exchange::BybitLinear);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_TRUE(result->empty());
}

TEST(DatahubCsv, DebugText) {
    EXPECT_EQ(DatahubCSV(std::string("k\"1.csv"), std::nullopt).debug_string(),
              "DatahubCSV { kline_path: Some(\"k\\\"1.csv\"), trade_path: None }");
    const std::shared_ptr<const Datahub> boxed = std::make_shared<DatahubCSV>(std::nullopt, std::string("t.csv"));
    EXPECT_EQ(debug_string(*boxed), "DatahubCSV { kline_path: None, trade_path: Some(\"t.csv\") }");
}

} // namespace
} // namespace zorvane::datahub::testing
