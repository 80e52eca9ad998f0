#include "zorvane/datahub/csv/datahub_csv.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"
#include "zorvane/datahub/csv/detail/csv_reader.hpp"

namespace zorvane::datahub::csv {

namespace entities = vx_core::domain::exchanges::entities;
using entities::CurrencyPair;
using entities::Exchange;
using entities::market::Interval;
using entities::market::UnifiedCandle;
using entities::market::UnifiedPublicTrade;
using entities::order::OrderSide;
using vx_core::utils::time::UtcDateTime;

namespace {

// A candle row needs the columns up to the trade count.
constexpr std::size_t kCandleFields = 9;
// A trade row needs id, price and quantity; a fourth column is its time.
constexpr std::size_t kTradeFields = 3;

std::int64_t to_millis(UtcDateTime time) {
    return std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
}

std::int64_t interval_millis(Interval interval) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(entities::market::duration(interval)).count();
}

// Daily and weekly files are asked for up to the open of their last candle,
// shorter intervals up to its close.
bool ends_at_last_open(Interval interval) {
    return interval == Interval::OneDay || interval == Interval::ThreeDay || interval == Interval::OneWeek;
}

// The millisecond count as an optional date-time in its diagnostic form:
// Single(2024-01-01T00:00:00Z), or None out of range.
std::string millis_debug(std::int64_t millis) {
    const auto time = vx_core::utils::time::get_datetime_from_millis(millis);
    return time ? fmt::format("Single({})", vx_core::utils::time::to_rfc3339(*time)) : std::string("None");
}

Result<UtcDateTime> time_field(std::string_view text) {
    auto millis = detail::parse_i64(text);
    if (!millis)
        return std::unexpected(millis.error());
    const auto time = vx_core::utils::time::get_datetime_from_millis(*millis);
    if (!time)
        return fail(fmt::format("Timestamp {} is out of range", *millis));
    return *time;
}

Result<void> check_range(Interval interval, std::int64_t first, std::optional<std::int64_t> second, std::int64_t last,
                         std::int64_t start_ms, std::int64_t end_ms) {
    const std::int64_t p = interval_millis(interval);
    const std::int64_t span = end_ms - start_ms;
    // Open times come from the file and may lie anywhere in the integer range;
    // a sum that overflows cannot match the requested range.
    std::int64_t covered_end = last;
    std::int64_t covered = 0;
    const bool overflow = (!ends_at_last_open(interval) && __builtin_add_overflow(last, p, &covered_end)) ||
                          __builtin_sub_overflow(covered_end, first, &covered);
    if (overflow || covered != span)
        return fail(fmt::format("The first and last candle period do not match the start and end time period\n"
                                "file_start_time: {}, file_end_time: {}, parsed_start_time: {}, parsed_end_time: {}",
                                millis_debug(first), millis_debug(last), millis_debug(start_ms),
                                millis_debug(end_ms)));
    if (covered_end != end_ms)
        return fail(fmt::format("The end time is not same with the last candle time\nfile_end_time: {}, "
                                "parsed_end_time: {}",
                                millis_debug(last), millis_debug(end_ms)));
    if (first != start_ms)
        return fail("The start time is not same with the first candle time");
    // A single candle has no second row to show its period; the range checks
    // above already tie it to the interval.
    std::int64_t period = 0;
    if (second && (__builtin_sub_overflow(*second, first, &period) || period != p))
        return fail("The candle period is not same with the interval");
    return {};
}

constexpr const char* kCandleColumns[] = {"open time", "open", "high", "low", "close", "volume", "close time", "",
                                          "trade count"};
constexpr const char* kTradeColumns[] = {"trade id", "price", "quantity", "time"};

// Where a row of the file went wrong: "{path}, line {n}: {reason}".
struct RowPlace {
    const std::string& path;
    std::uint64_t line;
    const char* const* column_names = kCandleColumns;

    std::unexpected<Error> fail(std::string_view reason) const {
        return zorvane::fail(fmt::format("{}, line {}: {}", path, line, reason));
    }

    // A field that does not read as its number: the column, the text and the parser's reason.
    std::unexpected<Error> unreadable(std::size_t column, std::string_view text, const Error& error) const {
        return fail(fmt::format("column {} ({}) \"{}\": {}", column, column_names[column], text, error.message()));
    }

