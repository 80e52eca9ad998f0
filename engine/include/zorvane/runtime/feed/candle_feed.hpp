#pragma once

// The live candle source of paper and live runs: trade bars from Tardis
// Machine turned into closed candles. The run subscribes once, then pulls
// candles; what to do with each (latest-candle slot, strategy update,
// history, on_candle_closed) is the run's.
//
//   auto url = tardis_machine_ws_url();                     // or fail the run
//   auto options = subscription_options(exchange, pair, intervals);
//   VX_INFO(kLogTarget, "Subscribing to live candle updates: {}", subscription_text(*options));
//   auto feed = co_await CandleFeed::subscribe(TardisClient(*url), *options, symbol_info);
//   while (true) { auto candle = co_await (*feed)->next(); if (!candle) co_return fail...; ... }

#include <chrono>
#include <cstdint>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/cancellation_signal.hpp>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/log/rate_limited.hpp"
#include "zorvane/error.hpp"
#include "zorvane/runtime/feed/tardis_client.hpp"

namespace zorvane::runtime::feed {

inline constexpr std::string_view kFeedLogTarget = "zorvane::runtime::feed";

// TARDIS_MACHINE_WS_URL as it is set. Absent or not UTF-8: "`TARDIS_MACHINE_WS_URL`
// must be defined in the environment for using Runtime".
Result<std::string> tardis_machine_ws_url();

// One entry per interval, in the given order: the Tardis id of the exchange,
// the pair in the exchange's spelling, the interval's bar data type. "Not
// supported yet" for an exchange Tardis does not carry.
Result<std::vector<StreamOptions>> subscription_options(
    vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::entities::CurrencyPair& pair,
    std::span<const vx_core::domain::exchanges::entities::market::Interval> intervals);

// The entries for the subscription log line: [bybit [BTCUSDT] [trade_bar_1m], ...]
std::string subscription_text(const std::vector<StreamOptions>& options);

// Waits between reconnections, so that a server that keeps closing the link
// is not hammered. A link that delivered a candle or stayed open for
// `healthy_after` is followed by an immediate reconnection; after a link that
// did neither the wait doubles with every such close in a row, from
// `first_backoff` up to `max_backoff`.
struct FeedSettings {
    std::chrono::milliseconds first_backoff{250};
    std::chrono::milliseconds max_backoff{30'000};
    std::chrono::milliseconds healthy_after{30'000};
    // The time limits of each link (the run builds its client with them).
    vx_core::client::ws::detail::ConnectionLimits link = TardisClient::kLinkLimits;
    // A warning a peer can repeat (unrecognised messages, bars that do not
    // convert) is written at most once this often, with the count left out.
    std::chrono::milliseconds warning_every{5'000};
};

// The wait before the reconnection that follows the `idle_closes`-th close in
// a row of a link that was not healthy (0: the link was healthy).
std::chrono::milliseconds reconnect_backoff(std::uint32_t idle_closes, const FeedSettings& settings) noexcept;

class CandleFeed {
public:
    // Opens the stream, logging "Subscribed to live candle updates
    // successfully". Fails with the client's error.
    static Task<Result<std::unique_ptr<CandleFeed>>> subscribe(TardisClient client, std::vector<StreamOptions> options,
                                                               vx_core::domain::exchanges::SymbolInfoMap symbol_info,
                                                               FeedSettings settings = {});

    // The next converted candle. A server close is followed by a reconnection
    // with the same options; other messages and bars that do not convert are
    // logged and skipped. Fails (and stays failed) when the stream fails,
    // ends, or a reconnection cannot be made: the feed has no successful end.
    // Not to be cancelled (raced per call against a timer): a cancelled read
    // loses the link. Race the whole loop that calls it instead.
    Task<Result<vx_core::domain::exchanges::entities::market::UnifiedCandle>> next();

    // Connections opened so far, the first included.
    std::uint64_t connections() const noexcept { return connections_; }

    // Ends the feed at once: the link is dropped (no closing handshake to
    // wait for) and next() ends with "The candle feed was stopped". Called on
    // the feed's executor.
    void stop() noexcept;

    CandleFeed(TardisClient client, std::vector<StreamOptions> options,
               vx_core::domain::exchanges::SymbolInfoMap symbol_info, FeedSettings settings,
               std::unique_ptr<TardisStream> stream);
    ~CandleFeed();
    CandleFeed(const CandleFeed&) = delete;
    CandleFeed& operator=(const CandleFeed&) = delete;

private:
    Task<Result<void>> reconnect(const std::string& reason);

    TardisClient client_;
    std::vector<StreamOptions> options_;
    vx_core::domain::exchanges::SymbolInfoMap symbol_info_;
    FeedSettings settings_;
    std::unique_ptr<TardisStream> stream_;
    std::uint64_t connections_ = 1;
    // Closes in a row of links that were not healthy.
    std::uint32_t idle_closes_ = 0;
    bool link_delivered_ = false;
    std::chrono::steady_clock::time_point link_opened_ = std::chrono::steady_clock::now();
    std::optional<Error> failure_;
    bool stopped_ = false;
    // Emitted by stop(): ends a reconnection in progress.
    boost::asio::cancellation_signal stop_signal_;
    // A peer can repeat these without end.
    vx_core::log::RateLimited unrecognized_;
    vx_core::log::RateLimited unconvertible_;
};

} // namespace zorvane::runtime::feed
