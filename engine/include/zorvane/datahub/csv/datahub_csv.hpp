#pragma once

// History from CSV files: a candle file and a trade file, comma-separated,
// without a header line, times in milliseconds since the epoch. Every call
// reads its file afresh; the source holds nothing but the two paths.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/datahub/datahub.hpp"

namespace zorvane::datahub::csv {

inline constexpr std::string_view kLogTarget = "zorvane::datahub::csv";

class DatahubCSV final : public Datahub {
public:
    DatahubCSV(std::optional<std::string> kline_path, std::optional<std::string> trade_path)
        : kline_path_(std::move(kline_path)), trade_path_(std::move(trade_path)) {}

    // Candle rows: open time, open, high, low, close, volume, close time, (unread),
    // trade count, then anything. The file must cover [start_time, end_time]
    // exactly (checked on its first, second and last rows); rows come back in
    // file order, neither sorted nor filtered.
    Task<Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle>>> candle(
        vx_core::domain::exchanges::entities::CurrencyPair symbol,
        vx_core::domain::exchanges::entities::market::Interval interval,
        vx_core::domain::exchanges::entities::Exchange exchange, vx_core::utils::time::UtcDateTime start_time,
        vx_core::utils::time::UtcDateTime end_time) const override;

    // Trade rows: trade id (unsigned integer), price, quantity, and optionally
    // the trade time in milliseconds; side, exchange and symbol come from the call.
    Task<Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedPublicTrade>>> trade(
        vx_core::domain::exchanges::entities::CurrencyPair symbol,
        vx_core::domain::exchanges::entities::order::OrderSide side,
        vx_core::domain::exchanges::entities::Exchange exchange) const override;

    // DatahubCSV { kline_path: Some("a.csv"), trade_path: None }
    std::string debug_string() const override;

    const std::optional<std::string>& kline_path() const noexcept { return kline_path_; }
    const std::optional<std::string>& trade_path() const noexcept { return trade_path_; }

    // The synchronous bodies of candle and trade (the asynchronous forms only
    // wrap them; the file is read with blocking reads either way).
    Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle>> read_candles(
        const vx_core::domain::exchanges::entities::CurrencyPair& symbol,
        vx_core::domain::exchanges::entities::market::Interval interval,
        vx_core::domain::exchanges::entities::Exchange exchange, vx_core::utils::time::UtcDateTime start_time,
        vx_core::utils::time::UtcDateTime end_time) const;
    Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedPublicTrade>> read_trades(
        const vx_core::domain::exchanges::entities::CurrencyPair& symbol,
        vx_core::domain::exchanges::entities::order::OrderSide side,
        vx_core::domain::exchanges::entities::Exchange exchange) const;

private:
    std::optional<std::string> kline_path_;
    std::optional<std::string> trade_path_;
};

} // namespace zorvane::datahub::csv