    Result<void> need_fields(std::size_t count, std::size_t needed, std::string_view kind) const {
        if (count < needed)
            return fail(fmt::format("{} fields, a {} row needs at least {}", count, kind, needed));
        return {};
    }
};

// Every row of the file in order, with the line it began on; the first error,
// the reader's or take's, ends the walk. The reader's errors carry the line
// but not the file, which a run over several files needs.
template <typename Take>
Result<void> for_each_row(const std::string& path, std::string_view text, Take take) {
    std::vector<std::string_view> row;
    detail::CsvReader reader(text);
    for (;;) {
        auto more = reader.next(row);
        if (!more)
            return zorvane::fail(fmt::format("{}: {}", path, more.error().message()));
        if (!*more)
            return {};
        if (Result<void> taken = take(reader.line(), row); !taken)
            return taken;
    }
}

template <typename Target, typename T>
Result<void> read_field(const RowPlace& place, const std::vector<std::string_view>& row, std::size_t column,
                        Target& target, Result<T> (*parse)(std::string_view)) {
    auto parsed = parse(row[column]);
    if (!parsed)
        return place.unreadable(column, row[column], parsed.error());
    target = *parsed;
    return {};
}

// What no market prints as a price: a number that is not finite or not above 0.
Result<void> check_above_zero(const RowPlace& place, std::string_view what, double value) {
    if (!std::isfinite(value) || !(value > 0.0))
        return place.fail(fmt::format("the {} {} is not a finite number greater than 0", what,
                                      vx_core::utils::display_float(value)));
    return {};
}

// What no market prints as an amount traded: a number that is not finite or below 0.
Result<void> check_not_negative(const RowPlace& place, std::string_view what, double value) {
    if (!std::isfinite(value) || value < 0.0)
        return place.fail(fmt::format("the {} {} is not a finite number of 0 or more", what,
                                      vx_core::utils::display_float(value)));
    return {};
}

// What no market prints: a price that is not a positive finite number, a high
// below the low, an open or close outside the low-high range, a volume that
// is negative or not finite.
Result<void> check_candle(const RowPlace& place, const UnifiedCandle& c) {
    using vx_core::utils::display_float;
    const std::pair<const char*, double> prices[] = {{"open price", c.open}, {"high price", c.high},
                                                     {"low price", c.low}, {"close price", c.close}};
    for (const auto& [name, price] : prices)
        if (auto checked = check_above_zero(place, name, price); !checked)
            return checked;
    if (c.high < c.low)
        return place.fail(fmt::format("the high {} is below the low {}", display_float(c.high), display_float(c.low)));
    for (const auto& [name, price] : {prices[0], prices[3]})
        if (price < c.low || price > c.high)
            return place.fail(fmt::format("the {} {} lies outside the low-high range [{}, {}]", name,
                                          display_float(price), display_float(c.low), display_float(c.high)));
    return check_not_negative(place, "volume", c.volume);
}

Result<UnifiedCandle> to_candle(const RowPlace& place, const std::vector<std::string_view>& row, const CurrencyPair& symbol,
                                Interval interval, Exchange exchange) {
    if (auto enough = place.need_fields(row.size(), kCandleFields, "candle"); !enough)
        return std::unexpected(enough.error());
    UnifiedCandle candle;
    Result<void> ok = read_field(place, row, 0, candle.start_time, &time_field);
    if (ok)
        ok = read_field(place, row, 1, candle.open, &detail::parse_f64);
    if (ok)
        ok = read_field(place, row, 2, candle.high, &detail::parse_f64);
    if (ok)
        ok = read_field(place, row, 3, candle.low, &detail::parse_f64);
    if (ok)
        ok = read_field(place, row, 4, candle.close, &detail::parse_f64);
    if (ok)
        ok = read_field(place, row, 5, candle.volume, &detail::parse_f64);
    if (ok)
        ok = read_field(place, row, 6, candle.end_time, &time_field);
    if (ok)
        ok = read_field(place, row, 8, candle.trade_count, &detail::parse_u64);
    if (ok)
        ok = check_candle(place, candle);
    if (!ok)
        return std::unexpected(ok.error());
    candle.is_closed = true;
    candle.symbol = symbol;
    candle.interval = interval;
    candle.exchange = exchange;
    return candle;
}

// A trade row: id, a price above 0, a quantity of 0 or more and, when the
// file has a fourth column, the time. A file without times says nothing of
// when its trades were: they keep the epoch, as documented.
Result<UnifiedPublicTrade> to_trade(const RowPlace& place, const std::vector<std::string_view>& row) {
    if (auto enough = place.need_fields(row.size(), kTradeFields, "trade"); !enough)
        return std::unexpected(enough.error());
    UnifiedPublicTrade trade;
    std::uint64_t id = 0;
    Result<void> ok = read_field(place, row, 0, id, &detail::parse_u64);
    if (ok)
        ok = read_field(place, row, 1, trade.price, &detail::parse_f64);
    if (ok)
        ok = read_field(place, row, 2, trade.quantity, &detail::parse_f64);
    if (ok && row.size() > kTradeFields)
        ok = read_field(place, row, 3, trade.timestamp, &time_field);
    if (ok)
        ok = check_above_zero(place, "price", trade.price);
    if (ok)
        ok = check_not_negative(place, "quantity", trade.quantity);
    if (!ok)
        return std::unexpected(ok.error());
    trade.id = fmt::format("{}", id);
    return trade;
}

// One warning per file for what the replay plays as it is: open times seen
// before, rows earlier than the row before them, and missing periods.
// `opens`: the rows' open times in file order.
void warn_of_irregular_rows(const std::string& path, Interval interval, std::vector<UtcDateTime> opens) {
    std::size_t out_of_order = 0;
    for (std::size_t i = 1; i < opens.size(); ++i) {
        if (opens[i] < opens[i - 1])
            ++out_of_order;
    }
    if (out_of_order != 0)
        std::sort(opens.begin(), opens.end());
    std::size_t duplicates = 0;
    std::size_t gaps = 0;
    std::int64_t missing = 0;
    const auto period = entities::market::duration(interval);
    for (std::size_t i = 1; i < opens.size(); ++i) {
        const auto step = opens[i] - opens[i - 1];
        if (step == step.zero()) {
            ++duplicates;
        } else if (interval != Interval::OneMonth && step > period) {
            // Calendar months differ in length: only the fixed intervals tell a gap.
            ++gaps;
            missing += step / period - (step % period == step.zero() ? 1 : 0);
        }
    }
    if (duplicates + out_of_order + gaps == 0)
        return;
    VX_WARN(kLogTarget,
            "{}: {} duplicate open times, {} rows out of order, {} gaps ({} missing {} candles) among {} rows; the "
            "backtest plays every row in time order, a duplicate as often as it is written, and nothing in a gap",
            path, duplicates, out_of_order, gaps, missing, interval, opens.size());
}


// A candle file's text once its validation pass found it sound, and its row
// count.
struct CheckedCandleFile {
    std::string text;
    std::size_t rows = 0;
};

Result<CheckedCandleFile> check_candle_file(const std::string& path, Interval interval, UtcDateTime start_time,
                                            UtcDateTime end_time) {
    auto text = detail::read_file(path);
    if (!text)
        return std::unexpected(text.error());

    // Validation pass: the whole file must read cleanly, and its first, second
    // and last rows must fit the requested range.
    struct Kept {
        std::string open_time;
        std::uint64_t line = 0;
    };
    Kept first_row;
    Kept second_row;
    Kept last_row;
    std::size_t rows = 0;
    auto read = for_each_row(path, *text, [&](std::uint64_t line, const std::vector<std::string_view>& row) {
        // The last row's place is the third one's once there are three.
        Kept& kept = rows == 0 ? first_row : rows == 1 ? second_row : last_row;
        kept.open_time.assign(row[0]);
        kept.line = line;
        ++rows;
        return Result<void>();
    });
    if (!read)
        return std::unexpected(read.error());
    if (rows == 0)
        return fail(fmt::format("{}: the candle file has no rows", path));
    const auto open_time = [&](const Kept& kept) -> Result<std::int64_t> {
        auto parsed = detail::parse_i64(kept.open_time);
        if (!parsed)
            return RowPlace{path, kept.line}.unreadable(0, kept.open_time, parsed.error());
        return *parsed;
    };
    const auto first = open_time(first_row);
    if (!first)
        return std::unexpected(first.error());
    std::optional<std::int64_t> second;
    if (rows > 1) {
        auto parsed = open_time(second_row);
        if (!parsed)
            return std::unexpected(parsed.error());
        second = *parsed;
    }
    const auto last = open_time(rows == 1 ? first_row : rows == 2 ? second_row : last_row);
    if (!last)
        return std::unexpected(last.error());
    if (auto checked = check_range(interval, *first, second, *last, to_millis(start_time), to_millis(end_time));
        !checked)
        return std::unexpected(checked.error());

    return CheckedCandleFile{std::move(*text), rows};
}

// The conversion pass, in file order; the first bad row fails the whole call.
Result<void> convert_candle_rows(const CheckedCandleFile& file, const std::string& path, const CurrencyPair& symbol,
                                 Interval interval, Exchange exchange,
                                 const std::function<void(UnifiedCandle&&)>& take) {
    std::vector<UtcDateTime> opens;
    opens.reserve(file.rows);
    auto converted = for_each_row(path, file.text, [&](std::uint64_t line, const std::vector<std::string_view>& row) {
        auto candle = to_candle(RowPlace{path, line}, row, symbol, interval, exchange);
        if (!candle)
            return Result<void>(std::unexpected(candle.error()));
        opens.push_back(candle->start_time);
        take(std::move(*candle));
        return Result<void>();
    });
    if (!converted)
        return converted;
    warn_of_irregular_rows(path, interval, std::move(opens));
    return {};
}

} // namespace

