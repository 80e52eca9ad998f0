#pragma once

// The generic stream client that every venue's WebSocket connector is built
// on, parameterised by the venue's message builder.
//
//   auto client = co_await ExchangeClient<Builder>::create(
//       SubscriptionOptions{}, HeartbeatOptions{}, ReconnectOptions{}, builder, "bybit-linear-private");
//   auto frames = (*client)->incoming();              // every frame from now on
//   co_await (*client)->subscribe(std::vector{order_topic});
//
// On creation it connects (retrying per the reconnect options) and starts a
// writer, a reader and, with heartbeat options, a heartbeat task on a strand
// of the engine runtime. On every connection it sends the builder's login and
// then every confirmed subscription again, each waiting for the venue's
// answer as a new subscription does; with a builder that confirms its login
// (verify_auth or match_auth), the subscriptions wait for that answer. A lost
// link, or one the venue closed (a close frame, say 1001 "going away"), is
// re-established for as long as the client lives. A connection whose login
// or stored subscription the venue refuses is dropped and tried again with
// the reconnect waits; meanwhile subscribe and unsubscribe fail with the
// venue's text. Once the venue has refused for the reconnect options'
// refusal limit, the stream ends with StreamEnded: receivers of incoming()
// see the end, failure() says why. Releasing the client ends every task and
// closes the link once; only that close ends it without an error. A builder
// with ends_session names the frames by which the venue ends the session on
// a link it keeps open: the link is made again.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "vx_core/client/ws/detail/client_core.hpp"
#include "vx_core/client/ws/messages.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/sync/broadcast_wait.hpp"
#include "vx_core/sync/watch.hpp"
#include "vx_core/utils/text_form.hpp"

namespace vx_core::client::ws::exchange_client {

class ExchangeClientError {
public:
    enum class Kind : std::uint8_t {
        InitialConnection,      // "Failed to establish websocket connection to '{}'"
        Websocket,              // "Websocket error: {}"
        SerDe,                  // "Serialization error: {}"
        Send,                   // "Send error: {}"
        ChannelSend,            // "Send error: {}", the outgoing queue refused a message
        Close,                  // "Close error: {}"
        Receive,                // "Receive error: {}"
        SubscriptionTimeout,    // "Timeout after {} when subscribing to '{}'"
        TopicAlreadySubscribed, // "Topic '{}' is already subscribed"
        TopicNotFound,          // "Topic '{}' has not been subscribed before"
        EndOfStream,            // "Websocket stream had ended"
        Refused,                // "Topic '{}' was refused: {}", with the venue's text
        StreamEnded,            // "Websocket stream '{}' ended: {}", the client's name and why
    };

    static ExchangeClientError initial_connection(std::string address) {
        return {Kind::InitialConnection, std::move(address)};
    }
    static ExchangeClientError websocket(std::string text) { return {Kind::Websocket, std::move(text)}; }
    static ExchangeClientError serde(std::string text) { return {Kind::SerDe, std::move(text)}; }
    static ExchangeClientError send(std::string text) { return {Kind::Send, std::move(text)}; }
    // Keeps the refused message.
    static ExchangeClientError channel_send(models::WsMessage refused);
    static ExchangeClientError close(std::string text) { return {Kind::Close, std::move(text)}; }
    static ExchangeClientError receive(std::string text) { return {Kind::Receive, std::move(text)}; }
    // `duration` in the compact form: 10s, 1.5s, 250ms.
    static ExchangeClientError subscription_timeout(std::string duration, std::string topic);
    static ExchangeClientError topic_already_subscribed(std::string topic) {
        return {Kind::TopicAlreadySubscribed, {}, std::move(topic)};
    }
    static ExchangeClientError topic_not_found(std::string topic) { return {Kind::TopicNotFound, {}, std::move(topic)}; }
    static ExchangeClientError end_of_stream() { return {Kind::EndOfStream, {}}; }
    // The venue refused a subscribe or unsubscribe (or the login it needs).
    static ExchangeClientError refused(std::string topic, std::string venue_text) {
        return {Kind::Refused, std::move(venue_text), std::move(topic)};
    }

