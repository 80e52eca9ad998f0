#pragma once

// What a venue's stream clients share above the stream tasks: opening and
// extending venue streams with the connector's error (WebsocketError), the
// log lines of a stream kind, and the unified listener interfaces a market
// may lack.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"

namespace vx_exchanges::kit::stream {

using vx_core::domain::exchanges::common::WebsocketError;

template <typename T>
using VenueStreamResult = std::expected<vx_core::sync::mpsc::Receiver<T>, WebsocketError>;

// open_venue_stream with the client's failure as the connector's error.
template <typename MB, typename T>
    requires NamesTopics<MB>
boost::asio::awaitable<VenueStreamResult<T>> open_stream(std::shared_ptr<StreamClient<MB>> client, std::string name,
                                                         VenueStream<T> spec, std::vector<SubscriptionMessage> topics,
                                                         OpenStreams<MB>* open = nullptr) {
    auto opened =
        co_await open_venue_stream<MB, T>(std::move(client), std::move(name), std::move(spec), std::move(topics), open);
    if (!opened)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(opened.error())));
    co_return std::move(*opened);
}

// add_topics with the client's failure as the connector's error.
template <typename MB>
    requires NamesTopics<MB>
boost::asio::awaitable<std::expected<void, WebsocketError>> add_stream_topics(std::shared_ptr<StreamClient<MB>> client,
                                                                               OpenStreams<MB>& open,
                                                                               std::vector<SubscriptionMessage> topics) {
    auto added = co_await add_topics<MB>(std::move(client), open, std::move(topics));
    if (!added)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(added.error())));
    co_return std::expected<void, WebsocketError>();
}

// The venue-task lines of a public stream kind: `what` names the records
// ("order book"), `topic` the kind in the unsubscribe lines ("order_book").
// The texts are interned for the process: the tasks keep views of them.
inline VenueTexts kind_texts(std::string_view target, std::string_view what, std::string_view topic) {
    struct Texts {
        std::string received, forward_failed, receive_failed, unsubscribing, unsubscribe_failed;
    };
    static std::mutex mutex;
    static std::map<std::string, Texts, std::less<>> interned;
    std::lock_guard guard(mutex);
    const std::string key = std::string(what) + "|" + std::string(topic);
    auto found = interned.find(key);
    if (found == interned.end())
        found = interned
                    .emplace(key, Texts{fmt::format("[{{}}]: Received {} {{}}", what),
                                        fmt::format("[{{}}]: Failed to forward {} response to downstream receivers: {{}}", what),
                                        fmt::format("[{{}}]: Failed to receive {} response from websocket stream with error {{}}",
                                                    what),
                                        fmt::format("[{{}}]: Unsubscribing from {} topic: {{}}", topic),
                                        fmt::format("[{{}}]: Failed to unsubscribe from {} topic: {{}}", topic)})
                    .first;
    const Texts& t = found->second;
    return VenueTexts{target,           vx_core::log::Level::Debug, t.received,      t.forward_failed,
                      t.receive_failed, {},                         t.unsubscribing, t.unsubscribe_failed};
}

namespace lst = vx_core::domain::exchanges::listener;
using PositionsReceiver =
    vx_core::sync::mpsc::Receiver<std::vector<vx_core::domain::exchanges::entities::position::UnifiedPosition>>;
using BalancesReceiver =
    vx_core::sync::mpsc::Receiver<std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance>>;

// The unified interfaces a market may lack: present, they hand the call to
// the client's unified_positions / unified_wallet; absent, the client
// simply is not that kind of listener.
template <typename Client, bool Has>
struct PositionSide {};
template <typename Client>
struct PositionSide<Client, true> : lst::UnifiedPositionListener {
    boost::asio::awaitable<std::expected<PositionsReceiver, vx_core::utils::Error>> listen_unified_positions()
        const override {
        return static_cast<const Client&>(*this).unified_positions();
    }
};
template <typename Client, bool Has>
struct WalletSide {};
template <typename Client>
struct WalletSide<Client, true> : lst::UnifiedWalletListener {
    boost::asio::awaitable<std::expected<BalancesReceiver, vx_core::utils::Error>> listen_unified_wallet()
        const override {
        return static_cast<const Client&>(*this).unified_wallet();
    }
};

} // namespace vx_exchanges::kit::stream