Result<std::vector<UnifiedCandle>> DatahubCSV::read_candles(const CurrencyPair& symbol, Interval interval,
                                                            Exchange exchange, UtcDateTime start_time,
                                                            UtcDateTime end_time) const {
    if (!kline_path_)
        return fail("`kline_path` was not provided when constructing DatahubCSV");
    auto file = check_candle_file(*kline_path_, interval, start_time, end_time);
    if (!file)
        return std::unexpected(file.error());
    std::vector<UnifiedCandle> candles;
    candles.reserve(file->rows);
    auto converted = convert_candle_rows(*file, *kline_path_, symbol, interval, exchange,
                                         [&](UnifiedCandle&& candle) { candles.push_back(std::move(candle)); });
    if (!converted)
        return std::unexpected(converted.error());
    return candles;
}

Task<Result<void>> DatahubCSV::each_candle(CurrencyPair symbol, Interval interval, Exchange exchange,
                                           UtcDateTime start_time, UtcDateTime end_time, CandleSink take) const {
    if (!kline_path_)
        co_return fail("`kline_path` was not provided when constructing DatahubCSV");
    auto file = check_candle_file(*kline_path_, interval, start_time, end_time);
    if (!file)
        co_return std::unexpected(file.error());
    take.expect(file->rows);
    co_return convert_candle_rows(*file, *kline_path_, symbol, interval, exchange, take.take);
}

