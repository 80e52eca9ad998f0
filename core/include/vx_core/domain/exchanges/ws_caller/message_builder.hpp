#pragma once

// Hook of the generic WebSocket client, one per venue stream. The
// subscription record and the frame type are the generic client's own.
//   build_endpoint: the address, built on every (re)connection (some venues
//                   fetch a token or listen key over REST first);
//   build_auth:     the first frame after every connection (a login, or for
//                   some venues their heartbeat), or none;
//   build_heartbeat: the frame of every heartbeat tick, or none;
//   build_subscription / build_unsubscription: the frame asking for a stream
//                   or cancelling it;
//   verify_subscription / verify_unsubscription: whether an incoming frame
//                   confirms that request;
//   verify_auth (optional, ConfirmsLogin): whether an incoming frame is the
//                   venue's answer to a successful login.

#include <concepts>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "vx_core/utils/error.hpp"

namespace vx_core::domain::exchanges::ws_caller {

template <typename B, typename Subscription, typename Frame>
concept MessageBuilder = requires(const B& builder, const Subscription& subscription, const Frame& frame) {
    { builder.build_endpoint() } -> std::same_as<boost::asio::awaitable<std::expected<std::string, utils::Error>>>;
    { builder.build_auth() } -> std::same_as<std::expected<std::optional<Frame>, utils::Error>>;
    { builder.build_heartbeat() } -> std::same_as<std::optional<Frame>>;
    { builder.build_subscription(subscription) } -> std::same_as<std::expected<Frame, utils::Error>>;
    { builder.build_unsubscription(subscription) } -> std::same_as<std::expected<Frame, utils::Error>>;
    { builder.verify_subscription(subscription, frame) } -> std::same_as<bool>;
    { builder.verify_unsubscription(subscription, frame) } -> std::same_as<bool>;
};

// Builders whose login the venue answers; subscriptions wait for that answer.
template <typename B, typename Frame>
concept ConfirmsLogin = requires(const B& builder, const Frame& frame) {
    { builder.verify_auth(frame) } -> std::same_as<bool>;
};

} // namespace vx_core::domain::exchanges::ws_caller
