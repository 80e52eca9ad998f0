#pragma once

// What the stream clients of every venue write the same way: the log texts
// of a venue stream of one kind, the listeners' log targets, the reading of
// a frame into a record, the time of a venue's millisecond stamp, and the
// market-data errors of a stream that did not open or is not offered.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/market_data/market_data_error.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::kit::stream {

// Now, as the received lines show it.
std::string now_text();

// The texts of a public venue stream of one kind ("order book") whose
// topics the unsubscribe lines name `topic` ("order_book"): received at
// debug level as "[{}]: Received <kind> {}". Interned: the views live as
// long as the process.
VenueTexts market_texts(std::string_view target, std::string_view kind, std::string_view topic);

// The frame's text as a record, or the reader's error.
template <typename M>
std::expected<M, std::string> read_json(std::string_view text) {
    auto message = vx_core::json::from_str<M>(text);
    if (!message)
        return std::unexpected(message.error().to_string());
    return std::move(*message);
}

// A venue's millisecond stamp as a time; "invalid timestamp: {}" when it
// has none.
std::expected<vx_core::utils::time::UtcDateTime, vx_core::utils::Error> time_of_millis(std::uint64_t millis);

// A venue stream that could not be opened, as the unified operation fails.
vx_core::domain::exchanges::market_data::MarketDataError reader_error(
    const vx_core::domain::exchanges::common::WebsocketError& error);
// A stream the market does not offer: the text followed by the exchange.
vx_core::domain::exchanges::market_data::MarketDataError not_offered(
    std::string_view text, vx_core::domain::exchanges::entities::Exchange exchange);

// open_venue_stream and add_topics with the client's error as the
// connectors' stream error.
template <typename MB, typename T>
boost::asio::awaitable<
    std::expected<vx_core::sync::mpsc::Receiver<T>, vx_core::domain::exchanges::common::WebsocketError>>
open_market_stream(const std::shared_ptr<StreamClient<MB>>& client, const std::string& name, VenueStream<T> spec,
                   std::vector<SubscriptionMessage> topics, OpenStreams<MB>* open_streams) {
    using vx_core::domain::exchanges::common::WebsocketError;
    auto opened = co_await open_venue_stream<MB, T>(client, name, std::move(spec), std::move(topics), open_streams);
    if (!opened)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(opened.error())));
    co_return std::move(*opened);
}

template <typename MB>
boost::asio::awaitable<std::expected<void, vx_core::domain::exchanges::common::WebsocketError>> add_market_topics(
    const std::shared_ptr<StreamClient<MB>>& client, OpenStreams<MB>& open_streams,
    std::vector<SubscriptionMessage> topics) {
    using vx_core::domain::exchanges::common::WebsocketError;
    auto added = co_await add_topics<MB>(client, open_streams, std::move(topics));
    if (!added)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(added.error())));
    co_return std::expected<void, WebsocketError>();
}

// The log targets of a market's private listeners, "<root>order_listener"
// and so on (M::target_root); interned per market and never freed, as the
// tasks keep views of them until the process is gone.
template <typename M>
struct ListenerTargets {
    static std::string_view of(std::string_view leaf) {
        static const auto* targets = new std::array<std::string, 6>{
            std::string(M::target_root) + "order_listener",
            std::string(M::target_root) + "position_listener",
            std::string(M::target_root) + "wallet_listener",
            std::string(M::target_root) + "unified_order_listener",
            std::string(M::target_root) + "unified_position_listener",
            std::string(M::target_root) + "unified_wallet_listener"};
        constexpr std::array<std::string_view, 6> leaves{"order",         "position",         "wallet",
                                                         "unified_order", "unified_position", "unified_wallet"};
        for (std::size_t i = 0; i < leaves.size(); ++i)
            if (leaf == leaves[i])
                return (*targets)[i];
        return (*targets)[5];
    }
};

} // namespace vx_exchanges::kit::stream
