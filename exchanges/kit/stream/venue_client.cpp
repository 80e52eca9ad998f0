#include "kit/stream/venue_client.hpp"

#include <climits>
#include <map>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/utils/time/clock.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::kit::stream {

std::string now_text() {
    return vx_core::utils::time::to_rfc3339(*vx_core::utils::time::get_datetime_from_millis(
        static_cast<std::int64_t>(vx_core::utils::time::get_current_milliseconds())));
}

std::expected<vx_core::utils::time::UtcDateTime, vx_core::utils::Error> time_of_millis(std::uint64_t millis) {
    auto time = millis > static_cast<std::uint64_t>(INT64_MAX)
                    ? std::nullopt
                    : vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(millis));
    if (!time)
        return std::unexpected(vx_core::utils::Error(fmt::format("invalid timestamp: {}", millis)));
    return *time;
}

VenueTexts public_venue_texts(std::string_view target, std::string_view what, std::string_view topic_word) {
    struct Texts {
        std::string received, forward_failed, receive_failed, unsubscribing, unsubscribe_failed;
    };
    // Node-based: the texts stay where they are as kinds are added. Never
    // freed: stream tasks run on the engine's threads until the process is
    // gone and keep views of them, past the destruction of statics at exit.
    static auto* mutex = new std::mutex;
    static auto* interned = new std::map<std::pair<std::string, std::string>, Texts>;
    std::lock_guard guard(*mutex);
    auto [found, fresh] = interned->try_emplace({std::string(what), std::string(topic_word)});
    if (fresh)
        found->second =
            Texts{fmt::format("[{{}}]: Received {} {{}}", what),
                  fmt::format("[{{}}]: Failed to forward {} response to downstream receivers: {{}}", what),
                  fmt::format("[{{}}]: Failed to receive {} response from websocket stream with error {{}}", what),
                  fmt::format("[{{}}]: Unsubscribing from {} topic: {{}}", topic_word),
                  fmt::format("[{{}}]: Failed to unsubscribe from {} topic: {{}}", topic_word)};
    const Texts& t = found->second;
    return VenueTexts{target,           vx_core::log::Level::Debug, t.received,      t.forward_failed,
                      t.receive_failed, {},                         t.unsubscribing, t.unsubscribe_failed};
}

UnifiedTexts public_unified_texts(std::string_view target, std::string_view what) {
    using vx_core::log::Level;
    if (what == "order book")
        return {target, Level::Error, "[{}]: Failed to send unified order book to downstream receivers: {}",
                "[{}]: Failed to receive unified order book response from websocket stream",
                "[{}]: mpsc channel closed, closing websocket reader"};
    if (what == "trade")
        return {target, Level::Error, "[{}]: Failed to send unified trade to downstream receivers: {}",
                "[{}]: Failed to receive unified trade response from websocket stream", {}};
    if (what == "candle")
        return {target, Level::Error, "[{}]: Failed to send unified candle to downstream receivers: {}",
                "[{}]: Failed to receive unified candle response from websocket stream", {}};
    if (what == "ticker")
        return {target, Level::Error, "[{}]: Failed to send unified ticker to downstream receivers: {}",
                "[{}]: Failed to receive unified ticker response from websocket stream", {}};
    return {target, Level::Warn, "[{}]: Failed to forward unified funding rate to downstream receivers: {}",
            "[{}]: Failed to receive unified funding rate response from websocket stream", {}};
}

std::vector<vx_core::domain::exchanges::market_data::CandleSubscription> in_exchange_intervals(
    std::vector<vx_core::domain::exchanges::market_data::CandleSubscription> requests,
    vx_core::domain::exchanges::entities::Exchange exchange) {
    namespace market = vx_core::domain::exchanges::entities::market;
    for (auto& r : requests) {
        if (auto interval = market::interval_from_str(r.interval)) {
            if (auto text = market::to_exchange_format(*interval, exchange))
                r.interval = std::move(*text);
        }
    }
    return requests;
}

vx_core::domain::exchanges::market_data::MarketDataError stream_reader_error(const WebsocketError& error) {
    return vx_core::domain::exchanges::market_data::MarketDataError::stream_reader(
        vx_core::utils::Error(vx_core::domain::exchanges::common::to_string(error)));
}

vx_core::domain::exchanges::market_data::MarketDataError not_offered(
    std::string_view text, vx_core::domain::exchanges::entities::Exchange exchange) {
    return vx_core::domain::exchanges::market_data::MarketDataError::unknown(
        vx_core::utils::Error(fmt::format("{}{}", text, vx_core::domain::exchanges::entities::debug_string(exchange))));
}

} // namespace vx_exchanges::kit::stream
