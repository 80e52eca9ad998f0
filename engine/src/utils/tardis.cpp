#include "zorvane/utils/tardis.hpp"

#include <array>
#include <chrono>
#include <utility>

#include <fmt/format.h>

namespace zorvane::utils::tardis {

namespace entities = vx_core::domain::exchanges::entities;
using entities::Exchange;
using entities::market::Interval;

namespace {

// https://docs.tardis.dev/api/tardis-machine#exchanges
constexpr std::array<std::pair<Exchange, std::string_view>, 14> kTardisExchanges{{
    {Exchange::BinanceSpot, "binance"},
    {Exchange::BinanceLinear, "binance-futures"},
    {Exchange::BinanceInverse, "binance-delivery"},
    {Exchange::BinanceOption, "binance-options"},
    {Exchange::BybitSpot, "bybit-spot"},
    {Exchange::BybitLinear, "bybit"},
    {Exchange::BybitOption, "bybit-options"},
    {Exchange::OkxSpot, "okex"},
    {Exchange::OkxLinear, "okex-swap"},
    {Exchange::OkxInverse, "okex-futures"},
    {Exchange::OkxOption, "okex-options"},
    {Exchange::KucoinSpot, "kucoin"},
    {Exchange::GateIoSpot, "gate-io"},
    {Exchange::GateIoLinear, "gate-io-futures"},
}};

constexpr std::array<Interval, 15> kIntervals{
    Interval::Tick,       Interval::OneMinute, Interval::ThreeMinute, Interval::FiveMinute, Interval::FifteenMinute,
    Interval::ThirtyMinute, Interval::OneHour, Interval::TwoHour,     Interval::FourHour,   Interval::SixHour,
    Interval::TwelveHour, Interval::OneDay,    Interval::ThreeDay,    Interval::OneWeek,    Interval::OneMonth,
};

} // namespace

Result<std::string_view> convert_core_exchange_to_tardis_exchange(Exchange exchange) {
    for (const auto& [core, id] : kTardisExchanges)
        if (core == exchange)
            return id;
    return fail("Not supported yet");
}

Result<Exchange> convert_tardis_exchange_to_core_exchange(std::string_view tardis_exchange) {
    for (const auto& [core, id] : kTardisExchanges)
        if (id == tardis_exchange)
            return core;
    return fail("not supported yet");
}

Result<Interval> convert_interval_millis(std::uint64_t millis) {
    for (const Interval interval : kIntervals) {
        const auto length = std::chrono::duration_cast<std::chrono::milliseconds>(entities::market::duration(interval));
        if (static_cast<std::uint64_t>(length.count()) == millis)
            return interval;
    }
    return fail("Not a valid interval duration");
}

std::string trade_bar_data_type(Interval interval) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(entities::market::duration(interval));
    return fmt::format("trade_bar_{}m", seconds.count() / 60);
}

Result<entities::market::UnifiedCandle> convert_trade_bar_to_unified_candle(
    const runtime::feed::TradeBar& bar, const vx_core::domain::exchanges::SymbolInfoMap& symbol_info) {
    const auto info = symbol_info.find(bar.symbol);
    if (info == symbol_info.end())
        return fail(fmt::format("{} not found in symbol info", bar.symbol));
    auto exchange = convert_tardis_exchange_to_core_exchange(bar.exchange);
    if (!exchange)
        return std::unexpected(std::move(exchange.error()));
    auto interval = convert_interval_millis(bar.interval);
    if (!interval)
        return std::unexpected(std::move(interval.error()));

    entities::market::UnifiedCandle candle;
    candle.start_time = bar.open_timestamp;
    candle.end_time = bar.close_timestamp;
    candle.open = bar.open;
    candle.high = bar.high;
    candle.low = bar.low;
    candle.close = bar.close;
    candle.volume = bar.volume;
    candle.trade_count = bar.trades;
    candle.is_closed = true;
    candle.symbol = info->second.symbol;
    candle.exchange = *exchange;
    candle.interval = *interval;
    return candle;
}

} // namespace zorvane::utils::tardis
