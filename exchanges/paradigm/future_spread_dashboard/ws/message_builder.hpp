#pragma once

// The message builder of Paradigm's future-spread streams (JSON-RPC 2.0 over
// text frames), public and private alike. The account's API key rides in
// the stream address, which the clients compose; no frame carries a
// credential, and the frame sent on connecting is the heartbeat request.
// Subscribe and unsubscribe requests carry an id drawn from their channel,
// so that Paradigm's reply ("result", or "error" with its message) can be
// told apart from any other frame.
// https://docs.paradigm.co/docs/fs-ws-api

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "vx_core/client/ws/messages.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::paradigm::future_spread_dashboard::ws {

using vx_core::client::ws::messages::Acknowledgement;
using vx_core::client::ws::messages::SubscriptionMessage;
using vx_core::client::ws::models::Frame;

inline constexpr std::string_view kLogTarget = "vx_exchanges::paradigm::future_spread_dashboard::ws::message_builder";

// {"id":1,"jsonrpc":"2.0","method":"heartbeat"}
Frame heartbeat_frame();
// {"id":<id>,"jsonrpc":"2.0","method":"subscribe"|"unsubscribe","params":{"channel":"<topic>"}}
Frame request_frame(std::string_view channel, bool subscribe);
// The id of a channel's subscribe (or unsubscribe) request: a 31-bit hash
// of the kind and the channel, never 1 (the heartbeat's).
std::uint32_t request_id(std::string_view channel, bool subscribe) noexcept;
// Paradigm's reply to one request: "result" confirms, "error" refuses with
// its "message"; another id, or any other frame, is not the reply.
Acknowledgement match_reply(const Frame& frame, std::uint32_t id);

// "wss://" + host + "/v1/fs?api-key=" + key + "&cancel_on_disconnect=false".
std::string stream_address(std::string_view host, std::string_view api_key);
// The address without its query, as every log line and text shows it.
std::string shown_address(std::string_view address);

class MessageBuilderFutureSpreadDashboard {
public:
    explicit MessageBuilderFutureSpreadDashboard(std::string address) : address_(std::move(address)) {}

    boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const;
    std::expected<std::optional<Frame>, vx_core::utils::Error> build_auth() const { return heartbeat_frame(); }
    std::optional<Frame> build_heartbeat() const { return heartbeat_frame(); }
    // Logs "[build_subscription] Websocket subscription message {}" at info level.
    std::expected<Frame, vx_core::utils::Error> build_subscription(const SubscriptionMessage& s) const;
    std::expected<Frame, vx_core::utils::Error> build_unsubscription(const SubscriptionMessage& s) const {
        return request_frame(s.topic, false);
    }
    Acknowledgement match_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_reply(frame, request_id(s.topic, true));
    }
    Acknowledgement match_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_reply(frame, request_id(s.topic, false));
    }
    bool verify_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_subscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }
    bool verify_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_unsubscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }
    std::string topic_text(const SubscriptionMessage& s) const { return s.topic; }

private:
    std::string address_; // carries the key: never logged
};

} // namespace vx_exchanges::paradigm::future_spread_dashboard::ws
