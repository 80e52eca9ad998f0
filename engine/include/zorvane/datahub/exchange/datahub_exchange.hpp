#pragma once

// History from Bybit's public kline interface (linear futures; inverse ones
// for a USD-quoted pair of an inverse market), used when a run names no CSV
// files. The exchange a caller names only labels the candles and picks the
// category.

#include <chrono>
#include <string>
#include <vector>

#include "zorvane/datahub/datahub.hpp"
#include "zorvane/datahub/exchange/history.hpp"

namespace zorvane::datahub::exchange {

class DatahubExchange final : public Datahub {
public:
    explicit DatahubExchange(std::chrono::milliseconds request_pause = ::datahub::datahub::exchange::kRequestPause)
        : inner_(request_pause) {}

    Task<Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle>>> candle(
        vx_core::domain::exchanges::entities::CurrencyPair symbol,
        vx_core::domain::exchanges::entities::market::Interval interval,
        vx_core::domain::exchanges::entities::Exchange exchange, vx_core::utils::time::UtcDateTime start_time,
        vx_core::utils::time::UtcDateTime end_time) const override;

    // The exchange keeps no trade history for us: always fails with
    // kTradeNotSupported.
    Task<Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedPublicTrade>>> trade(
        vx_core::domain::exchanges::entities::CurrencyPair symbol,
        vx_core::domain::exchanges::entities::order::OrderSide side,
        vx_core::domain::exchanges::entities::Exchange exchange) const override;

    // DatahubExchange { inner: "::datahub::Datahub" }
    std::string debug_string() const override;

    const ::datahub::datahub::exchange::Datahub& inner() const noexcept { return inner_; }

    static constexpr const char* kTradeNotSupported =
        "Trade history is not supported by DatahubExchange; use a CSV trade file (`trade_path`)";

private:
    ::datahub::datahub::exchange::Datahub inner_;
};

} // namespace zorvane::datahub::exchange
