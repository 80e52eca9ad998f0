#include "zorvane/datahub/csv/datahub_csv.hpp"

#include <chrono>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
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

template <typename T>
Result<void> assign(T& target, Result<T> parsed) {
    if (!parsed)
        return std::unexpected(parsed.error());
    target = *parsed;
    return {};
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

Result<UnifiedCandle> to_candle(const std::vector<std::string>& row, std::uint64_t record, const CurrencyPair& symbol,
                                Interval interval, Exchange exchange) {
    if (row.size() < kCandleFields)
        return fail(fmt::format("Candle record {} has {} fields, {} are needed", record, row.size(), kCandleFields));
    UnifiedCandle candle;
    Result<void> ok = assign(candle.start_time, time_field(row[0]));
    if (ok)
        ok = assign(candle.open, detail::parse_f64(row[1]));
    if (ok)
        ok = assign(candle.high, detail::parse_f64(row[2]));
    if (ok)
        ok = assign(candle.low, detail::parse_f64(row[3]));
    if (ok)
        ok = assign(candle.close, detail::parse_f64(row[4]));
    if (ok)
        ok = assign(candle.volume, detail::parse_f64(row[5]));
    if (ok)
        ok = assign(candle.end_time, time_field(row[6]));
    if (ok) {
        auto trades = detail::parse_u64(row[8]);
        if (!trades)
            return std::unexpected(trades.error());
        candle.trade_count = *trades;
    }
    if (!ok)
        return std::unexpected(ok.error());
    candle.is_closed = true;
    candle.symbol = symbol;
    candle.interval = interval;
    candle.exchange = exchange;
    return candle;
}

} // namespace

Result<std::vector<UnifiedCandle>> DatahubCSV::read_candles(const CurrencyPair& symbol, Interval interval,
                                                            Exchange exchange, UtcDateTime start_time,
                                                            UtcDateTime end_time) const {
    if (!kline_path_)
        return fail("`kline_path` was not provided when constructing DatahubCSV");
    auto text = detail::read_file(*kline_path_);
    if (!text)
        return std::unexpected(text.error());

    // Validation pass: the whole file must read cleanly, and its first, second
    // and last rows must fit the requested range.
    std::vector<std::string> row;
    std::string first_text;
    std::string second_text;
    std::string last_text;
    std::size_t rows = 0;
    {
        detail::CsvReader reader(*text);
        for (;;) {
            auto more = reader.next(row);
            if (!more)
                return std::unexpected(more.error());
            if (!*more)
                break;
            if (rows == 0)
                first_text = row[0];
            else if (rows == 1)
                second_text = row[0];
            last_text = row[0];
            ++rows;
        }
    }
    if (rows == 0)
        return fail("The candle file has no rows");
    const auto first = detail::parse_i64(first_text);
    if (!first)
        return std::unexpected(first.error());
    std::optional<std::int64_t> second;
    if (rows > 1) {
        auto parsed = detail::parse_i64(second_text);
        if (!parsed)
            return std::unexpected(parsed.error());
        second = *parsed;
    }
    const auto last = detail::parse_i64(last_text);
    if (!last)
        return std::unexpected(last.error());
    if (auto checked = check_range(interval, *first, second, *last, to_millis(start_time), to_millis(end_time));
        !checked)
        return std::unexpected(checked.error());

    // Conversion pass, in file order; the first bad row fails the whole call.
    std::vector<UnifiedCandle> candles;
    candles.reserve(rows);
    detail::CsvReader reader(*text);
    for (std::uint64_t record = 0;; ++record) {
        auto more = reader.next(row);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            break;
        auto candle = to_candle(row, record, symbol, interval, exchange);
        if (!candle)
            return std::unexpected(candle.error());
        candles.push_back(std::move(*candle));
    }
    return candles;
}

Result<std::vector<UnifiedPublicTrade>> DatahubCSV::read_trades(const CurrencyPair& symbol, OrderSide side,
                                                                Exchange exchange) const {
    if (!trade_path_)
        return fail("`trade_path` was not provided when constructing DatahubCSV");
    auto text = detail::read_file(*trade_path_);
    if (!text)
        return std::unexpected(text.error());

    std::vector<UnifiedPublicTrade> trades;
    std::vector<std::string> row;
    detail::CsvReader reader(*text);
    for (std::uint64_t record = 0;; ++record) {
        auto more = reader.next(row);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            break;
        if (row.size() < kTradeFields)
            return fail(fmt::format("Trade record {} has {} fields, {} are needed", record, row.size(), kTradeFields));
        const auto id = detail::parse_u64(row[0]);
        if (!id)
            return std::unexpected(id.error());
        UnifiedPublicTrade trade;
        trade.id = fmt::format("{}", *id);
        if (auto ok = assign(trade.price, detail::parse_f64(row[1])); !ok)
            return std::unexpected(ok.error());
        if (auto ok = assign(trade.quantity, detail::parse_f64(row[2])); !ok)
            return std::unexpected(ok.error());
        if (row.size() > kTradeFields) {
            if (auto ok = assign(trade.timestamp, time_field(row[3])); !ok)
                return std::unexpected(ok.error());
        }
        trade.side = side;
        trade.symbol = symbol;
        trade.exchange = exchange;
        trades.push_back(std::move(trade));
    }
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
