#pragma once

// What the stream connectors of every venue write alike on top of the kit's
// tasks: the log targets of a market's listeners, the log lines of a
// market-data stream, and opening or extending a venue stream with the
// stream client's error carried as a WebsocketError.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/market_data/market_data_error.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::kit::stream {

using vx_core::domain::exchanges::common::WebsocketError;

// A market's listener log targets, "<root>order_listener" and so on, from
// `M::target_root`; interned per market, as the tasks keep views of them.
template <typename M>
struct ListenerTargets {
    static std::string_view of(std::string_view leaf) {
        static const std::string order = std::string(M::target_root) + "order_listener";
        static const std::string position = std::string(M::target_root) + "position_listener";
        static const std::string wallet = std::string(M::target_root) + "wallet_listener";
        static const std::string unified_order = std::string(M::target_root) + "unified_order_listener";
        static const std::string unified_position = std::string(M::target_root) + "unified_position_listener";
        static const std::string unified_wallet = std::string(M::target_root) + "unified_wallet_listener";
        if (leaf == "order")
            return order;
        if (leaf == "position")
            return position;
        if (leaf == "wallet")
            return wallet;
        if (leaf == "unified_order")
            return unified_order;
        if (leaf == "unified_position")
            return unified_position;
        return unified_wallet;
    }
};

// The current UTC time as the received lines show it.
inline std::string now_text() {
    return vx_core::utils::time::to_rfc3339(
        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

// The log lines of a market-data venue stream: `what` names the record
// ("order book"), `topic` the topic kind ("order_book"). Interned, as the
// tasks keep views of them.
inline VenueTexts market_data_texts(std::string_view target, std::string_view what, std::string_view topic) {
    struct Texts {
        std::string received, forward_failed, receive_failed, unsubscribing, unsubscribe_failed;
    };
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, Texts> interned;
    std::lock_guard guard(mutex);
    auto [at, fresh] = interned.try_emplace({std::string(what), std::string(topic)});
    if (fresh)
        at->second = Texts{fmt::format("[{{}}]: Received {} {{}}", what),
                           fmt::format("[{{}}]: Failed to forward {} response to downstream receivers: {{}}", what),
                           fmt::format("[{{}}]: Failed to receive {} response from websocket stream with error {{}}", what),
                           fmt::format("[{{}}]: Unsubscribing from {} topic: {{}}", topic),
                           fmt::format("[{{}}]: Failed to unsubscribe from {} topic: {{}}", topic)};
    const Texts& t = at->second;
    return VenueTexts{target,           vx_core::log::Level::Debug, t.received,      t.forward_failed,
                      t.receive_failed, {},                         t.unsubscribing, t.unsubscribe_failed};
}

// A venue stream's failure as a unified market-data stream reports it.
inline vx_core::domain::exchanges::market_data::MarketDataError reader_error(const WebsocketError& error) {
    return vx_core::domain::exchanges::market_data::MarketDataError::stream_reader(
        vx_core::utils::Error(vx_core::domain::exchanges::common::to_string(error)));
}

// open_venue_stream with the client's error as a WebsocketError.
template <typename MB, typename T>
boost::asio::awaitable<std::expected<vx_core::sync::mpsc::Receiver<T>, WebsocketError>> open_stream(
    const std::shared_ptr<StreamClient<MB>>& stream, const std::string& name, VenueStream<T> spec,
    std::vector<SubscriptionMessage> topics, OpenStreams<MB>* open_streams = nullptr) {
    auto opened = co_await open_venue_stream<MB, T>(stream, name, std::move(spec), std::move(topics), open_streams);
    if (!opened)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(opened.error())));
    co_return std::move(*opened);
}

// add_topics with the client's error as a WebsocketError.
template <typename MB>
boost::asio::awaitable<std::expected<void, WebsocketError>> add_stream_topics(
    const std::shared_ptr<StreamClient<MB>>& stream, OpenStreams<MB>& open_streams,
    std::vector<SubscriptionMessage> topics) {
    auto added = co_await add_topics<MB>(stream, open_streams, std::move(topics));
    if (!added)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(added.error())));
    co_return std::expected<void, WebsocketError>();
}

} // namespace vx_exchanges::kit::stream