    // The venue kept refusing the connection; `name` is the client's.
    static ExchangeClientError stream_ended(std::string name, std::string why) {
        return {Kind::StreamEnded, std::move(why), std::move(name)};
    }

    Kind kind() const noexcept { return kind_; }
    // The wrapped text: address, error text, duration or the venue's refusal.
    const std::string& detail() const noexcept { return detail_; }
    // The topic; StreamEnded: the client's name.
    const std::string& topic() const noexcept { return topic_; }
    // ChannelSend: the message the queue refused.
    const std::optional<models::WsMessage>& refused_message() const noexcept { return refused_; }

private:
    ExchangeClientError(Kind kind, std::string detail, std::string topic = {})
        : kind_(kind), detail_(std::move(detail)), topic_(std::move(topic)) {}

    Kind kind_;
    std::string detail_;
    std::string topic_;
    std::optional<models::WsMessage> refused_;
};

std::string to_string(const ExchangeClientError& error);
// The case name and its values: SubscriptionTimeout("10s", "orders").
std::string debug_string(const ExchangeClientError& error);

inline std::ostream& operator<<(std::ostream& os, const ExchangeClientError& error) { return os << to_string(error); }

// g++ 12 takes the sized delete of Asio's coroutine frames for a mismatch with
// their operator new (a false positive of that compiler, seen with sanitizers).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

template <messages::MessageBuilder MB>
class ExchangeClient {
public:
    using Result = std::expected<void, ExchangeClientError>;

    // Runs on the engine runtime. Fails with Websocket when the first
    // connection cannot be made; nothing is left running then.
    static boost::asio::awaitable<std::expected<std::shared_ptr<ExchangeClient>, ExchangeClientError>> create(
        models::SubscriptionOptions subscription_options, std::optional<models::HeartbeatOptions> heartbeat_options,
        models::ReconnectOptions reconnect_options, MB message_builder, std::string name) {
        // Named locals: g++ 12 mishandles temporaries inside co_await expressions.
        detail::CoreSettings settings{std::move(name), subscription_options, heartbeat_options,
                                      std::move(reconnect_options), nullptr};
        auto client = co_await create_with(std::move(settings), std::move(message_builder));
        co_return client;
    }

    // The same over another transport (tests use in-memory connections).
    static boost::asio::awaitable<std::expected<std::shared_ptr<ExchangeClient>, ExchangeClientError>> create_with(
        detail::CoreSettings settings, MB message_builder) {
        auto builder = std::make_shared<const MB>(std::move(message_builder));
        auto builder_hooks = hooks(builder);
        auto core = co_await detail::ClientCore::start(std::move(settings), std::move(builder_hooks));
        if (!core)
            co_return std::unexpected(std::move(core.error()));
        co_return std::shared_ptr<ExchangeClient>(new ExchangeClient(std::move(builder), std::move(*core)));
    }

    ~ExchangeClient() { core_->shutdown(); }
    ExchangeClient(const ExchangeClient&) = delete;
    ExchangeClient& operator=(const ExchangeClient&) = delete;

    // One subscription after the other: each is sent and waits, under the
    // subscription timeout, for a frame the builder accepts (a builder that
    // matches acknowledgements can also report the venue's refusal, which
    // fails the call with Refused at once); confirmed ones
    // are stored and sent again after every reconnection. The first failure
    // ends the call; what was confirmed before it stays.
    boost::asio::awaitable<Result> subscribe(std::span<const messages::SubscriptionMessage> subscriptions) {
        return core_->subscribe(subscriptions);
    }
    // The counterpart: stored subscriptions only; confirmed ones are removed.
    boost::asio::awaitable<Result> unsubscribe(std::span<const messages::SubscriptionMessage> subscriptions) {
        return core_->unsubscribe(subscriptions);
    }

    // A receiver of every text and binary frame read from now on, for as long
    // as it is kept. While no receiver exists, frames are dropped.
    sync::broadcast_wait::Receiver<models::Frame> incoming() const { return core_->incoming(); }
    const sync::broadcast_wait::InactiveReceiver<models::Frame>& incoming_receiver() const {
        return core_->incoming_receiver();
    }

