#pragma once

// The builder-independent body of the stream client: its channels, its
// tasks (writer, reader, heartbeat), the work done on every connection and
// the confirmed subscribe and unsubscribe. ExchangeClient<MB> hands it the
// builder's operations as plain functions, so all of this is compiled once.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vx_core/client/ws/detail/transport.hpp"
#include "vx_core/client/ws/messages.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/sync/broadcast_wait.hpp"
#include "vx_core/sync/watch.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_core::client::ws::exchange_client {
class ExchangeClientError;
} // namespace vx_core::client::ws::exchange_client

namespace vx_core::client::ws::detail {

struct BuilderHooks {
    using Build = std::function<std::expected<models::Frame, utils::Error>(const messages::SubscriptionMessage&)>;
    using Match =
        std::function<messages::Acknowledgement(const messages::SubscriptionMessage&, const models::Frame&)>;

    std::function<boost::asio::awaitable<std::expected<std::string, utils::Error>>()> endpoint;
    std::function<std::expected<std::optional<models::Frame>, utils::Error>()> auth;
    // Empty: the login has no answer to wait for.
    std::function<messages::Acknowledgement(const models::Frame&)> match_auth;
    std::function<std::optional<models::Frame>()> heartbeat;
    // Empty, or the venue's own keep-alive interval as of the last connection.
    std::function<std::optional<std::chrono::nanoseconds>()> heartbeat_interval;
    Build subscription;
    Build unsubscription;
    Match match_subscription;
    Match match_unsubscription;
    // Empty, or whether a frame says the venue ended the session while the
    // link stays open (a subscription it terminated, a shutdown it
    // announced): the link is then dropped and made again, login included.
    std::function<bool(const models::Frame&)> ends_session;
    // Whether a frame that is not the answer makes the request go out again
    // (builders that only say yes or no); builders that match their own
    // answers wait for them instead.
    bool resend_on_other_frames = true;
};

struct CoreSettings {
    std::string name;
    models::SubscriptionOptions subscription;
    std::optional<models::HeartbeatOptions> heartbeat;
    models::ReconnectOptions reconnect;
    std::shared_ptr<Connector> connector; // null: WebSocket over TLS
};

class ClientCore {
public:
    using Result = std::expected<void, exchange_client::ExchangeClientError>;

    // Connects (retrying as the reconnect options say), then starts the
    // tasks. Nothing is started when the first connection fails.
    static boost::asio::awaitable<std::expected<std::shared_ptr<ClientCore>, exchange_client::ExchangeClientError>>
    start(CoreSettings settings, BuilderHooks hooks);

    ~ClientCore();
    ClientCore(const ClientCore&) = delete;
    ClientCore& operator=(const ClientCore&) = delete;

    boost::asio::awaitable<Result> subscribe(std::span<const messages::SubscriptionMessage> subscriptions);
    boost::asio::awaitable<Result> unsubscribe(std::span<const messages::SubscriptionMessage> subscriptions);

    // A receiver of every frame the reader forwards from now on.
    sync::broadcast_wait::Receiver<models::Frame> incoming() const;
    const sync::broadcast_wait::InactiveReceiver<models::Frame>& incoming_receiver() const;

    // The stored subscriptions, in no particular order.
    std::vector<messages::SubscriptionMessage> subscriptions() const;

    const std::string& name() const noexcept;

    // Sessions completed (see ExchangeClient::sessions).
    sync::watch::Receiver<std::uint64_t> sessions() const;
    std::optional<exchange_client::ExchangeClientError> failure() const;
    // The venue's text while it refuses the login of the current connection.
    std::optional<std::string> login_refusal() const;

    // Ends the tasks: the writer closes the connection once, the reader and
    // the heartbeat stop, nothing reconnects. Safe from any thread, more than
    // once.
    void shutdown();

    struct Shared;

private:
    explicit ClientCore(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
};

} // namespace vx_core::client::ws::detail
