#pragma once

// The history library behind DatahubExchange: candles of any pair from
// Bybit's public kline interface, whatever exchange the caller trades on:
// its linear futures, or its inverse ones for a USD-quoted pair of an inverse
// market (BTC/USD is BTCUSD there; the linear category lists no such pair).
// A request covers at most 1,000 candles, so a long range is cut into pieces
// that are fetched one after the other with a pause between them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vx_core/cache/cache.hpp"
#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "zorvane/error.hpp"

namespace datahub::datahub::exchange {

inline constexpr std::string_view kLogTarget = "datahub::datahub::exchange";
// Candles per kline request, and candle periods per date range.
inline constexpr std::uint32_t kCandlesPerRequest = 1000;
// Bybit's public rate limit leaves room for about three kline requests a second.
inline constexpr std::chrono::milliseconds kRequestPause{300};
inline constexpr std::size_t kSymbolCacheCapacity = 1000;

using SymbolCache = vx_core::cache::Cache<std::string, std::string>;
using DateRange = std::pair<vx_core::utils::time::UtcDateTime, vx_core::utils::time::UtcDateTime>;

// Contiguous (from, to) pieces of [start, end], each at most step_ms long; every
// piece but the first begins and ends on whole milliseconds, and each begins
// where the previous one ended. Empty when start is not before end in whole
// milliseconds (so a range shorter than a millisecond gives nothing) or when
// step_ms is not positive.
std::vector<DateRange> generate_date_ranges(vx_core::utils::time::UtcDateTime start,
                                            vx_core::utils::time::UtcDateTime end, std::int64_t step_ms);

// Whether a pair's history comes from Bybit's inverse category: a
// USD-quoted pair of an inverse (coin-margined) market.
bool from_inverse_category(const vx_core::domain::exchanges::entities::CurrencyPair& symbol,
                           vx_core::domain::exchanges::entities::Exchange exchange);

// Shared between tasks: calls share only the symbol cache, which is safe for
// concurrent use. Each call builds its own REST client.
class Datahub {
public:
    // The pause follows every kline request (tests shorten it).
    explicit Datahub(std::chrono::milliseconds request_pause = kRequestPause);

    // The candles opening in the range, oldest first, each once, labelled
    // with `exchange`. Any error ends the call without a partial list.
    zorvane::Task<zorvane::Result<std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle>>> candle(
        vx_core::domain::exchanges::entities::CurrencyPair symbol,
        vx_core::domain::exchanges::entities::market::Interval interval,
        vx_core::domain::exchanges::entities::Exchange exchange, vx_core::utils::time::UtcDateTime start_time,
        vx_core::utils::time::UtcDateTime end_time) const;

    std::chrono::milliseconds request_pause() const noexcept { return request_pause_; }

private:
    std::shared_ptr<const SymbolCache> cache_;
    std::chrono::milliseconds request_pause_;
};

// Refuses a kline page that cannot be used: the same page as the one before
// (by opening times), a candle opening outside [from, to], or a candle that
// fails the sanity checks (prices, high and low, volume). The error names the
// page or the candle.
zorvane::Result<void> check_page(
    const std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle>& page,
    const std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle>* previous,
    vx_core::utils::time::UtcDateTime from, vx_core::utils::time::UtcDateTime to);

// Joins the per-range answers in range order: labels every candle with
// `exchange`, sorts by open time (stable) and keeps only the first candle of
// each open time, since neighbouring ranges share their boundary instant.
std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle> join_ranges(
    std::vector<std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle>> ranges,
    vx_core::domain::exchanges::entities::Exchange exchange);

} // namespace datahub::datahub::exchange