    std::vector<messages::SubscriptionMessage> subscriptions() const { return core_->subscriptions(); }

    // How many sessions the client has completed: 1 once the first
    // connection's login is through, one more after every reconnection once
    // its login and every stored subscription are through. A consumer that
    // may have missed pushes while the link was down waits for a change here
    // and then catches up by other means. Closed once the client has ended.
    sync::watch::Receiver<std::uint64_t> sessions() const { return core_->sessions(); }

    // Why the stream ended (StreamEnded), once it has; none while it runs or
    // after it was released.
    std::optional<ExchangeClientError> failure() const { return core_->failure(); }
    // The venue's text while it refuses the current connection's login
    // (retried with the reconnect waits); none otherwise.
    std::optional<std::string> login_refusal() const { return core_->login_refusal(); }

    const std::string& name() const noexcept { return core_->name(); }
    const MB& message_builder() const noexcept { return *builder_; }

private:
    ExchangeClient(std::shared_ptr<const MB> builder, std::shared_ptr<detail::ClientCore> core)
        : builder_(std::move(builder)), core_(std::move(core)) {}

    // The builder is shared read-only by the tasks: none of its operations
    // changes it.
    static detail::BuilderHooks hooks(const std::shared_ptr<const MB>& builder) {
        detail::BuilderHooks hooks;
        hooks.endpoint = [builder] { return builder->build_endpoint(); };
        hooks.auth = [builder] { return builder->build_auth(); };
        using messages::Acknowledgement;
        if constexpr (messages::MatchesLogin<MB>)
            hooks.match_auth = [builder](const models::Frame& frame) { return builder->match_auth(frame); };
        else if constexpr (messages::ConfirmsLogin<MB>)
            hooks.match_auth = [builder](const models::Frame& frame) {
                return builder->verify_auth(frame) ? Acknowledgement::confirms() : Acknowledgement::not_mine();
            };
        if constexpr (messages::EndsSessions<MB>)
            hooks.ends_session = [builder](const models::Frame& frame) { return builder->ends_session(frame); };
        hooks.heartbeat = [builder] { return builder->build_heartbeat(); };
        if constexpr (messages::PacesHeartbeat<MB>)
            hooks.heartbeat_interval = [builder] { return builder->heartbeat_interval(); };
        hooks.subscription = [builder](const messages::SubscriptionMessage& s) { return builder->build_subscription(s); };
        hooks.unsubscription = [builder](const messages::SubscriptionMessage& s) {
            return builder->build_unsubscription(s);
        };
        if constexpr (messages::MatchesAcknowledgements<MB>) {
            hooks.resend_on_other_frames = false;
            hooks.match_subscription = [builder](const messages::SubscriptionMessage& s, const models::Frame& frame) {
                return builder->match_subscription(s, frame);
            };
            hooks.match_unsubscription = [builder](const messages::SubscriptionMessage& s, const models::Frame& frame) {
                return builder->match_unsubscription(s, frame);
            };
        } else {
            hooks.match_subscription = [builder](const messages::SubscriptionMessage& s, const models::Frame& frame) {
                return builder->verify_subscription(s, frame) ? Acknowledgement::confirms() : Acknowledgement::not_mine();
            };
            hooks.match_unsubscription = [builder](const messages::SubscriptionMessage& s, const models::Frame& frame) {
                return builder->verify_unsubscription(s, frame) ? Acknowledgement::confirms()
                                                                : Acknowledgement::not_mine();
            };
        }
        return hooks;
    }

    std::shared_ptr<const MB> builder_;
    std::shared_ptr<detail::ClientCore> core_;
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace vx_core::client::ws::exchange_client

template <>
struct fmt::formatter<vx_core::client::ws::exchange_client::ExchangeClientError>
    : vx_core::utils::DisplayDebugFormatter<vx_core::client::ws::exchange_client::ExchangeClientError> {};
