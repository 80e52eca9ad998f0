#include "vx_core/domain/exchanges/entities/market/interval.hpp"

#include <utility>

namespace vx_core::domain::exchanges::entities::market {

namespace {

using I = Interval;

struct Row {
    std::string_view name;
    std::string_view display;
    std::string_view minutes; // the minute-count spelling both readers take; empty when none
    std::int64_t millis;
    // Venue spellings; empty where the venue has no such candles.
    std::string_view binance;
    std::string_view bybit;
    std::string_view okx;
    std::string_view gate_io;
    std::string_view kucoin;
};

constexpr std::array<Row, kIntervalCount> kRows{{
    {"Tick", "tick", "", 500, "1m", "1", "1m", "1m", ""},
    {"OneMinute", "1m", "1", 60'000, "1m", "1", "1m", "1m", "1min"},
    {"ThreeMinute", "3m", "3", 180'000, "3m", "3", "3m", "", "3min"},
    {"FiveMinute", "5m", "5", 300'000, "5m", "5", "5m", "5m", ""},
    {"FifteenMinute", "15m", "15", 900'000, "15m", "15", "15m", "15m", ""},
    {"ThirtyMinute", "30m", "30", 1'800'000, "30m", "30", "30m", "30m", "30min"},
    {"OneHour", "1h", "60", 3'600'000, "1h", "60", "1H", "1h", "1hour"},
    {"TwoHour", "2h", "120", 7'200'000, "2h", "120", "2H", "", "2hour"},
    {"FourHour", "4h", "240", 14'400'000, "4h", "240", "4H", "4h", "4hour"},
    {"SixHour", "6h", "360", 21'600'000, "6h", "360", "6H", "", "6hour"},
    {"TwelveHour", "12h", "720", 43'200'000, "12h", "720", "12H", "", "12hour"},
    // Bybit's kline endpoints take "D", "W" and "M" and have no three-day candles.
    {"OneDay", "1d", "", 86'400'000, "1d", "D", "1D", "1d", "1day"},
    {"ThreeDay", "3d", "", 259'200'000, "3d", "", "3D", "", ""},
    {"OneWeek", "1w", "", 604'800'000, "1w", "W", "1W", "7d", "1week"},
    {"OneMonth", "1M", "", 2'419'200'000, "1M", "M", "1M", "", ""},
}};

constexpr std::array<std::string_view, kIntervalCount> make_names() {
    std::array<std::string_view, kIntervalCount> names{};
    for (std::size_t i = 0; i < kIntervalCount; ++i)
        names[i] = kRows[i].name;
    return names;
}

constexpr std::array<std::string_view, kIntervalCount> kIntervalNames = make_names();

const Row& row(Interval interval) noexcept { return kRows[static_cast<std::size_t>(interval)]; }

} // namespace

std::string_view to_string(Interval interval) noexcept { return row(interval).display; }

std::string_view debug_string(Interval interval) noexcept { return row(interval).name; }

std::chrono::nanoseconds duration(Interval interval) noexcept {
    return std::chrono::milliseconds(row(interval).millis);
}

std::expected<Interval, utils::Error> interval_from_str(std::string_view text) {
    for (std::size_t i = 0; i < kIntervalCount; ++i) {
        const Row& r = kRows[i];
        if (text == r.display || (!r.minutes.empty() && text == r.minutes))
            return static_cast<Interval>(i);
    }
    if (text == "1D")
        return I::OneDay;
    if (text == "3D")
        return I::ThreeDay;
    if (text == "1W")
        return I::OneWeek;
    return std::unexpected(utils::Error(fmt::format("Invalid interval: {}", text)));
}

std::optional<Interval> interval_from_json_name(std::string_view text) noexcept {
    if (text == "tick")
        return std::nullopt;
    for (std::size_t i = 0; i < kIntervalCount; ++i) {
        const Row& r = kRows[i];
        if (text == r.name || text == r.display || (!r.minutes.empty() && text == r.minutes))
            return static_cast<Interval>(i);
    }
    if (text == "1440")
        return I::OneDay;
    return std::nullopt;
}

std::span<const std::string_view> interval_variant_names() noexcept { return kIntervalNames; }

std::expected<std::string, utils::Error> to_exchange_format(Interval interval, Exchange exchange) {
    const Row& r = row(interval);
    std::string_view text;
    switch (exchange) {
    case Exchange::BinanceSpot:
    case Exchange::BinanceLinear:
    case Exchange::BinanceInverse:
    case Exchange::BinanceSpotMargin: text = r.binance; break;
    case Exchange::BybitSpot:
    case Exchange::BybitLinear:
    case Exchange::BybitInverse:
    case Exchange::BybitSpotMargin: text = r.bybit; break;
    case Exchange::OkxSpot:
    case Exchange::OkxLinear:
    case Exchange::OkxInverse:
    case Exchange::OkxSpotMargin: text = r.okx; break;
    case Exchange::GateIoSpot:
    case Exchange::GateIoLinear:
    case Exchange::GateIoInverse:
    case Exchange::GateIoSpotMargin: text = r.gate_io; break;
    case Exchange::KucoinSpot:
    case Exchange::KucoinSpotMargin: text = r.kucoin; break;
    default: break;
    }
    if (text.empty())
        return std::unexpected(
            utils::Error(fmt::format("Interval {} for exchange {} not supported", r.name, to_string(exchange))));
    return std::string(text);
}

} // namespace vx_core::domain::exchanges::entities::market
