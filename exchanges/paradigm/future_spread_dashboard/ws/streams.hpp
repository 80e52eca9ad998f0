#pragma once

// What both Paradigm stream clients share: their construction (name, the
// stream host of the environment, the address with the account's key, the
// connection) and the reading of frames into the records of the Paradigm
// models. The address is used only to connect: every text the clients show
// is the address without its query.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "kit/stream/frame_topic.hpp"
#include "kit/stream/stream_client.hpp"
#include "paradigm/common/api.hpp"
#include "paradigm/future_spread_dashboard/ws/message_builder.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::paradigm::future_spread_dashboard::ws {

using vx_core::domain::exchanges::common::WebsocketError;
using StreamClient = kit::stream::StreamClient<MessageBuilderFutureSpreadDashboard>;
using StreamConfig = vx_core::domain::exchanges::config::WebsocketConfigCachedWithAPI<std::string, std::string>;

// Paradigm names a notification's channel in its "params".
inline std::optional<std::string_view> frame_channel(std::string_view text) {
    return kit::stream::string_member(text, "channel");
}

using kit::stream::read_frame;

struct Connection {
    std::string client_id;
    std::string endpoint; // "wss://" + host + "/v1/fs"
    std::shared_ptr<StreamClient> stream;
};

// Name (configured, else "paradigm-future_spread_dashboard-websocket-<kind>"),
// host (Demo refused before anything connects), then the connection.
boost::asio::awaitable<std::expected<Connection, WebsocketError>> connect(const StreamConfig& config, Mode kind);

} // namespace vx_exchanges::paradigm::future_spread_dashboard::ws