Result<std::vector<UnifiedPublicTrade>> DatahubCSV::read_trades(const CurrencyPair& symbol, OrderSide side,
                                                                Exchange exchange) const {
    if (!trade_path_)
        return fail("`trade_path` was not provided when constructing DatahubCSV");
    auto text = detail::read_file(*trade_path_);
    if (!text)
        return std::unexpected(text.error());

    std::vector<UnifiedPublicTrade> trades;
    auto read = for_each_row(*trade_path_, *text, [&](std::uint64_t line, const std::vector<std::string_view>& row) {
        auto trade = to_trade(RowPlace{*trade_path_, line, kTradeColumns}, row);
        if (!trade)
            return Result<void>(std::unexpected(trade.error()));
        trade->side = side;
        trade->symbol = symbol;
        trade->exchange = exchange;
        trades.push_back(std::move(*trade));
        return Result<void>();
    });
    if (!read)
        return std::unexpected(read.error());
    return trades;
}

Task<Result<std::vector<UnifiedCandle>>> DatahubCSV::candle(CurrencyPair symbol, Interval interval, Exchange exchange,
                                                            UtcDateTime start_time, UtcDateTime end_time) const {
    co_return read_candles(symbol, interval, exchange, start_time, end_time);
}

Task<Result<std::vector<UnifiedPublicTrade>>> DatahubCSV::trade(CurrencyPair symbol, OrderSide side,
                                                                Exchange exchange) const {
    co_return read_trades(symbol, side, exchange);
}

std::string DatahubCSV::debug_string() const {
    return fmt::format("DatahubCSV {{ kline_path: {}, trade_path: {} }}", vx_core::utils::debug_text(kline_path_),
                       vx_core::utils::debug_text(trade_path_));
}

} // namespace zorvane::datahub::csv
