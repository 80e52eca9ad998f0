#include "zorvane/datahub/exchange/history.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "bybit/inverse/rest/client.hpp"
#include "bybit/linear/rest/client.hpp"
#include "vx_core/cache/in_memory_cache.hpp"
#include "vx_core/log/log.hpp"
#include "zorvane/utils/candle_check.hpp"

namespace datahub::datahub::exchange {

namespace entities = vx_core::domain::exchanges::entities;
using entities::CurrencyPair;
using entities::Exchange;
using entities::market::Interval;
using entities::market::UnifiedCandle;
using vx_core::utils::time::UtcDateTime;

namespace {

std::int64_t floor_millis(UtcDateTime time) {
    return std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
}

UtcDateTime at_millis(std::int64_t millis) { return UtcDateTime(std::chrono::milliseconds(millis)); }

std::int64_t interval_millis(Interval interval) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(entities::market::duration(interval)).count();
}

bool same_opening_times(const std::vector<UnifiedCandle>& a, const std::vector<UnifiedCandle>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.start_time == y.start_time;
           });
}

} // namespace

zorvane::Result<void> check_page(const std::vector<UnifiedCandle>& page, const std::vector<UnifiedCandle>* previous,
                                 UtcDateTime from, UtcDateTime to) {
    using vx_core::utils::time::to_rfc3339;
    // A server that ignores the range answers every request alike.
    if (previous != nullptr && !page.empty() && same_opening_times(page, *previous))
        return zorvane::fail(fmt::format("Kline paging returned the same page again for {} to {}", to_rfc3339(from),
                                         to_rfc3339(to)));
    for (const auto& candle : page) {
        if (candle.start_time < from || candle.start_time > to)
            return zorvane::fail(fmt::format("Kline of {} opening at {} lies outside the requested range {} to {}",
                                             candle.interval, to_rfc3339(candle.start_time), to_rfc3339(from),
                                             to_rfc3339(to)));
        if (auto fault = zorvane::utils::candle_fault(candle))
            return zorvane::fail(fmt::format("Kline of {} opening at {} cannot be used: {}", candle.interval,
                                             to_rfc3339(candle.start_time), *fault));
    }
    return {};
}

std::vector<DateRange> generate_date_ranges(UtcDateTime start, UtcDateTime end, std::int64_t step_ms) {
    std::vector<DateRange> ranges;
    if (step_ms <= 0)
        return ranges;
    // Compared in whole milliseconds: the pieces end on whole milliseconds, so
    // an end with a fraction would otherwise never be reached.
    const std::int64_t end_ms = floor_millis(end);
    UtcDateTime current = start;
    std::int64_t current_ms = floor_millis(start);
    while (current_ms < end_ms) {
        std::int64_t next_ms = 0;
        if (__builtin_add_overflow(current_ms, step_ms, &next_ms) || next_ms > end_ms)
            next_ms = end_ms;
        const UtcDateTime next = at_millis(next_ms);
        ranges.emplace_back(current, next);
        current = next;
        current_ms = next_ms;
    }
    return ranges;
}

std::vector<UnifiedCandle> join_ranges(std::vector<std::vector<UnifiedCandle>> ranges, Exchange exchange) {
    std::vector<UnifiedCandle> candles;
    std::size_t total = 0;
    for (const auto& range : ranges)
        total += range.size();
    candles.reserve(total);
    for (auto& range : ranges)
        std::move(range.begin(), range.end(), std::back_inserter(candles));
    for (auto& candle : candles)
        candle.exchange = exchange;
    std::stable_sort(candles.begin(), candles.end(),
                     [](const UnifiedCandle& a, const UnifiedCandle& b) { return a.start_time < b.start_time; });
    // The earlier range's copy of a boundary candle stays.
    const auto same_open = [](const UnifiedCandle& a, const UnifiedCandle& b) { return a.start_time == b.start_time; };
    candles.erase(std::unique(candles.begin(), candles.end(), same_open), candles.end());
    return candles;
}

Datahub::Datahub(std::chrono::milliseconds request_pause)
    : cache_(std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(kSymbolCacheCapacity)),
      request_pause_(request_pause) {}

namespace {

// The ranges asked of one Bybit client in turn, each page checked, with the
// pause after every request.
template <typename Client>
zorvane::Task<zorvane::Result<std::vector<UnifiedCandle>>> fetch_ranges(const Client& client, CurrencyPair symbol,
                                                                        Interval interval, Exchange exchange,
                                                                        UtcDateTime start_time, UtcDateTime end_time,
                                                                        std::chrono::milliseconds request_pause) {
    const std::int64_t step_ms = std::int64_t{kCandlesPerRequest} * interval_millis(interval);
    const auto ranges = generate_date_ranges(start_time, end_time, step_ms);
    std::vector<std::vector<UnifiedCandle>> answers;
    answers.reserve(ranges.size());
    boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor);
    for (const auto& [from, to] : ranges) {
        VX_WARN(kLogTarget, "start: {}, end: {}", vx_core::utils::time::to_rfc3339(from),
                vx_core::utils::time::to_rfc3339(to));
        auto candles = co_await client.kline(symbol, interval, from, to, kCandlesPerRequest);
        if (!candles)
            co_return std::unexpected(std::move(candles.error()));
        if (auto refused = check_page(*candles, answers.empty() ? nullptr : &answers.back(), from, to); !refused)
            co_return std::unexpected(std::move(refused.error()));
        answers.push_back(std::move(*candles));
        if (request_pause > std::chrono::milliseconds::zero()) {
            pause.expires_after(request_pause);
            // Only a cancelled call ends the wait early.
            const auto [waited] = co_await pause.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
            if (waited)
                co_return std::unexpected(vx_core::utils::Error(
                    fmt::format("Candle request was cancelled: {}", waited.message())));
        }
    }
    co_return join_ranges(std::move(answers), exchange);
}

// Public data only: no key, the production host, the client's own receive
// window; the instrument list comes from the shared cache after the first call.
template <typename Client>
zorvane::Task<zorvane::Result<std::vector<UnifiedCandle>>> candles_from(
    std::shared_ptr<const SymbolCache> cache, CurrencyPair symbol, Interval interval, Exchange exchange,
    UtcDateTime start_time, UtcDateTime end_time, std::chrono::milliseconds request_pause) {
    vx_exchanges::bybit::v5::RestConfig config;
    config.cache = std::move(cache);
    config.environment = entities::Environment::Mainnet;
    auto client = co_await Client::create(std::move(config));
    if (!client)
        co_return std::unexpected(std::move(client.error()));
    co_return co_await fetch_ranges(**client, std::move(symbol), interval, exchange, start_time, end_time,
                                    request_pause);
}

} // namespace

bool from_inverse_category(const CurrencyPair& symbol, Exchange exchange) {
    return entities::is_inverse(exchange) && symbol.quote == "USD";
}

zorvane::Task<zorvane::Result<std::vector<UnifiedCandle>>> Datahub::candle(CurrencyPair symbol, Interval interval,
                                                                           Exchange exchange, UtcDateTime start_time,
                                                                           UtcDateTime end_time) const {
    if (from_inverse_category(symbol, exchange))
        co_return co_await candles_from<vx_exchanges::bybit::inverse::rest::client::Client>(
            cache_, std::move(symbol), interval, exchange, start_time, end_time, request_pause_);
    co_return co_await candles_from<vx_exchanges::bybit::linear::rest::client::Client>(
        cache_, std::move(symbol), interval, exchange, start_time, end_time, request_pause_);
}

} // namespace datahub::datahub::exchange
