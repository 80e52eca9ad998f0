#include "kit/stream/market_texts.hpp"

#include <climits>
#include <map>
#include <mutex>
#include <utility>

#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::kit::stream {

std::string now_text() {
    return vx_core::utils::time::to_rfc3339(*vx_core::utils::time::get_datetime_from_millis(
        static_cast<std::int64_t>(vx_core::utils::time::get_current_milliseconds())));
}

VenueTexts market_texts(std::string_view target, std::string_view kind, std::string_view topic) {
    struct Texts {
        std::string received, forward_failed, receive_failed, unsubscribing, unsubscribe_failed;
    };
    // Node-based: the texts stay where they are as kinds are added. Never
    // freed: stream tasks run on the engine's threads until the process is
    // gone and keep views of them, past the destruction of statics at exit.
    static auto* mutex = new std::mutex;
    static auto* interned = new std::map<std::pair<std::string, std::string>, Texts>;
    std::lock_guard guard(*mutex);
    auto [at, fresh] = interned->try_emplace({std::string(kind), std::string(topic)});
    if (fresh)
        at->second = Texts{fmt::format("[{{}}]: Received {} {{}}", kind),
                           fmt::format("[{{}}]: Failed to forward {} response to downstream receivers: {{}}", kind),
                           fmt::format("[{{}}]: Failed to receive {} response from websocket stream with error {{}}", kind),
                           fmt::format("[{{}}]: Unsubscribing from {} topic: {{}}", topic),
                           fmt::format("[{{}}]: Failed to unsubscribe from {} topic: {{}}", topic)};
    const Texts& t = at->second;
    return VenueTexts{target,           vx_core::log::Level::Debug, t.received,      t.forward_failed,
                      t.receive_failed, {},                         t.unsubscribing, t.unsubscribe_failed};
}

std::expected<vx_core::utils::time::UtcDateTime, vx_core::utils::Error> time_of_millis(std::uint64_t millis) {
    auto time = millis > static_cast<std::uint64_t>(INT64_MAX)
                    ? std::nullopt
                    : vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(millis));
    if (!time)
        return std::unexpected(vx_core::utils::Error(fmt::format("invalid timestamp: {}", millis)));
    return *time;
}

vx_core::domain::exchanges::market_data::MarketDataError reader_error(
    const vx_core::domain::exchanges::common::WebsocketError& error) {
    return vx_core::domain::exchanges::market_data::MarketDataError::stream_reader(
        vx_core::utils::Error(vx_core::domain::exchanges::common::to_string(error)));
}

vx_core::domain::exchanges::market_data::MarketDataError not_offered(
    std::string_view text, vx_core::domain::exchanges::entities::Exchange exchange) {
    return vx_core::domain::exchanges::market_data::MarketDataError::unknown(
        vx_core::utils::Error(fmt::format("{}{}", text, vx_core::domain::exchanges::entities::debug_string(exchange))));
}

} // namespace vx_exchanges::kit::stream
